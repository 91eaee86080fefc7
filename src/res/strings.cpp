#include "res/strings.h"

#include <array>
#include <utility>

namespace Res {
namespace {

QString withoutTrailingSlash(QString s)
{
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

QString fromEnvironment(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return withoutTrailingSlash(value.isEmpty() ? QString::fromUtf8(fallback) : value);
}

// Path separators are '/' here; the names themselves are as the maker ships them.
constexpr std::array<std::pair<int, const char16_t*>, 18> kTable{{
    {IDS_GAME_NAME, u"Corvalin"},
    {IDS_MAKER_NAME, u"Tervox Games"},
    {IDS_EMPTY_106, u""},
    {IDS_WINDOW_TEXT, u"《Corvalin》微端"},
    {IDS_UNINSTALL_SHORTCUT, u"卸载-《Corvalin》"},
    {IDS_CLEANING_TEXT, u"缓存清理中，请稍后……"},
    {IDS_GAME_ID, u"corval"},
    {IDS_TMP_CLIENT, u"/tervoxcorvaltmp.exe"},
    {IDS_GAME_FOLDER, u"/corval/"},
    {IDS_TMP_UNINSTALLER, u"/cache/tervoxcorvaltmpu.exe"},
    {IDS_MAKER_ID, u"tervox"},
    {IDS_PUBLISHER, u"Tervox Games"},
    {IDS_VERSION_QUERY, u"getClientVersion.php?p=9211&g=corval&v="},
    {IDS_SETTINGS_FILE, u"res//systemset.ini"},
    {IDS_EMPTY_500, u""},
    {IDS_UNINSTALL_ENTRY, u"Tervox Games《Corvalin》"},
    {IDS_STRING_32780, u"1"},
    {IDS_DESKTOP_SHORTCUT_SWITCH, u"1"},
}};

} // namespace

QString portalBaseUrl()
{
    return fromEnvironment("CORVALIN_PORTAL_URL", CORVALIN_DEFAULT_PORTAL_URL);
}

QString updateBaseUrl()
{
    return fromEnvironment("CORVALIN_UPDATE_URL", CORVALIN_DEFAULT_UPDATE_URL);
}

QString loadString(int id)
{
    switch (id) {
    case IDS_PORTAL_URL:
        return portalBaseUrl() + QStringLiteral("/pc/index.phtml?game=cvln");
    case IDS_UPDATE_URL:
        return updateBaseUrl();
    default:
        break;
    }
    for (const auto& [key, text] : kTable) {
        if (key == id)
            return QString::fromUtf16(text);
    }
    return {};
}

} // namespace Res
