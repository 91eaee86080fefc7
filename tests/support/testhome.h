#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

// A temporary home for one test process: HOME and the XDG folders point into it, and the machine's
// configuration folder (CORVALIN_MACHINE_DIR) too, so nothing a test does reaches the real
// user's files or the system's.
// The previous environment comes back when the object goes away.
class TestHome final
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString dataHome() const { return path() + QStringLiteral("/.local/share"); }
    QString configHome() const { return path() + QStringLiteral("/.config"); }
    QString machineDir() const { return path() + QStringLiteral("/machine"); }

private:
    void setVariable(const char* name, const QString& value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

// Path of an executable the build placed in build/bin (corvalin, corvalin-portal, probes).
QString builtBinary(const QString& name);

// Path of a file in the source tree.
QString sourcePath(const QString& relative);
