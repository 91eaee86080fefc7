#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The browser engine's sandbox seen from outside the client, in /proc.

// The user a test that runs as root starts the client as: Debian's nobody and nogroup.
inline constexpr uint kPlayerUid = 65534;
inline constexpr uint kPlayerGid = 65534;

// Why user `uid` cannot have the namespaces the sandbox puts renderers in (a user and a pid
// namespace): unshare's refusal, empty when it can. The caller is that user, or root (which
// switches with setpriv). A chrooted process never can: the kernel refuses it a user namespace.
QString namespacesRefused(uint uid, uint gid);

// Where the sandbox is off for the client process `client`, one line each; empty when every
// renderer of it runs confined (seccomp in filter mode, a user and a pid namespace other than the
// client's) and none of its processes was started with --no-sandbox. No renderer is a fault too.
QStringList sandboxFaults(qint64 client);

// A field of /proc/<pid>/status with its white space simplified ("2", "65534 65534 65534 65534");
// empty when there is none.
QString statusField(qint64 pid, const QByteArray& name);
