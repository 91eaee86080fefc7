#pragma once

#include "platform/newfile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class ClientPage;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

// Where the game's downloads go, under which names, and what the player is told.
namespace Downloads {

// The player's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads; empty when
// the system names none.
QString folder();

// The longest name, in UTF-8 bytes, that a download keeps: room is left below the file systems'
// 255 for the number a taken name gets.
constexpr int kMaxNameBytes = 200;

// `suggested` (what the page named the file, or the engine for it) as a name of its own in the
// download folder: the parts between '/' and '\' joined with '_' after "." and ".." parts are
// dropped, no control or format characters, no leading dots or blanks, no trailing ones, at most
// kMaxNameBytes bytes with the extension kept; any script (Chinese names stay as they are). A name
// with nothing left is fallbackName().
QString cleanFileName(const QString& suggested);
QString fallbackName();

// `name` for the `attempt`th try at a free name: itself, then "<base> (2).<ext>", "<base> (3)...".
QString numberedName(const QString& name, int attempt);

// The origin a download counts as coming from: an http(s) address's own; for a blob: address the
// origin it names (the document that made the blob); for a data: address, which names none, the
// page's (`pageUrl`, the main frame's document: the engine does not say which frame asked).
QUrl originOf(const QUrl& downloadUrl, const QUrl& pageUrl);

// Gives the complete file `staged` a free name in `folder` (made when missing): `name`, else the
// numbered ones. Never over a file, never half written (Platform::moveToNewFile).
Platform::SavedFile save(const QString& staged, const QString& folder, const QString& name);

// What the notice says of a saved or failed download of `name`.
QString noticeText(const Platform::SavedFile& result, const QString& folder, const QString& name);

} // namespace Downloads

// The downloads of one browser profile. The profile hands every download of its pages here; one is
// saved when the page that asked is a game page (the game view's, in either window) that savesFor()
// named, its main frame is on the maker's sites and so is the download's origin
// (Downloads::originOf); any other is refused. The engine writes into a folder of the client's
// own, one per download; once complete, the file moves into the player's download folder under
// its cleaned name, on a worker thread. Each outcome, refusals included, comes out of notice().
class PageDownloads final : public QObject
{
    Q_OBJECT

public:
    // The profile's, made on the first call; a child of the profile.
    static PageDownloads* of(QWebEngineProfile* profile);

    // Downloads of `page` are saved (as said above) from now on.
    void savesFor(ClientPage* page);

    // Replaces the download folder (Downloads::folder() by default); for tests.
    void setFolder(const QString& folder) { m_folder = folder; }

signals:
    // What the player is told: where a download went, why it did not, or that it was refused.
    void notice(const QString& text);
    // A download was saved at `path` (after its notice).
    void saved(const QString& path);

private:
    explicit PageDownloads(QWebEngineProfile* profile);
    void take(QWebEngineDownloadRequest* request);
    bool mayDownload(const QWebEngineDownloadRequest* request, QUrl* origin) const;
    void finish(QWebEngineDownloadRequest* request, const QString& name, const QString& stage);
    QString newStage();

    int m_stages = 0;

    QList<QPointer<ClientPage>> m_pages;
    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_staging; // made on the first download
};
