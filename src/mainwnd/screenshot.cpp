/*
 * Takes a picture of a widget, encodes it as PNG, writes it to a dated file and puts it on the
 * clipboard. A job captures on the thread it is started from, encodes and writes on a pool thread,
 * then returns to its own thread for the clipboard and the notice. It deletes itself after that,
 * so it has to be created with new. A failed capture travels along as an empty image and still
 * ends in a notice.
 */
#include "mainwnd/screenshot.h"

#include "platform/folders.h"
#include "platform/newfile.h"
#include "res/strings.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace Screenshot {
namespace {

// More shots in one second than this are not told apart.
constexpr int kMaxAttempts = 1000;

} // namespace

QByteArray encodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

SaveResult saveEncoded(const QByteArray& png, const QString& folder, const QDateTime& when)
{
    // Empty stands for a missing image as well as a failed encoding: neither leaves an empty file
    // behind.
    if (png.isEmpty())
        return Platform::Error<Failure>{Failure::Failed, QStringLiteral("no picture to save")};
    return Platform::saveUnderFreeName(
        folder, kMaxAttempts, [&when](int attempt) { return fileName(when, attempt); },
        [&png](const QString& path) { return Platform::writeNewFile(path, png); });
}

QString folder()
{
    const QString pictures = Platform::picturesFolder();
    if (pictures.isEmpty())
        return {};
    return pictures + u'/' + Texts::gameName();
}

QString fileName(const QDateTime& when, int attempt)
{
    QString name = Texts::gameName() + u'_' + when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // The first attempt has the plain name, the second ends in _2.png.
    if (attempt > 1)
        name += u'_' + QString::number(attempt);
    return name + QStringLiteral(".png");
}

SaveResult savePng(const QImage& image, const QString& folder, const QDateTime& when)
{
    return saveEncoded(image.isNull() ? QByteArray() : encodePng(image), folder, when);
}

QString noticeText(const SaveResult& result, const QString& folder)
{
    if (result)
        return Texts::screenshotSaved(*result);
    switch (result.error().kind) {
    case Failure::DiskFull:
        return Texts::screenshotDiskFull();
    case Failure::FolderUnwritable:
        return Texts::screenshotFolderUnwritable(folder);
    case Failure::Failed:
        break;
    }
    return Texts::screenshotFailed();
}

} // namespace Screenshot

// The time is taken at the request, so waiting for a menu or the encoder does not shift the file's
// name.
ScreenshotJob::ScreenshotJob(QWidget* view, bool fromScreen)
    : m_view(view)
    , m_fromScreen(fromScreen)
    , m_when(QDateTime::currentDateTime())
{}

void ScreenshotJob::start()
{
    if (!m_fromScreen) {
        capture();
        return;
    }
    // A menu (the tray's, that asked for the shot) may still cover the page, or just have.
    auto* settle = new QTimer(this);
    settle->setInterval(kScreenSettleMs);
    // The timer repeats: a tick with a popup still open waits one more interval, and even without
    // one the shot comes only after a full interval.
    connect(settle, &QTimer::timeout, this, [this, settle] {
        if (QApplication::activePopupWidget())
            return;
        // Stopped first, since the job outlives the capture and another tick would take a second
        // picture.
        settle->stop();
        capture();
    });
    settle->start();
}

void ScreenshotJob::capture()
{
    QImage image;
    if (m_view) {
        if (m_fromScreen) {
            QScreen* screen = m_view->screen();
            // With window 0, grabWindow() counts from the screen's own corner: a view at (2000,
            // 100) on a screen that begins at (1920, 0) is grabbed from (80, 100).
            const QPoint at = m_view->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
            image =
                screen->grabWindow(0, at.x(), at.y(), m_view->width(), m_view->height()).toImage();
        } else {
            image = m_view->grab().toImage();
        }
    }
    // The page is opaque; a shot without an alpha channel is what the player saw.
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    const QString folder = Screenshot::folder();
    const QDateTime when = m_when;
    // The job lives until onSaved(): nothing else deletes it.
    QThreadPool::globalInstance()->start([this, image, folder, when] {
        const QByteArray png = image.isNull() ? QByteArray() : Screenshot::encodePng(image);
        const Screenshot::SaveResult result = Screenshot::saveEncoded(png, folder, when);
        // Queued to the job's own thread, because the clipboard must not be touched from a pool
        // thread.
        QMetaObject::invokeMethod(
            this, [this, image, png, result, folder] { onSaved(image, png, result, folder); },
            Qt::QueuedConnection);
    });
}

void ScreenshotJob::onSaved(const QImage& image, const QByteArray& png,
                            const Screenshot::SaveResult& result, const QString& folder)
{
    // Decided by the PNG, not by the result: when the disk is full, the picture still reaches the
    // clipboard.
    if (!png.isEmpty()) {
        // The PNG goes along already encoded: a clipboard manager that asks at once does not make
        // the UI thread encode it again.
        auto* data = new QMimeData;
        data->setImageData(image);
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    emit finished(Screenshot::noticeText(result, folder));
    deleteLater();
}
