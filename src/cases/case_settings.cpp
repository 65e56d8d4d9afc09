/*
 * Reads the two case durations from the ini file, each checked against its own range, so that one
 * bad value costs its own default and leaves the other setting as written.
 */
#include "cases/case_settings.h"

#include <QSettings>
#include <QString>

namespace {

// A whole number from lowest to highest, else fallback with one line on log.
int minutes_of(const QSettings& ini, const char* key, int lowest, int highest, int fallback,
               const std::filesystem::path& file, std::ostream& log)
{
    const QVariant value = ini.value(QStringLiteral("cases/") + QString::fromLatin1(key));
    // An absent key is normal and stays silent; only a value that is present but unusable is
    // logged.
    if (!value.isValid()) {
        return fallback;
    }
    bool whole = false;
    // Text such as "10 min" or "7.5" leaves whole false, as does an empty value, so the range is
    // tested only on a real number.
    const int minutes = value.toString().trimmed().toInt(&whole);
    if (whole && minutes >= lowest && minutes <= highest) {
        return minutes;
    }
    log << "Kelvaro: " + file.string() + ": [cases] " + key + "= is not a number of minutes from "
               + std::to_string(lowest) + " to " + std::to_string(highest) + "; " + std::to_string(fallback)
               + " it is\n";
    log.flush();
    return fallback;
}

}  // namespace

CaseSettings read_case_settings(const std::filesystem::path& file, std::ostream& log)
{
    const QSettings ini(QString::fromStdU16String(file.u16string()), QSettings::IniFormat);
    const CaseSettings defaults;
    return {std::chrono::minutes(minutes_of(ini, "retest_minutes", fewest_retest_minutes, most_retest_minutes,
                                            static_cast<int>(defaults.retest_after.count()), file, log)),
            std::chrono::minutes(minutes_of(ini, "open_minutes", fewest_open_minutes, most_open_minutes,
                                            static_cast<int>(defaults.open_for.count()), file, log))};
}
