/*
 * Deletes the .xlsx files directly inside the export folder whose last write lies before a cutoff
 * taken once at the start.
 */
#include "export/export_retention.h"

#include <filesystem>

#include "export/export_folder.h"

long long remove_exports_older_than(std::chrono::hours age)
{
    namespace fs = std::filesystem;
    const fs::file_time_type oldest_kept = fs::file_time_type::clock::now() - age;
    long long removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(export_folder_name, error)) {
        std::error_code unreadable;
        if (!entry.is_regular_file(unreadable) || entry.path().extension() != ".xlsx") {
            continue;
        }
        const fs::file_time_type written = entry.last_write_time(unreadable);
        // A write time that could not be read is never compared, and a failed removal is not
        // counted.
        if (!unreadable && written < oldest_kept && fs::remove(entry.path(), unreadable)) {
            ++removed;
        }
    }
    return removed;
}
