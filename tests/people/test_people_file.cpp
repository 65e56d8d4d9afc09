// The people file of a console without a site, as Excel and people write it.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <sstream>

#include "people/identity_settings.h"
#include "people/people_csv.h"
#include "people/people_file_watch.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// Each person as "badge=id|name|contact", sorted.
QStringList listed(const People& people)
{
    QStringList rows;
    for (const auto& [badge, person] : people) {
        // The badge comes from the map's key, so the comparison also checks under which badge each
        // person is filed.
        rows << QString::fromStdString(badge + "=" + person.employee_id + "|" + person.name + "|" + person.contact);
    }
    // Sorting frees the comparison from the order in which People is walked. Expected lists have
    // to be written sorted too: "0007=" comes before "04A1B2C3=".
    rows.sort();
    return rows;
}

// Replaces the whole file; the QFile closes on return, so the bytes are out of its buffer before
// the caller goes on. A failed open returns from this helper only, and the calling test continues.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

class TestPeopleFile : public QObject {
    Q_OBJECT

private slots:
    void rows_as_written_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<int>("bad_rows");
        // The header is row 1 and the first person row 2; 0 stands for no bad row.
        QTest::addColumn<int>("first_bad_row");

        const QStringList ana{"04A1B2C3=E-17|Ana Ruiz|ana@example.org"};
        QTest::newRow("commas") << QByteArray("badge,employee_id,name,contact\n04A1B2C3,E-17,Ana Ruiz,ana@example.org\n")
                                << ana << 0 << 0;
        // The literal is split after the mark because a hex escape takes every hex digit that
        // follows, and the b of "badge" is one.
        QTest::newRow("byte order mark, CRLF")
            << QByteArray("\xEF\xBB\xBF" "badge,employee_id,name,contact\r\n04A1B2C3,E-17,Ana Ruiz,ana@example.org\r\n")
            << ana << 0 << 0;
        QTest::newRow("semicolons, as Excel writes them where the comma is decimal")
            << QByteArray("\xEF\xBB\xBF" "badge;employee_id;name;contact\r\n04A1B2C3;E-17;Ana Ruiz;ana@example.org\r\n")
            << ana << 0 << 0;
        // Inside quotes a doubled quote stands for one, and a separator or line break belongs to
        // the field, so this single person spans two lines of the file.
        QTest::newRow("quoted fields with commas, quotes and a line break")
            << QByteArray("badge,employee_id,name,contact\n"
                          "\"04A1B2C3\",E-17,\"Ruiz, Ana \"\"la jefa\"\"\",\"line 1\nline 2\"\n")
            << QStringList{"04A1B2C3=E-17|Ruiz, Ana \"la jefa\"|line 1\nline 2"} << 0 << 0;
        // The comma stays in the name because the header is separated by semicolons. The empty
        // contact is no fault; an empty badge, id or name is, as the bad rows below show.
        QTest::newRow("semicolon file whose names hold commas")
            << QByteArray("badge;employee_id;name;contact\n04A1B2C3;E-17;Ruiz, Ana;\n")
            << QStringList{"04A1B2C3=E-17|Ruiz, Ana|"} << 0 << 0;
        QTest::newRow("header in capitals, spaces around fields, accents")
            << QByteArray("Badge, Employee_ID ,NAME,Contact\n 04A1B2C3 , E-17 ,José Núñez,\n")
            << QStringList{"04A1B2C3=E-17|José Núñez|"} << 0 << 0;
        // Ana is row 2 and rows 3 to 9 are the seven bad ones. The row of bare commas and the
        // blank line are passed over without being counted.
        QTest::newRow("bad rows skipped, counted from the header")
            << QByteArray("badge,employee_id,name,contact\n"
                          "04A1B2C3,E-17,Ana Ruiz,ana@example.org\n"
                          "0001,E-1,only three\n"            // row 3: a field missing
                          ",E-2,No Badge,\n"                  // no badge
                          "0003,,No Id,\n"                    // no employee id
                          "0004,E-4,,\n"                      // no name
                          "0005,E-5,Five,x,extra\n"           // a field too many
                          "04A1B2C3,E-99,Twice,\n"            // a badge given twice: the first stays
                          "0006,E-6,\x81,\n"                  // a byte Windows-1252 leaves undefined
                          ",,,\n\n"                           // an empty row, as Excel leaves them, and a blank line
                          "0007,E-7,Seven,\n")
            << QStringList{"0007=E-7|Seven|", "04A1B2C3=E-17|Ana Ruiz|ana@example.org"} << 7 << 3;
        // There is no mark and the bytes are not valid UTF-8, so they are read as Windows-1252: E9
        // is é, F1 is ñ, 93 and 94 are the curly quotes and 80 is the euro sign.
        QTest::newRow("Windows-1252, as Spanish Excel saves CSV")
            << QByteArray("badge;employee_id;name;contact\r\n"
                          "0001;E-1;Jos\xE9 Nu\xF1" "ez;\x93Pe\xF1" "a\x94 \x80\r\n")
            << QStringList{"0001=E-1|José Nuñez|“Peña” €"} << 0 << 0;
        // With the mark in front, one row that is not UTF-8 costs that row only: the header is row
        // 1, José row 2 and the bad one row 3.
        QTest::newRow("marked UTF-8: a row that is not is skipped, not read as Windows-1252")
            << QByteArray("\xEF\xBB\xBF" "badge,employee_id,name,contact\n0001,E-1,José Núñez,\n0002,E-2,Jos\xE9,\n")
            << QStringList{"0001=E-1|José Núñez|"} << 1 << 3;
        // A header without people is a valid, empty list, whereas a file of no bytes is refused in
        // unusable_files.
        QTest::newRow("header alone") << QByteArray("badge,employee_id,name,contact\n") << QStringList{} << 0 << 0;
    }

    void rows_as_written()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, people);
        QFETCH(int, bad_rows);
        QFETCH(int, first_bad_row);

        const PeopleFile file = parse_people_csv(std::string_view(bytes.constData(), bytes.size()));

        QCOMPARE(listed(file.people), people);
        QCOMPARE(file.bad_rows, bad_rows);
        QCOMPARE(file.first_bad_row, first_bad_row);
    }

    void unusable_files_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The first row has to name the columns. A file that starts with a person is refused as a
        // whole instead of quietly losing that person.
        QTest::newRow("no header") << QByteArray("04A1B2C3,E-17,Ana Ruiz,ana@example.org\n");
        // The row has as many fields as its header, so it is the missing column that makes the
        // file unusable.
        QTest::newRow("header without contact") << QByteArray("badge,employee_id,name\n0001,E-1,One\n");
    }

    void unusable_files()
    {
        QFETCH(QByteArray, bytes);
        // Passes only for a PeopleFileError; another exception, or none, fails the row.
        QVERIFY_THROWS_EXCEPTION(PeopleFileError,
                                 parse_people_csv(std::string_view(bytes.constData(), bytes.size())));
    }

    // Read at once, again when it changes; a file gone keeps who was read,
    // and the log counts bad rows without quoting any.
    void watched_file_is_read_again_when_it_changes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("people.csv");
        // The header is row 1 and the two people are rows 2 and 3. Row 4 has two fields instead of
        // four, which gives the "1 rows skipped (the first is row 4)" expected of the log.
        write(path, "badge,employee_id,name,contact\n0001,E-1,Ana Ruiz,\n0002,E-2,secret-name-row,\n\x01\xFF,bad\n");
        PeopleDirectory directory;
        std::ostringstream log;
        {
            // The inner block destroys the watch before the log is examined, so the stream is no
            // longer being written when its text is copied.
            PeopleFileWatch watch(path.toStdString(), directory, log);
            // The file is read in the background, hence the polling. The size is compared right
            // after the first badge is found, which holds only if the people of one reading appear
            // together.
            QTRY_VERIFY(directory.find("0001").has_value());
            QCOMPARE(directory.size(), 2u);
#ifndef _WIN32
            using std::filesystem::perms;
            // Once the file has been read, neither its group nor others may have any right to it.
            // The owner's rights are not looked at.
            QCOMPARE(std::filesystem::status(path.toStdString()).permissions() & (perms::group_all | perms::others_all),
                     perms::none);
#endif

            // Changed by an editor: written anew, one person fewer, one more.
            write(path, "badge;employee_id;name;contact\n0002;E-2;Bea Soto;\n0003;E-3;Carl Ode;c@x\n");
            // The new badge shows that the second reading is in place, so the next two checks need
            // no wait: 0001 must be gone, because a reading replaces the list instead of adding to
            // it.
            QTRY_VERIFY_WITH_TIMEOUT(directory.find("0003").has_value(), 10000);
            QVERIFY(!directory.find("0001"));
            QCOMPARE(directory.find("0002")->name, "Bea Soto");

            QVERIFY(QFile::remove(path));
            // Nothing should change here, so there is no condition to poll for. The pause must be
            // long enough for one attempt to read the missing file, which the "cannot be opened"
            // line confirms below.
            QTest::qWait(2500);
            QCOMPARE(directory.size(), 2u);
        }
        const QString told = QString::fromStdString(log.str());
        QVERIFY2(told.contains("2 people, 1 rows skipped (the first is row 4)"), qPrintable(told));
        QVERIFY2(told.contains("cannot be opened"), qPrintable(told));
        // Names, a badge and an employee id from both versions of the file; none may show up in
        // the log.
        for (const char* personal : {"Ana", "secret-name-row", "Bea", "0001", "E-2"}) {
            QVERIFY2(!told.contains(personal), personal);
        }
    }

    // Whatever kelvaro.ini says, the hold's timer never overflows.
    void hold_seconds_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("told");
        // A null array means that the line is absent, which gives the default of 20 seconds
        // without a message.
        QTest::newRow("left out") << QByteArray() << 20 << false;
        QTest::newRow("a minute") << QByteArray("60") << 60 << false;
        QTest::newRow("a day, the longest") << QByteArray("86400") << 86400 << false;
        // A value out of range is not cut down to the longest hold; it falls back to 20 and is
        // reported.
        QTest::newRow("a day and a second") << QByteArray("86401") << 20 << true;
        // 2147484 seconds are 2147484000 milliseconds, 353 more than a 32-bit int can hold.
        QTest::newRow("its milliseconds past an int") << QByteArray("2147484") << 20 << true;
        QTest::newRow("zero") << QByteArray("0") << 20 << true;
        QTest::newRow("not a number") << QByteArray("soon") << 20 << true;
    }

    void hold_seconds()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        QFETCH(bool, told);
        QTemporaryDir folder;
        const QString ini = folder.filePath("kelvaro.ini");
        write(ini, "[identity]\npeople=people.csv\n" + (value.isNull() ? QByteArray() : "hold_seconds=" + value + "\n"));
        std::ostringstream log;
        const IdentitySettings settings = read_identity_settings(ini.toStdString(), log);
        QCOMPARE(settings.hold.count(), seconds);
        QCOMPARE(!log.str().empty(), told);
    }

    // A console given a file that is not there yet still takes badges: every
    // one is unknown until the file appears.
    void missing_file_gives_an_empty_directory_until_it_appears()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("people.csv");
        PeopleDirectory directory;
        std::ostringstream log;
        // Declared after the directory and the log, which it uses, so it is destroyed before them.
        PeopleFileWatch watch(path.toStdString(), directory, log);
        // The directory counts as in use although nothing could be read, and its size of 0 makes
        // each badge unknown.
        QTRY_VERIFY(directory.in_use());
        QCOMPARE(directory.size(), 0u);
        write(path, "badge,employee_id,name,contact\n0001,E-1,Ana Ruiz,\n");
        QTRY_VERIFY_WITH_TIMEOUT(directory.find("0001").has_value(), 10000);
    }

    // people= names the file as its administrator wrote it: QSettings would
    // take a Windows path's backslashes as escapes (C:elvaroeople.csv).
    void people_file_named_as_written_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QByteArray>("before");  // what the file starts with
        // Another section comes first, so the reader has to find [identity] further down. The last
        // row replaces it with the byte order mark, which then touches the section's bracket.
        const QByteArray link = "[link]\nport=COM3\n\n";
        QTest::newRow("Windows path") << QByteArray("people=C:\\Kelvaro\\people.csv\r\n")
                                      << "C:\\Kelvaro\\people.csv" << link;
        QTest::newRow("network share") << QByteArray("people = \\\\server\\share\\people.csv\n")
                                       << "\\\\server\\share\\people.csv" << link;
        QTest::newRow("quoted, with a comma") << QByteArray("people=\"D:\\Staff, all\\people.csv\"\n")
                                              << "D:\\Staff, all\\people.csv" << link;
        QTest::newRow("forward slashes") << QByteArray("people=C:/Kelvaro/people.csv\n") << "C:/Kelvaro/people.csv"
                                         << link;
        QTest::newRow("accented") << QByteArray("people=C:\\Año\\personas.csv\n") << "C:\\Año\\personas.csv" << link;
        QTest::newRow("Notepad's BOM, the section first") << QByteArray("people=C:\\Kelvaro\\people.csv\r\n")
                                                          << "C:\\Kelvaro\\people.csv" << QByteArray("\xEF\xBB\xBF");
    }

    void people_file_named_as_written()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, named);
        QFETCH(QByteArray, before);
        QTemporaryDir folder;
        const QString ini = folder.filePath("kelvaro.ini");
        // The line brings its own ending, CRLF or LF, and the hold that follows shows that the
        // rest of the section is still read.
        write(ini, before + "[identity]\n" + line + "hold_seconds=30\n");
        std::ostringstream log;
        const IdentitySettings settings = read_identity_settings(ini.toStdString(), log);
        // Compared as UTF-16, because the narrow form of a path on Windows depends on the code
        // page. The separators stay as written, slashes or backslashes.
        QCOMPARE(QString::fromStdU16String(settings.people_file.u16string()), named);
        QCOMPARE(settings.hold, std::chrono::seconds(30));
    }
};

QTEST_GUILESS_MAIN(TestPeopleFile)
#include "test_people_file.moc"
