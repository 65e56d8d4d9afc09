/*
 * Reads the keep period and removes what is older on a background thread. start_retention builds a
 * Retention only when it is given a number of days; the thread then loops in run, making a pass
 * and waiting a day. A pass handles readings and exports separately, so a failure with the
 * readings does not hold up the exports.
 */
#include "app/retention.h"

#include <chrono>
#include <string>

#include <QSettings>
#include <QVariant>

#include "export/export_retention.h"
#include "readings/store.h"
#include "readings/store_retention.h"

namespace {

using namespace std::chrono_literals;

constexpr auto pass_interval = 24h;

void write_line(std::ostream& log, const std::string& line)
{
    // One insertion, so that lines of other threads never cut into it.
    log << "Kelvaro: retention: " + line + "\n" << std::flush;
}

}  // namespace

std::optional<int> read_keep_days(const std::filesystem::path& file, std::ostream& log)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("store/keep_days"));
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool whole = false;
    // Blanks around the number are accepted: " 30 " gives 30, while "0", "-5" and "30d" are
    // refused.
    const int days = value.toString().trimmed().toInt(&whole);
    if (!whole || days < 1) {
        write_line(log, file.string() + ": [store] keep_days= is not a number of days from 1 on; "
                                        "everything is kept");
        return std::nullopt;
    }
    return days;
}

RetentionCounts retention_pass(int keep_days, const std::function<bool()>& stop, std::ostream& log)
{
    RetentionCounts counts;
    try {
        // Without a first day to keep, no reading is deleted and the count stays 0; the exports
        // still have their turn.
        if (const auto first_kept = first_day_kept(keep_days)) {
            counts.readings = delete_readings_before(std::filesystem::absolute(database_file_name),
                                                     *first_kept, stop);
        }
    } catch (const std::exception& error) {
        // The exports' turn comes all the same.
        write_line(log, error.what());
    }
    counts.exports = remove_exports_older_than(std::chrono::days(keep_days));
    write_line(log, std::to_string(counts.readings) + " readings and "
                        + std::to_string(counts.exports) + " exports older than "
                        + std::to_string(keep_days) + " days removed");
    return counts;
}

Retention::Retention(int keep_days, std::ostream& log)
    : keep_days_(keep_days), log_(log), thread_([this] { run(); })
{
}

// thread_ is declared last and so destroyed first, while keep_days_ and log_, which run() uses,
// still exist.
Retention::~Retention() = default;

// Whatever a pass meets, the thread reports it and waits for the next day:
// an exception escaping it would end the whole console.
void Retention::run()
{
    while (true) {
        try {
            retention_pass(keep_days_, [this] { return thread_.stop_requested(); }, log_);
        } catch (const std::exception& error) {
            write_line(log_, std::string("pass failed: ") + error.what());
        } catch (...) {
            write_line(log_, "pass failed");
        }
        // The wait begins when a pass ends: after one of 10 minutes, the next starts 24 h 10 min
        // after it began. A false result ends the thread.
        if (!thread_.wait_for(pass_interval)) {
            return;
        }
    }
}

std::unique_ptr<Retention> start_retention(std::optional<int> keep_days, std::ostream& log)
{
    if (!keep_days) {
        return nullptr;
    }
    return std::make_unique<Retention>(*keep_days, log);
}
