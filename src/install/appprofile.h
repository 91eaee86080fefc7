#pragma once

#include <QString>

// The application profile: values kept per user in the registry stand-in under
// Software/<registry key>/<application name>/<section>. The registry key is the application's
// organisation name (set by the application object), the application name the executable's file
// name without extension.

// Path of the profile's key, "Software\tervoxcorval\<application name>".
QString profileKeyPath();

QString readProfileString(const QString& section, const QString& entry,
                          const QString& defaultValue);

// Creates the keys it needs; false when the value could not be stored.
bool writeProfileString(const QString& section, const QString& entry, const QString& value);
