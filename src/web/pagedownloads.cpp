/*
 * Carries a profile's downloads from request to saved file. take() refuses what mayDownload() does
 * not pass, cleans the suggested name and points the engine at a fresh stage folder. finish() runs
 * when the engine is done and hands a completed file to a pool thread, which moves it under a free
 * name and posts the outcome back to the application's thread. That worker has copies of the paths
 * and names and touches no member. savesFor() has to name a page before its first download, or
 * that download is refused.
 */
#include "web/pagedownloads.h"

#include "platform/folders.h"
#include "res/strings.h"
#include "settings/settings.h"
#include "web/clientpage.h"
#include "web/logcategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace Downloads {
namespace {

// More downloads of one name than this are not told apart.
constexpr int kMaxAttempts = 1000;
// An extension longer than this is part of the name, not kept apart when the name is cut.
constexpr int kMaxExtension = 16;
// What the engine's file is called in its folder of its own.
const QString kStagedName = QStringLiteral("download");

// Takes whole code points: the two halves of a character beyond U+FFFF, tested one by one, would
// count as surrogates and be dropped.
bool isDropped(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // bidirectional overrides would show the name reversed
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isTrimmed(QChar c)
{
    return c == u'.' || c.isSpace();
}

QString trimmed(QString name)
{
    qsizetype from = 0;
    while (from < name.size() && isTrimmed(name.at(from)))
        ++from;
    qsizetype to = name.size();
    while (to > from && isTrimmed(name.at(to - 1)))
        --to;
    return name.mid(from, to - from);
}

// Where the extension starts ('.' included); the size when there is none to keep.
qsizetype extensionAt(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The length counts the dot, so at most 15 characters may follow it. "map.tar.gz" gives the
    // dot of ".gz"; ".profile" (dot at 0) and "v1. final" (a blank after the dot) give the size.
    if (dot <= 0 || name.size() - dot > kMaxExtension || name.indexOf(u' ', dot) >= 0)
        return name.size();
    return dot;
}

// `base` cut, whole characters at a time, to at most `bytes` bytes of UTF-8.
QString cutToBytes(const QString& base, qsizetype bytes)
{
    QString kept;
    qsizetype used = 0;
    for (const char32_t c : base.toUcs4()) {
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Stops at the first character that does not fit, so the result is a true prefix: with 7
        // bytes, three Chinese characters of 3 bytes each are cut to two.
        if (used + size > bytes)
            break;
        used += size;
        kept += QString::fromUcs4(&c, 1);
    }
    return kept;
}

} // namespace

QString folder()
{
    return Platform::downloadFolder();
}

QString fallbackName()
{
    return Texts::downloadFallbackName();
}

QString cleanFileName(const QString& suggested)
{
    QString unified = suggested;
    unified.replace(u'\\', u'/');
    QStringList parts;
    for (const QString& part : unified.split(u'/')) {
        // The blanks are taken off only for the test, so " .. " is dropped as well, while a part
        // that stays keeps its inner form: "..\a/b.txt" becomes "a_b.txt".
        const QString bare = part.trimmed();
        if (!bare.isEmpty() && bare != u"." && bare != u"..")
            parts << part;
    }
    QString name;
    for (const char32_t c : parts.join(u'_').toUcs4()) {
        if (!isDropped(c))
            name += QString::fromUcs4(&c, 1);
    }
    // Comes after the dropping, since a removed control character may have stood before a leading
    // dot or blank.
    name = trimmed(name);
    if (name.toUtf8().size() > kMaxNameBytes) {
        const qsizetype at = extensionAt(name);
        const QString extension = name.mid(at);
        // An extension is at most 16 UTF-16 units, far below the limit in bytes, so room stays
        // positive. 300 letters and ".txt" leave 196 bytes for the base, 200 in all.
        const qsizetype room = kMaxNameBytes - extension.toUtf8().size();
        // The cut can end the base on a blank or a dot, which would then stand right before the
        // extension.
        name = trimmed(cutToBytes(name.left(at), room)) + extension;
        name = trimmed(name);
    }
    return name.isEmpty() || name.startsWith(u'.') ? fallbackName() : name;
}

QString numberedName(const QString& name, int attempt)
{
    if (attempt <= 1)
        return name;
    // The number goes before the last extension only: "map.tar.gz" becomes "map.tar (2).gz". Even
    // " (1000)" adds just 7 bytes to a name of at most 200.
    const qsizetype at = extensionAt(name);
    return name.left(at) + QStringLiteral(" (%1)").arg(attempt) + name.mid(at);
}

QUrl originOf(const QUrl& downloadUrl, const QUrl& pageUrl)
{
    const QString scheme = downloadUrl.scheme();
    if (scheme == u"blob")
        return QUrl(downloadUrl.path());
    if (scheme == u"data")
        return pageUrl;
    return downloadUrl;
}

// Runs on a pool thread (see finish()), so it works from its arguments alone.
Platform::SavedFile save(const QString& staged, const QString& folder, const QString& name)
{
    return Platform::saveUnderFreeName(
        folder, kMaxAttempts, [&name](int attempt) { return numberedName(name, attempt); },
        [&staged](const QString& path) { return Platform::moveToNewFile(staged, path); });
}

QString noticeText(const Platform::SavedFile& result, const QString& folder, const QString& name)
{
    if (result)
        return Texts::downloadSaved(*result);
    switch (result.error().kind) {
    case Platform::SaveFailure::DiskFull:
        return Texts::downloadDiskFull(name);
    case Platform::SaveFailure::FolderUnwritable:
        return Texts::downloadFolderUnwritable(folder, name);
    case Platform::SaveFailure::Failed:
        break;
    }
    return Texts::downloadFailed(name);
}

} // namespace Downloads

