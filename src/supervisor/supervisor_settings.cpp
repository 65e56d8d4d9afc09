/*
 * Decides which of two ini files rules the supervisor's PIN and turns its [roles] section into
 * settings. The machine-wide file is looked at first: absent, or there without a PIN, it leaves
 * the user's file to be read; unreadable, it yields settings that lock; with a PIN, even a damaged
 * one, it wins. read_roles does the parsing for both files, and the caller then fills in where the
 * PIN came from.
 */
#include "supervisor/supervisor_settings.h"

#include <QFile>
#include <QSettings>

#include "readings/ini_values.h"
#include "supervisor/machine_settings.h"
#include "supervisor/pin_hash.h"

namespace {

const QString pin_key = QStringLiteral("roles/supervisor_pin");
const QString minutes_key = QStringLiteral("roles/unlock_minutes");

// Passed as UTF-16, so that a file name with letters outside the system's narrow character set
// arrives unchanged.
QString qt_path(const std::filesystem::path& file)
{
    return QString::fromStdU16String(file.u16string());
}

SupervisorSettings read_roles(const std::filesystem::path& file, std::ostream& log)
{
    const QSettings ini(qt_path(file), QSettings::IniFormat);
    SupervisorSettings settings;
    settings.pin_file = file;
    settings.pin_hash = ini_text(ini, pin_key).toStdString();
    // An empty hash means that no PIN is set, which is no damage. A damaged one stays in pin_hash
    // as written, and damaged tells the two apart.
    if (!settings.pin_hash.empty() && !is_pin_hash(settings.pin_hash)) {
        settings.damaged = file.string() + ": [roles] supervisor_pin= is no Argon2id hash; "
                                           "every supervisor entry stays locked";
    }
    const QVariant minutes = ini.value(minutes_key);
    if (minutes.isValid()) {
        bool whole = false;
        // toInt takes the whole text or nothing: " 15 " gives 15 once trimmed, while "15 min" and
        // "2.5" leave whole false and the default in place.
        const int value = minutes.toString().trimmed().toInt(&whole);
        if (whole && value >= 1 && value <= most_unlock_minutes) {
            settings.unlock_for = std::chrono::minutes(value);
        } else {
            log << "Kelvaro: " + file.string() + ": [roles] unlock_minutes= is not a number of minutes from 1 to "
                       + std::to_string(most_unlock_minutes) + "; 5 it is\n";
        }
    }
    return settings;
}

// Whether the machine-wide file is there, and why it cannot be read when it
// cannot. Only "no such file" counts as absent: a folder the kiosk's user
// may not search (EACCES) hides a file that is there all the same.
enum class Presence { absent, readable, unreadable };

Presence machine_file_presence(const std::filesystem::path& file, std::string& why)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Has to come before the test of error, as status can set an error for a missing path too.
    if (status.type() == std::filesystem::file_type::not_found) {
        return Presence::absent;
    }
    if (error) {
        why = error.message();
        return Presence::unreadable;
    }
    // status needs no right to read the file itself, so only opening it shows whether this user
    // may.
    QFile in(qt_path(file));
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString().toStdString();
        return Presence::unreadable;
    }
    return Presence::readable;
}

}  // namespace

SupervisorSettings read_supervisor_settings(const std::filesystem::path& user_file, std::ostream& log,
                                            const std::filesystem::path& machine_file)
{
    std::string why;
    const Presence presence = machine_file.empty() ? Presence::absent : machine_file_presence(machine_file, why);
    if (presence == Presence::absent) {
        SupervisorSettings settings = read_roles(user_file, log);
        settings.machine_file = machine_file;
        return settings;
    }
    // There but unreadable: falling back to the user's file would let its
    // user choose the PIN, so nothing opens until an administrator mends it.
    if (presence == Presence::unreadable) {
        // pin_hash stays empty here, as it does with no PIN set, so a caller must look at damaged
        // before it takes an empty hash for an unguarded console.
        SupervisorSettings settings;
        settings.pin_file = machine_file;
        settings.machine_file = machine_file;
        settings.machine_wide = true;
        settings.damaged =
            machine_file.string() + " cannot be read (" + why + "); every supervisor entry stays locked";
        return settings;
    }
    SupervisorSettings settings = read_roles(machine_file, log);
    // Without a PIN the machine-wide file gives way as a whole: its unlock_minutes= is dropped
    // too, since the user's settings replace the ones just read.
    if (settings.pin_hash.empty() && settings.damaged.empty()) {
        settings = read_roles(user_file, log);
        settings.machine_file = machine_file;
        return settings;
    }
    settings.machine_wide = true;
    settings.machine_file = machine_file;
    log << "Kelvaro: the supervisor's PIN is the one in " + machine_file.string() + "; [roles] of "
               + user_file.string() + " is not read\n";
    if (const std::string exposure = machine_settings_exposure(machine_file); !exposure.empty()) {
        log << "Kelvaro: " + exposure + "\n";
    }
    return settings;
}

bool keep_pin_hash(const std::filesystem::path& file, const std::string& hash)
{
    return set_ini_value(file, "roles", "supervisor_pin", hash);
}
