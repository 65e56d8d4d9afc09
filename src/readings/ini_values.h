#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QString>

class QSettings;

// Values of kelvaro.ini beyond what QSettings reads well on its own.

// A value as text, trimmed. QSettings reads a value holding commas (a
// connection string, a hash, a file name) as a list; its pieces are joined
// again as written.
QString ini_text(const QSettings& ini, const QString& key);

// A value exactly as written on its line, trimmed, surrounding double quotes
// removed: for a Windows path, whose backslashes QSettings takes as escapes
// (C:\Kelvaro\people.csv would read C:elvaroeople.csv). Nothing when the
// file, the section or the key is missing.
std::optional<std::string> raw_ini_value(const std::filesystem::path& file, const std::string& section,
                                         const std::string& key);

// Sets one key of one section, and leaves every other line of the file as
// written, comments and order included: QSettings would rewrite it all,
// backslashes of hand-written paths lost. The key is added at the end of its
// section, the section at the end of the file, when missing. False when the
// file cannot be read or written.
bool set_ini_value(const std::filesystem::path& file, const std::string& section, const std::string& key,
                   const std::string& value);
