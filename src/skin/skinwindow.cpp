/*
 * Refuses every close event, then hands those that came from the window system to
 * closeRequested().
 */
#include "skin/skinwindow.h"

#include "res/strings.h"
#include "skin/controlmap.h"

#include <QCloseEvent>

// Qt::Window is added only when the flags carry no type bits, so a given type such as Qt::Tool is
// kept.
SkinWindow::SkinWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, (flags & Qt::WindowType_Mask) ? flags : flags | Qt::Window)
{
    ControlMap::attach(this);
}

bool SkinWindow::ask(const QString& title, const QString& text)
{
    // An empty asker counts as a refusal; calling it would throw std::bad_function_call.
    return m_asker && m_asker(this, title, text) == SkinMessageBox::Answer::Ok;
}

bool SkinWindow::askToExit()
{
    return ask(Texts::closeTitle(), Texts::confirmExit());
}

void SkinWindow::closeRequested()
{
    if (askToExit())
        emit exitConfirmed();
}

void SkinWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (event->spontaneous())
        closeRequested();
}
