#include "mainwnd/pagedialogbox.h"

#include "res/strings.h"
#include "skin/skinmessagebox.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace {

// Keeps the box with its owner: hidden while the owner is, shown again when it is.
class OwnerFollower final : public QObject
{
public:
    OwnerFollower(QWidget* owner, SkinMessageBox* box)
        : m_box(box)
    {
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // By what is on the screen, not by the box's own hidden flag: Qt 6.8 clears that flag
        // as the owner shows again, and leaves the box off the screen all the same.
        if (m_box && m_box->isVisible() && event->type() == QEvent::Hide)
            m_box->hide();
        else if (m_box && !m_box->isVisible() && event->type() == QEvent::Show)
            m_box->present();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<SkinMessageBox> m_box;
};

} // namespace

PageDialogs::Asker pageDialogAsker(QWidget* view)
{
    return [view = QPointer<QWidget>(view)](PageDialogs* dialogs,
                                            const PageDialog& dialog) -> PageDialogAnswer {
        const PageDialogAnswer unanswered{dialog.kind == PageDialog::Kind::Leave, {}};
        if (!view)
            return unanswered;
        QWidget* owner = view->window();
        // Owned by the window: should the window go while the box is up, the box goes with it.
        const QPointer<SkinMessageBox> box = new SkinMessageBox(owner);
        box->setObjectName(QLatin1String(PageDialogBox::kObjectName));
        box->setWindowModality(Qt::WindowModal);
        QString text = dialog.message;
        switch (dialog.kind) {
        case PageDialog::Kind::Alert:
            box->setButtons(SkinMessageBox::Buttons::OkOnly);
            break;
        case PageDialog::Kind::Prompt:
            box->setInput(dialog.defaultText);
            break;
        case PageDialog::Kind::Leave:
            text = Texts::confirmLeavePage();
            break;
        case PageDialog::Kind::Confirm:
            break;
        }
        box->setTexts(Texts::pageDialogTitle(), text);

        // The engine waits for the answer: events run meanwhile, in this loop.
        QEventLoop loop;
        bool answered = false;
        QObject::connect(box, &QDialog::finished, &loop, [&loop, &answered] {
            answered = true;
            loop.quit();
        });
        QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(dialogs, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(dialogs, &PageDialogs::closeRequested, box,
                         [box] { box->done(QDialog::Rejected); });
        OwnerFollower follower(owner, box);
        if (owner->isVisible())
            box->present();
        loop.exec();
        if (!box)
            return unanswered;
        const PageDialogAnswer answer{answered && box->answer() == SkinMessageBox::Answer::Ok,
                                      box->inputText()};
        delete box;
        return answer;
    };
}
