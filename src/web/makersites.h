#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The maker's sites: the registrable domains ("tervox.co.uk" for "play.tervox.co.uk") by the
// public-suffix list as the system keeps it (libpsl). A host that is an IP address, a loopback
// name or itself a public suffix is a site of its own; a site covers every port and both schemes.
class MakerSites final
{
public:
    MakerSites() = default;

    // The client's, fixed when it starts: the site of the portal's address and those of the host
    // names in the settings file's [Setting] trustedsites= (comma-separated; absent: none).
    // Nothing a page does adds to them, the game address included: a maker whose game servers
    // live on other domains lists them in trustedsites.
    static MakerSites forClient();

    // Adds the site of `host` (a host name or an address, as a URL gives it).
    void addHost(const QString& host);
    void addUrl(const QUrl& url);

    // Whether `url` is an http or https address on one of the sites.
    bool contains(const QUrl& url) const;
    // Whether `host` belongs to one of the sites.
    bool containsHost(const QString& host) const;

    QStringList sites() const { return m_sites; }

    // The site `host` belongs to; empty for an empty host.
    static QString siteOf(const QString& host);

private:
    QStringList m_sites;
};
