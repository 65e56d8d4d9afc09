#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "people/people_directory.h"

// A people file as Excel writes one: UTF-8 with or without its byte order
// mark, or else (not UTF-8 and without the mark) Windows-1252, fields
// separated by commas or by semicolons (whichever the header row uses),
// quoted as CSV quotes them, and the header row
// badge,employee_id,name,contact.
struct PeopleFile {
    People people;
    // Rows that name nobody usably (a field missing or extra, no badge,
    // employee id or name, a badge given twice, text that is not UTF-8 in a
    // file marked as UTF-8, a byte Windows-1252 leaves undefined): skipped.
    // Rows with every field empty are not counted.
    int bad_rows = 0;
    int first_bad_row = 0;  // counted from the header as row 1
};

// The file, or its header row, cannot be used; what() names no person.
class PeopleFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

PeopleFile parse_people_csv(std::string_view bytes);
// Reads and parses the file. Throws PeopleFileError.
PeopleFile read_people_file(const std::filesystem::path& file);
