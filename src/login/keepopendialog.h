#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>

// Asks "是否退出《Corvalin》微端？" in the skinned question box; on OK the process ends at once
// with status 0 (nothing is closed or saved first), otherwise nothing changes.
void confirmExit(QWidget* parent);

// A window of the launcher that only the program ends: Enter and Escape end nothing (they are
// keys the page left unhandled), and a close request from the window system asks whether to
// leave the whole program.
class KeepOpenDialog : public QDialog
{
protected:
    using QDialog::QDialog;

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (event->spontaneous())
            confirmExit(this);
    }
};
