#pragma once

#include "platform/newfile.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Screenshots of the game page: where they go, how they are named and saved.
namespace Screenshot {

// Saved as every new file of the client's is (platform/newfile.h).
using SaveResult = Platform::SavedFile;
using Failure = Platform::SaveFailure;

// "Corvalin" in the user's pictures folder; empty when the system names no pictures folder.
QString folder();

// The name of a shot taken at `when`; from the second `attempt` on, with a suffix.
QString fileName(const QDateTime& when, int attempt);

// The image as PNG data; empty when it cannot be encoded.
QByteArray encodePng(const QImage& image);

// Saves PNG data `png` in `folder` (made when missing) under the name of `when`, never over an
// earlier file: a name that is taken gets the next suffix. What fails writes no file at all.
SaveResult saveEncoded(const QByteArray& png, const QString& folder, const QDateTime& when);

// encodePng, then saveEncoded.
SaveResult savePng(const QImage& image, const QString& folder, const QDateTime& when);

// What the notice tells the player about `result`, a save into `folder`.
QString noticeText(const SaveResult& result, const QString& folder);

} // namespace Screenshot

// One screenshot of the game page, as it is on the screen. The pixels are taken on the UI thread
// (cheap); the PNG is encoded and saved on a worker thread, so the page keeps its frame rate; then
// the shot goes on the clipboard and finished() says what the notice should. It has no parent and
// deletes itself then.
class ScreenshotJob final : public QObject
{
    Q_OBJECT

public:
    // The screen's pixels wait this long after the last menu of ours is gone, so that the windows
    // it covered have drawn themselves again.
    static constexpr int kScreenSettleMs = 150;

    // `view`: the game page's view. With `fromScreen`, the screen's pixels over the view's area
    // (another process's window lies over it there); otherwise the view's own rendering.
    ScreenshotJob(QWidget* view, bool fromScreen);

    void start();

signals:
    void finished(const QString& notice);

private:
    void capture();
    void onSaved(const QImage& image, const QByteArray& png, const Screenshot::SaveResult& result,
                 const QString& folder);

    QPointer<QWidget> m_view;
    bool m_fromScreen = false;
    QDateTime m_when;
};
