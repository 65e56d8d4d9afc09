#include "people/people_csv.h"

#include <csv.h>

#include <QStringDecoder>

#include "people/windows_1252.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 4> header{"badge", "employee_id", "name", "contact"};

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool is_utf8(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

// How a file's fields become UTF-8. A file that is UTF-8 throughout is
// taken as it is; one with the byte order mark says it is UTF-8, so only
// its rows that are not are skipped; any other is Windows-1252, as Excel
// saves "CSV" on a Western European Windows.
enum class Text { utf8, utf8_by_row, windows_1252 };

Text text_of(std::string_view bytes, bool byte_order_mark)
{
    if (is_utf8(bytes)) {
        return Text::utf8;
    }
    return byte_order_mark ? Text::utf8_by_row : Text::windows_1252;
}

// The fields in UTF-8; false when one cannot be.
bool to_utf8(std::vector<std::string>& fields, Text text)
{
    switch (text) {
    case Text::utf8:
        return true;
    case Text::utf8_by_row:
        return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return is_utf8(f); });
    case Text::windows_1252:
        for (std::string& field : fields) {
            std::optional<std::string> decoded = utf8_of_windows_1252(field);
            if (!decoded) {
                return false;
            }
            field = std::move(*decoded);
        }
        return true;
    }
    return false;
}

// Excel writes semicolons where the comma is the decimal separator; the
// header row tells which.
unsigned char delimiter_of(std::string_view bytes)
{
    const std::string_view first_line = bytes.substr(0, bytes.find('\n'));
    const auto count = [&](char c) { return std::count(first_line.begin(), first_line.end(), c); };
    return count(';') > count(',') ? ';' : ',';
}

// Called by libcsv with each field, then at each row's end. Nothing may be
// thrown through the C library: a bad header is remembered and told by finish().
class RowCollector {
public:
    // Text, delimiters and quotes are ASCII in every encoding read: the
    // fields are decoded once split.
    explicit RowCollector(Text text) : text_(text) {}

    static void on_field(void* field, std::size_t length, void* self)
    {
        static_cast<RowCollector*>(self)->fields_.push_back(
            trimmed(std::string_view(static_cast<const char*>(field), length)));
    }
    static void on_row_end(int, void* self) { static_cast<RowCollector*>(self)->end_row(); }

    PeopleFile finish()
    {
        if (!header_seen_) {
            throw PeopleFileError("the first row is not the header badge,employee_id,name,contact");
        }
        return std::move(file_);
    }

private:
    void end_row()
    {
        ++row_;
        std::vector<std::string> fields;
        fields.swap(fields_);
        if (row_ == 1) {
            header_seen_ = is_header(fields);
        }
        if (!header_seen_ || row_ == 1) {
            return;
        }
        if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); })) {
            return;
        }
        if (!add_person(fields)) {
            ++file_.bad_rows;
            if (file_.first_bad_row == 0) {
                file_.first_bad_row = row_;
            }
        }
    }

    static bool is_header(std::vector<std::string> fields)
    {
        for (std::string& field : fields) {
            std::transform(field.begin(), field.end(), field.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        }
        return std::equal(fields.begin(), fields.end(), header.begin(), header.end());
    }

    bool add_person(std::vector<std::string>& fields)
    {
        if (fields.size() != header.size() || fields[0].empty() || fields[1].empty() || fields[2].empty()
            || !to_utf8(fields, text_)) {
            return false;
        }
        return file_.people.try_emplace(std::move(fields[0]), PersonIdentity{std::move(fields[1]),
                                                                             std::move(fields[2]),
                                                                             std::move(fields[3])})
            .second;
    }

    std::vector<std::string> fields_;  // the row's fields so far, copied: libcsv reuses its buffer
    const Text text_;
    bool header_seen_ = false;
    int row_ = 0;
    PeopleFile file_;
};

struct ParserFreer {
    void operator()(csv_parser* parser) const { csv_free(parser); }
};

}  // namespace

PeopleFile parse_people_csv(std::string_view bytes)
{
    const bool marked = bytes.starts_with(byte_order_mark);
    if (marked) {
        bytes.remove_prefix(byte_order_mark.size());
    }
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        throw PeopleFileError("cannot start the CSV parser");
    }
    const std::unique_ptr<csv_parser, ParserFreer> freed(&parser);
    csv_set_delim(&parser, delimiter_of(bytes));
    RowCollector rows(text_of(bytes, marked));
    if (csv_parse(&parser, bytes.data(), bytes.size(), RowCollector::on_field, RowCollector::on_row_end, &rows)
            != bytes.size()
        || csv_fini(&parser, RowCollector::on_field, RowCollector::on_row_end, &rows) != 0) {
        throw PeopleFileError(std::string("cannot be parsed: ") + csv_strerror(csv_error(&parser)));
    }
    return rows.finish();
}

PeopleFile read_people_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw PeopleFileError("cannot be opened");
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw PeopleFileError("cannot be read");
    }
    return parse_people_csv(bytes);
}
