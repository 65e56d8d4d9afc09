// Runs one export in the working directory, as the History window does, so
// that a test can run it as another user: export_probe day|all dd-mm-yyyy.
// Exit status 0 written, 2 no rows, 1 failed (the reason on standard error).
#include <cstring>
#include <iostream>

#include "editions/edition_texts.h"
#include "export/workbook_export.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: export_probe day|all dd-mm-yyyy\n";
        return 1;
    }
    const std::string date = argv[2];
    const bool everything = std::strcmp(argv[1], "all") == 0;
    try {
        const bool written = export_readings(
            date, english_texts(), [&](const RowVisitor& visit) {
                if (everything) {
                    visit_all_rows(visit);
                    return;
                }
                for (const ReadingRecord& row : rows_of_day(date)) {
                    visit(row);
                }
            });
        return written ? 0 : 2;
    } catch (const std::exception& error) {
        std::cerr << "export failed: " << error.what() << '\n';
        return 1;
    }
}
