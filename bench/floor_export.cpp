// The floor for Export All: libxlsxwriter writing the same workbook as the
// console (bold header, the first seven fields of each row as text cells, in
// constant-memory mode) from cells already in memory, with no query.
//   floor_export <file.xlsx> <old rows> <today's rows> <today>
#include <xlsxwriter.h>

#include <cstdlib>

#include "bench_support.h"
#include "editions/edition_texts.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        return 1;
    }
    const bench::GeneratedRows rows(std::atol(argv[2]), std::atol(argv[3]), argv[4]);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_col_t column = 0;
    for (std::string_view heading : english_texts().export_header) {
        worksheet_write_string(sheet, 0, column++, std::string(heading).c_str(), bold);
    }
    for (long i = 0; i < rows.size(); ++i) {
        const auto cells = rows.row(i);
        for (column = 0; column < 7; ++column) {
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), column, cells[column],
                                   nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
