#pragma once

#include <array>
#include <cstddef>
#include <string>

// One stored reading: eight texts in the column order of the table.
struct ReadingRecord {
    std::string employee_id;
    std::string name;
    std::string contact;
    std::string temp;
    std::string status;
    std::string time;
    std::string date;
    std::string color;

    bool operator==(const ReadingRecord&) const = default;
};

// A reading with what it keeps for good from the moment it is recorded: its
// identity (the site's key for it, and the edit's) and the moment it was
// taken, "YYYY-MM-DD HH:MM:SS+hh:mm".
struct IdentifiedReading {
    std::string reading_id;
    std::string taken_at;
    ReadingRecord record;
};

// The cells every table and workbook shows of a reading, in this order; the
// colour is not shown as a cell, it decides how the row looks.
enum class Column { employee_id, name, contact, temp, status, time, date };
inline constexpr int visible_column_count = 7;
using VisibleCells = std::array<std::string, visible_column_count>;

constexpr int column_index(Column column) { return static_cast<int>(column); }

inline VisibleCells visible_cells(const ReadingRecord& row)
{
    return {row.employee_id, row.name, row.contact, row.temp, row.status, row.time, row.date};
}
