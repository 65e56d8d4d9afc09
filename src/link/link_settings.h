#pragma once

#include <string>

#include <QString>

// What the console keeps between runs, in an INI file of the working folder:
//   [link]
//   port=NAME         the port chosen last with OK
//   reconnect=false   no reopening by itself after a serial failure
// Only these settings ever go there, never anything secret.
struct LinkSettings {
    std::string port;  // empty: none remembered
    bool reconnect = true;
};

inline const QString link_settings_file = QStringLiteral("kelvaro.ini");

// A missing, empty or unreadable file gives the defaults; a key it lacks or
// cannot parse keeps its default.
LinkSettings read_link_settings(const QString& file);

// Keeps every other key of the file as it was. A file that cannot be written
// is left alone: the console runs on without remembering.
void remember_port(const QString& file, const std::string& port);
