#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

// Each layer logs through its own category, corvalin.<layer> (its logcategory.h), with qCDebug for
// developer diagnostics and qCWarning for failures. Debug messages are off by default;
// QT_LOGGING_RULES="corvalin.debug=true" turns on those of every layer,
// "corvalin.<layer>.debug=true" those of one.

namespace Platform {

// Installs the message handler that writes every message of a corvalin category as its bare text
// and CR LF (the line end readers of the log expect) to standard error, and hands messages of
// other categories to the handler installed before; and the category filter that reads the rule
// "corvalin.debug" as the debug level of every corvalin category. Safe to call more than once and
// from any thread; main calls it before anything logs.
void installDebugOutput();

// Writes "corvalin: <message>" and a line end to standard error, whatever the rules say: what
// someone who started the client from a terminal reads when a start is refused or limited.
void reportToUser(const QString& message);

// Tests watch the output in-process: the observer sees every line of a corvalin category that is
// written, line end included. Installs the handler. Pass an empty function to stop observing.
void setDebugObserver(std::function<void(const QString&)> observer);

} // namespace Platform
