#include "web/makersites.h"

#include "res/strings.h"
#include "settings/settings.h"

#include <QHostAddress>

#include <libpsl.h>

namespace {

const psl_ctx_t* publicSuffixes()
{
    // The newest of the system's list and the library's own copy; loaded once, kept for the
    // life of the process.
    static const psl_ctx_t* const context = psl_latest(nullptr);
    return context ? context : psl_builtin();
}

QString normalHost(const QString& host)
{
    QString h = host.trimmed().toLower();
    if (h.endsWith(u'.'))
        h.chop(1);
    // As a URL carries it: IDNs in their ASCII form, IPv6 addresses without brackets.
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    const QByteArray ace = QUrl::toAce(h);
    return ace.isEmpty() ? h : QString::fromLatin1(ace);
}

} // namespace

QString MakerSites::siteOf(const QString& host)
{
    const QString h = normalHost(host);
    if (h.isEmpty())
        return {};
    QHostAddress address;
    if (address.setAddress(h) || h == QLatin1String("localhost") ||
        h.endsWith(QLatin1String(".localhost")))
        return h;
    const QByteArray name = h.toUtf8();
    if (const psl_ctx_t* psl = publicSuffixes()) {
        if (const char* registrable = psl_registrable_domain(psl, name.constData()))
            return QString::fromUtf8(registrable);
    }
    return h;
}

void MakerSites::addHost(const QString& host)
{
    const QString site = siteOf(host);
    if (!site.isEmpty() && !m_sites.contains(site))
        m_sites.append(site);
}

void MakerSites::addUrl(const QUrl& url)
{
    addHost(url.host(QUrl::FullyEncoded));
}

bool MakerSites::containsHost(const QString& host) const
{
    const QString site = siteOf(host);
    return !site.isEmpty() && m_sites.contains(site);
}

bool MakerSites::contains(const QUrl& url) const
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return containsHost(url.host(QUrl::FullyEncoded));
}

MakerSites MakerSites::forClient()
{
    MakerSites sites;
    sites.addUrl(QUrl(Texts::portalBaseUrl()));
    const QString trusted = Settings::text(Settings::kTrustedSites);
    for (const QString& host : trusted.split(u',', Qt::SkipEmptyParts))
        sites.addHost(host);
    return sites;
}
