/*
 * Keeps key presses and close events from ending the dialog, and turns a window-system close into
 * a question.
 */
#include "skin/skindialog.h"

#include "skin/skinmessagebox.h"

#include <QCloseEvent>
#include <QKeyEvent>

SkinDialog::SkinDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{}

void SkinDialog::closeRequested()
{
    if (SkinMessageBox::askToExit(this))
        emit exitConfirmed();
}

void SkinDialog::keyPressEvent(QKeyEvent* event)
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

void SkinDialog::closeEvent(QCloseEvent* event)
{
    // Ignored up front, so the window stays whatever the answer; a close() from the program is not
    // spontaneous and stops here.
    event->ignore();
    if (event->spontaneous())
        closeRequested();
}
