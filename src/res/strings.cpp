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

constexpr std::array<std::pair<Text, const char16_t*>, 29> kTexts{{
    {Text::NoticeTitle, u"温馨提示"},
    {Text::CloseTitle, u"关闭提示"},
    {Text::ExitQuestion, u"是否退出%1？"},
    {Text::ChangeServerTitle, u"选服"},
    {Text::ChangeServerQuestion, u"是否退出当前区服，重新选择新区服？"},
    {Text::UninstallTitle, u"卸载"},
    {Text::UninstallQuestion, u"您是否确认卸载《%1》？"},
    {Text::ChangeServerTip, u"选择新的服务器"},
    {Text::BossKeyTip, u"老板键（快捷键F10）"},
    {Text::FullScreenTip, u"全屏/取消全屏（快捷键F11）"},
    {Text::RefreshTip, u"刷新"},
    {Text::ClearCacheTip, u"清除缓存"},
    {Text::TrayToggle, u"隐藏/显示(F10)"},
    {Text::TrayClearCache, u"清理缓存"},
    {Text::TrayExit, u"退出"},
    {Text::TrayMute, u"静音"},
    {Text::TrayScreenshot, u"截图"},
    {Text::TrayAutostart, u"开机启动"},
    {Text::ScreenshotSaved, u"截图已保存到 %1"},
    {Text::ScreenshotDiskFull, u"磁盘空间不足，截图未能保存。"},
    {Text::ScreenshotFolderUnwritable, u"无法写入文件夹 %1，截图未能保存。"},
    {Text::ScreenshotFailed, u"截图未能保存。"},
    {Text::AutostartFailed, u"开机启动设置未能保存。"},
    {Text::LoginPageName, u"登录页面"},
    {Text::GamePageName, u"游戏页面"},
    {Text::GamePageRecoveryHint, u"按 F5 重新载入。"},
    {Text::PageFailedTitle, u"页面无法显示"},
    {Text::PageFailedExplanation, u"显示此页面的进程在一分钟内两次意外结束，已停止自动重新载入。"},
    {Text::PageFailedAddress, u"地址："},
}};

} // namespace

QString text(Text id)
{
    for (const auto& [key, value] : kTexts) {
        if (key == id)
            return QString::fromUtf16(value);
    }
    return {};
}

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
