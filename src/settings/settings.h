#pragma once

#include <QString>

// The per-user data folder and the settings file inside it.

// Size of the buffer a setting is read into; a value keeps at most one character less.
inline constexpr int kSettingBufferSize = 260;

// APPDATA/tervox/corval/ with its trailing separator. Computed on the first call and kept for the
// life of the process (recomputed only while the kept value is empty). Safe from any thread.
QString userDataFolder();

// Reads [section] key from the settings file into `out` (at most 259 characters); the default
// when the file, section or key is missing. Never fails loudly.
void readSetting(const QString& section, const QString& key, const QString& defaultValue,
                 QString& out);

// Writes [section] key = value. Silent: into a missing folder the write is simply lost.
void writeSetting(const QString& section, const QString& key, const QString& value);

// Path of the settings file, as readSetting and writeSetting build it on every call.
QString settingsFilePath();