PageDownloads* PageDownloads::of(QWebEngineProfile* profile)
{
    // The profile itself is the registry. A second object on one profile would be connected to the
    // same signal and handle each request again.
    if (auto* existing = profile->findChild<PageDownloads*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PageDownloads(profile);
}

PageDownloads::PageDownloads(QWebEngineProfile* profile)
    : QObject(profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &PageDownloads::take);
}

void PageDownloads::savesFor(ClientPage* page)
{
    // The pointers of destroyed pages turn null by themselves but stay in the list until they are
    // removed here.
    m_pages.removeAll(nullptr);
    if (!m_pages.contains(page))
        m_pages << page;
}

// Fills `origin` before anything can refuse, because take() names it in the refusal. A request
// without a page, or of another page class, is refused.
bool PageDownloads::mayDownload(const QWebEngineDownloadRequest* request, QUrl* origin) const
{
    auto* page = qobject_cast<ClientPage*>(request->page());
    *origin = Downloads::originOf(request->url(), page ? page->url() : QUrl());
    if (!page || page->role() != NavigationPolicy::Role::Game || !m_pages.contains(page))
        return false;
    return page->makerSites().contains(page->url()) && page->makerSites().contains(*origin);
}

QString PageDownloads::newStage()
{
    if (!m_staging) {
        const QString data = userDataFolder();
        m_staging = std::make_unique<QTemporaryDir>(
            (data.isEmpty() ? QDir::tempPath() + u'/' : data) + QStringLiteral("downloads-XXXXXX"));
    }
    if (!m_staging->isValid())
        return {};
    // Each download gets a number of its own, so files that all carry the same staged name never
    // meet.
    const QString stage = m_staging->path() + u'/' + QString::number(++m_stages);
    return QDir().mkpath(stage) ? stage : QString();
}

void PageDownloads::take(QWebEngineDownloadRequest* request)
{
    const QUrl url = request->url();
    // A data address holds the whole content, so only its scheme is logged. Both values go into
    // one arg() call, which keeps escapes such as %20 in the address from being taken for place
    // markers.
    qCDebug(lcWeb).noquote() << QStringLiteral("下载请求:%1 %2")
                                    .arg(url.scheme() == u"data" ? QStringLiteral("data:")
                                                                 : url.toString(QUrl::FullyEncoded),
                                         request->suggestedFileName());
    QUrl origin;
    if (request->isSavePageDownload() || !mayDownload(request, &origin)) {
        request->cancel();
        // Falls back from the host to the origin's scheme and then to the request's. A save-page
        // request skips mayDownload(), so its origin is empty and the last one is used.
        const QString site = origin.host().isEmpty() ? origin.scheme() : origin.host();
        emit notice(Texts::downloadRefused(site.isEmpty() ? url.scheme() : site));
        return;
    }
    const QString name = Downloads::cleanFileName(request->suggestedFileName());
    const QString stage = newStage();
    if (stage.isEmpty()) {
        request->cancel();
        emit notice(Texts::downloadFailed(name));
        return;
    }
    // The engine writes only inside the stage; the player's folder sees the complete file.
    request->setDownloadDirectory(stage);
    request->setDownloadFileName(Downloads::kStagedName);
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, request, name, stage] {
                if (request->isFinished())
                    finish(request, name, stage);
            });
    // Comes last: the folder and file name can be set only before the request is accepted, and the
    // connection must be there when it finishes.
    request->accept();
}

void PageDownloads::finish(QWebEngineDownloadRequest* request, const QString& name,
                           const QString& stage)
{
    const QWebEngineDownloadRequest::DownloadState state = request->state();
    // Cancelled downloads end here too, losing their stage without a notice; only an interrupted
    // one is reported.
    if (state != QWebEngineDownloadRequest::DownloadCompleted) {
        QDir(stage).removeRecursively();
        if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
            qCDebug(lcWeb).noquote()
                << QStringLiteral("下载中断:%1 %2").arg(name, request->interruptReasonString());
            emit notice(request->interruptReason() == QWebEngineDownloadRequest::FileNoSpace
                            ? Texts::downloadDiskFull(name)
                            : Texts::downloadFailed(name));
        }
        return;
    }
    const QString staged = stage + u'/' + Downloads::kStagedName;
    const QString folder = m_folder.isEmpty() ? Downloads::folder() : m_folder;
    // The worker only passes `self` along. It is read in the posted call, on the application's
    // thread, because the object may be destroyed while the file is being moved.
    QThreadPool::globalInstance()->start([self = QPointer(this), staged, stage, folder, name] {
        const Platform::SavedFile result = Downloads::save(staged, folder, name);
        // Removes the stage after a failed move too, so a file that could not be saved is not
        // kept.
        QDir(stage).removeRecursively();
        // Posted to the application object, which does not depend on this one still being there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, folder, name] {
                if (!self)
                    return;
                emit self->notice(Downloads::noticeText(result, folder, name));
                if (result)
                    emit self->saved(*result);
            },
            Qt::QueuedConnection);
    });
}
