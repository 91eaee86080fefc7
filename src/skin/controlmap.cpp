/*
 * Keeps a text property of a native window in step with the picture buttons on it. attach() hangs
 * one map below the window as a child object, which is found again by its object name and dies
 * with the window. Window events caught by the filter and calls of controlChanged() both lead to
 * schedule(), which queues publish(); that builds the text with describe() and sends it.
 */
#include "skin/controlmap.h"

#include "platform/windowtext.h"
#include "skin/picturebutton.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr const char* kObjectName = "corvalinControlMap";

QByteArray line(const QString& name, const QRect& rect, qreal ratio)
{
    // Each number is rounded by itself: at a ratio of 1.25, an x of 11 becomes 14 and a width of
    // 21 becomes 26.
    const QRect native(qRound(rect.x() * ratio), qRound(rect.y() * ratio),
                       qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    return name.toUtf8() + ' ' + QByteArray::number(native.x()) + ' ' +
           QByteArray::number(native.y()) + ' ' + QByteArray::number(native.width()) + ' ' +
           QByteArray::number(native.height()) + '\n';
}

} // namespace

ControlMap::ControlMap(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QLatin1String(kObjectName));
    window->installEventFilter(this);
}

void ControlMap::attach(QWidget* window)
{
    // Attaching twice adds no second map, and looking at direct children only keeps a child
    // window's map from being taken for this window's.
    if (window &&
        !window->findChild<ControlMap*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        new ControlMap(window);
}

void ControlMap::controlChanged(QWidget* window)
{
    if (!window)
        return;
    if (auto* map =
            window->findChild<ControlMap*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        map->schedule();
}

QByteArray ControlMap::describe(QWidget* window)
{
    const qreal ratio = window->devicePixelRatioF();
    QByteArray text = line(window->objectName(), window->rect(), ratio);
    const QList<PictureButton*> buttons = window->findChildren<PictureButton*>();
    for (const PictureButton* button : buttons) {
        // isVisibleTo() disregards whether the window itself is shown, so a hidden window is
        // described as it will appear.
        if (button->window() != window || button->objectName().isEmpty() ||
            !button->isVisibleTo(window))
            continue;
        text += line(button->objectName(),
                     QRect(button->mapTo(window, QPoint(0, 0)), button->size()), ratio);
    }
    return text;
}

bool ControlMap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WinIdChange:
            // A new native window carries nothing yet.
            m_published.clear();
            schedule();
            break;
        case QEvent::Show:
        case QEvent::Resize:
            schedule();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ControlMap::schedule()
{
    // Further changes before the queued call runs are covered by it, as it reads the state only
    // then.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &ControlMap::publish, Qt::QueuedConnection);
}

void ControlMap::publish()
{
    // Cleared before the early returns below, or one of them would block every later schedule().
    m_pending = false;
    // Never makes a native window of its own accord: the window's first show does.
    if (!m_window->testAttribute(Qt::WA_WState_Created) || m_window->internalWinId() == 0)
        return;
    const QByteArray text = describe(m_window);
    if (text == m_published)
        return;
    // Remembered only on success, so a failed sending is tried again at the next change.
    if (Platform::setOwnWindowText(m_window->internalWinId(), kProperty, text))
        m_published = text;
}
