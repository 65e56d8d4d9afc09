#pragma once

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
