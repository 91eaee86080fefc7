#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

// Developer diagnostics. Off by default; QT_LOGGING_RULES="corvalin.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcCorvalinDebug)

namespace Platform {

// Writes `text` as one line (no prefix; the line ends in CR LF, as readers of the log expect) to
// standard error when the category is on. Safe from any thread.
void debugOutput(const QString& text);

// Writes "corvalin: <message>" and a line end to standard error, whatever the category says: what
// someone who started the client from a terminal reads when a start is refused or limited.
void reportToUser(const QString& message);

// Tests watch the sink in-process: the observer sees every line, line end included, while the
// category is on.
// Pass an empty function to stop observing.
void setDebugObserver(std::function<void(const QString&)> observer);

} // namespace Platform
