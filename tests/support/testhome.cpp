#include "testhome.h"

#include <QDir>

TestHome::TestHome()
{
    if (!m_dir.isValid())
        return;
    setVariable("HOME", path());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_CACHE_HOME", path() + QStringLiteral("/.cache"));
    setVariable("XDG_STATE_HOME", path() + QStringLiteral("/.local/state"));
    setVariable("CORVALIN_MACHINE_DIR", machineDir());
    for (const QString& sub : {dataHome(), configHome()})
        QDir().mkpath(sub);
}

TestHome::~TestHome()
{
    for (const auto& [name, old] : m_saved) {
        if (old.first)
            qputenv(name.constData(), old.second);
        else
            qunsetenv(name.constData());
    }
}

void TestHome::setVariable(const char* name, const QString& value)
{
    if (!m_saved.count(name))
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value.toUtf8());
}

QString builtBinary(const QString& name)
{
    return QStringLiteral(CORVALIN_BIN_DIR) + u'/' + name;
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(CORVALIN_SOURCE_DIR) + u'/' + relative;
}
