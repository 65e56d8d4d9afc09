#include <QDir>
#include <QFile>
#include <QtTest>

#include "editions/edition_texts.h"
#include "export/workbook_export.h"
#include "workbook_reader.h"
#include "working_folder.h"

namespace {

ReadingRecord reading(const std::string& name)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", "08:00:00", "05-03-2026", "#58ff42"};
}

RowSource rows_of(std::vector<ReadingRecord> rows)
{
    return [rows](const RowVisitor& visit) {
        for (const ReadingRecord& row : rows) {
            visit(row);
        }
    };
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

class TestWorkbookExport : public QObject {
    Q_OBJECT

private slots:
    void file_name_follows_the_date_text()
    {
        QCOMPARE(export_file_name("05-03-2026"), std::string("data_log/05_03_2026.xlsx"));
    }

    void cells_keep_the_stored_texts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("formula") << "=1+1";
        QTest::newRow("leading zeros") << "0012";
        QTest::newRow("degree sign") << "36.5°C";
        QTest::newRow("time") << "08:00:00";
        QTest::newRow("date") << "05-03-2026";
        QTest::newRow("number") << "1e5";
        QTest::newRow("boolean") << "TRUE";
        QTest::newRow("blanks at both ends") << "  Ann  ";
        QTest::newRow("markup") << R"(<b>"Ann" & 'Bo'</b>)";
        QTest::newRow("accents") << "Ñandú Pérez";
    }

    void cells_keep_the_stored_texts()
    {
        QFETCH(QString, value);
        WorkingFolder folder;
        const std::string text = value.toStdString();
        const ReadingRecord row{text, text, text, text, text, text, text, "#58ff42"};

        QVERIFY(write_workbook("book.xlsx", english_texts().export_header, rows_of({row})));

        const ReadWorkbook book = read_workbook(folder.file("book.xlsx"));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.sheets, QStringList{"Sheet1"});
        QCOMPARE(book.values, (QList<QStringList>{
                                  {"EMPLOYEE_ID", "NAME", "CONTACT", "TEMPERATURE", "STATUS",
                                   "TIME", "DATE"},
                                  QStringList(7, value)}));
        QCOMPARE(book.types, QStringList{"s"});
        QCOMPARE(book.bold, (QList<bool>{true, false}));
    }

    void no_rows_leaves_nothing_on_disk()
    {
        WorkingFolder folder;
        QVERIFY(!write_workbook("book.xlsx", english_texts().export_header, rows_of({})));
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{});
    }

    void failure_keeps_the_earlier_file_and_no_temporary_data()
    {
        QTest::addColumn<bool>("target_is_folder");
        QTest::newRow("source fails after two rows") << false;
        QTest::newRow("target name held by a folder") << true;
    }

    void failure_keeps_the_earlier_file_and_no_temporary()
    {
        QFETCH(bool, target_is_folder);
        WorkingFolder folder;
        QVERIFY(write_workbook("book.xlsx", english_texts().export_header,
                               rows_of({reading("earlier")})));
        const QByteArray earlier = bytes_of(folder.file("book.xlsx"));
        const auto failing = [](const RowVisitor& visit) {
            visit(reading("first"));
            visit(reading("second"));
            throw StoreError("Mydatabase2.db: disk I/O error");
        };
        const std::string target = target_is_folder ? "held" : "book.xlsx";
        if (target_is_folder) {
            QVERIFY(QDir(folder.path()).mkdir("held"));
        }

        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 write_workbook(target, english_texts().export_header,
                                                target_is_folder ? rows_of({reading("new")})
                                                                 : RowSource(failing)));

        QCOMPARE(bytes_of(folder.file("book.xlsx")), earlier);
        QStringList expected{"book.xlsx"};
        if (target_is_folder) {
            expected << "held";
            QVERIFY(QFileInfo(folder.file("held")).isDir());
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries
                                                   | QDir::Hidden,
                                               QDir::Name),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbook_export.moc"
