#include "res/strings.h"

namespace Texts {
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

} // namespace

QString gameName()
{
    return QStringLiteral("Corvalin");
}
QString makerName()
{
    return QStringLiteral("Tervox Games");
}
QString publisher()
{
    return QStringLiteral("Tervox Games");
}
QString windowTitle()
{
    return QStringLiteral("《Corvalin》微端");
}
QString makerId()
{
    return QStringLiteral("tervox");
}
QString gameId()
{
    return QStringLiteral("corval");
}
QString settingsKey()
{
    return makerId() + gameId();
}

QString portalBaseUrl()
{
    return fromEnvironment("CORVALIN_PORTAL_URL", CORVALIN_DEFAULT_PORTAL_URL);
}

QString portalPage()
{
    return portalBaseUrl() + QStringLiteral("/pc/index.phtml?game=cvln");
}

QString updateBaseUrl()
{
    return fromEnvironment("CORVALIN_UPDATE_URL", CORVALIN_DEFAULT_UPDATE_URL);
}

QString versionQuery()
{
    return QStringLiteral("getClientVersion.php?p=9211&g=corval&v=");
}
QString installNotifyAddress()
{
    return {};
}

// Separators are '/' here; the names themselves are as the maker ships them.
QString settingsFileName()
{
    return QStringLiteral("res//systemset.ini");
}
QString temporaryClientName()
{
    return QStringLiteral("/tervoxcorvaltmp.exe");
}
QString temporaryUninstallerName()
{
    return QStringLiteral("/cache/tervoxcorvaltmpu.exe");
}
QString uninstallEntryName()
{
    return QStringLiteral("Tervox Games《Corvalin》");
}
QString uninstallShortcutName()
{
    return QStringLiteral("卸载-《Corvalin》");
}
QString shortcutNameSuffix()
{
    return {};
}
QString desktopShortcutSwitch()
{
    return QStringLiteral("1");
}

QString noticeTitle()
{
    return QStringLiteral("温馨提示");
}
QString closeTitle()
{
    return QStringLiteral("关闭提示");
}
QString confirmExit()
{
    return QStringLiteral("是否退出%1？").arg(windowTitle());
}
QString changeServerTitle()
{
    return QStringLiteral("选服");
}
QString confirmChangeServer()
{
    return QStringLiteral("是否退出当前区服，重新选择新区服？");
}
QString uninstallTitle()
{
    return QStringLiteral("卸载");
}
QString confirmUninstall()
{
    return QStringLiteral("您是否确认卸载《%1》？").arg(gameName());
}

QString changeServerTip()
{
    return QStringLiteral("选择新的服务器");
}
QString bossKeyTip(const QString& key)
{
    return QStringLiteral("老板键（快捷键%1）").arg(key);
}
QString fullScreenTip(const QString& key)
{
    return QStringLiteral("全屏/取消全屏（快捷键%1）").arg(key);
}
QString refreshTip()
{
    return QStringLiteral("刷新");
}
QString clearCacheTip()
{
    return QStringLiteral("清除缓存");
}

QString closeButtonName()
{
    return QStringLiteral("关闭");
}
QString maximiseButtonName()
{
    return QStringLiteral("最大化");
}
QString restoreButtonName()
{
    return QStringLiteral("还原");
}
QString minimiseButtonName()
{
    return QStringLiteral("最小化");
}
QString changeServerButtonName()
{
    return QStringLiteral("选服");
}
QString bossKeyButtonName()
{
    return QStringLiteral("老板键");
}
QString fullScreenButtonName()
{
    return QStringLiteral("全屏");
}
QString refreshButtonName()
{
    return QStringLiteral("刷新");
}
QString clearCacheButtonName()
{
    return QStringLiteral("清除缓存");
}
QString okButtonName()
{
    return QStringLiteral("确定");
}
QString cancelButtonName()
{
    return QStringLiteral("取消");
}

QString trayToggle(const QString& bossKey)
{
    return QStringLiteral("隐藏/显示(%1)").arg(bossKey);
}
QString trayClearCache()
{
    return QStringLiteral("清理缓存");
}
QString trayMute()
{
    return QStringLiteral("静音");
}
QString trayScreenshot()
{
    return QStringLiteral("截图");
}
QString trayAutostart()
{
    return QStringLiteral("开机启动");
}
QString trayExit()
{
    return QStringLiteral("退出");
}

QString cleaningCache()
{
    return QStringLiteral("缓存清理中，请稍后……");
}
QString screenshotSaved(const QString& path)
{
    return QStringLiteral("截图已保存到 %1").arg(path);
}
QString screenshotDiskFull()
{
    return QStringLiteral("磁盘空间不足，截图未能保存。");
}

QString screenshotFolderUnwritable(const QString& folder)
{
    return QStringLiteral("无法写入文件夹 %1，截图未能保存。").arg(folder);
}

QString screenshotFailed()
{
    return QStringLiteral("截图未能保存。");
}
QString autostartFailed()
{
    return QStringLiteral("开机启动设置未能保存。");
}
QString autostartEntryInTheWay(const QString& path)
{
    return QStringLiteral("开机启动未能开启：其他程序的启动项 %1 已占用此名称，未做改动。")
        .arg(path);
}

QString loginPageName()
{
    return QStringLiteral("登录页面");
}
QString gamePageName()
{
    return QStringLiteral("游戏页面");
}
QString gamePageRecoveryHint()
{
    return QStringLiteral("按 F5 重新载入。");
}
QString pageFailedTitle()
{
    return QStringLiteral("页面无法显示");
}

QString pageFailedExplanation()
{
    return QStringLiteral("显示此页面的进程在一分钟内两次意外结束，已停止自动重新载入。");
}

QString pageFailedAddress()
{
    return QStringLiteral("地址：");
}

QString loginUnreachableTitle()
{
    return QStringLiteral("无法打开登录页面");
}
QString gamePageStalledTitle()
{
    return QStringLiteral("游戏页面无法载入");
}
QString pageStalledExplanation()
{
    return QStringLiteral("服务器一直没有应答，或页面一直没有传完，已停止载入。");
}
QString loginUnreachableHint()
{
    return QStringLiteral("请检查网络连接，然后重试。");
}
QString retryLoading()
{
    return QStringLiteral("重试");
}

QString downloadSaved(const QString& path)
{
    return QStringLiteral("已下载到 %1").arg(path);
}
QString downloadDiskFull(const QString& name)
{
    return QStringLiteral("磁盘空间不足，%1 未能下载。").arg(name);
}
QString downloadFolderUnwritable(const QString& folder, const QString& name)
{
    return QStringLiteral("无法写入文件夹 %1，%2 未能下载。").arg(folder, name);
}
QString downloadFailed(const QString& name)
{
    return QStringLiteral("%1 未能下载。").arg(name);
}
QString downloadRefused(const QString& site)
{
    return QStringLiteral("已拒绝来自 %1 的下载：只保存游戏网站的文件。").arg(site);
}
QString downloadFallbackName()
{
    return QStringLiteral("下载文件");
}

QString pageDialogTitle()
{
    return QStringLiteral("《%1》").arg(gameName());
}
QString confirmLeavePage()
{
    return QStringLiteral("确定要离开游戏页面吗？未保存的进度可能会丢失。");
}

} // namespace Texts
