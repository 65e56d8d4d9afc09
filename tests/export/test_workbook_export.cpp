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

        QVERIFY(write_workbook("book.xlsx", english_texts(), rows_of({row})));

        const ReadWorkbook book = read_workbook(folder.file("book.xlsx"));
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QCOMPARE(book.sheets, (QStringList{"Sheet1", "Summary"}));
        QCOMPARE(book.values, (QList<QStringList>{
                                  {"EMPLOYEE_ID", "NAME", "CONTACT", "TEMPERATURE", "STATUS",
                                   "TIME", "DATE"},
                                  QStringList(7, value)}));
        QCOMPARE(book.types, QStringList{"s"});
        QCOMPARE(book.bold, (QList<bool>{true, false}));
    }

    void summary_counts_per_hour_and_class_data()
    {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("header");
        QTest::newRow("English") << false << "Summary"
                                 << QStringList{"Hour", "LOW", "NORMAL", "SLIGHT", "HIGH"};
        QTest::newRow("Spanish") << true << "Resumen"
                                 << QStringList{"Hora", "BAJA", "NORMAL", "LEVE", "ALTA"};
    }

    // Rows of both editions' words, at both ends of the day; the readings
    // sheet stays as it was, the summary follows it.
    void summary_counts_per_hour_and_class()
    {
        QFETCH(bool, spanish);
        QFETCH(QString, sheet);
        QFETCH(QStringList, header);
        WorkingFolder folder;
        const auto at = [](const std::string& time, const std::string& status) {
            ReadingRecord row = reading("Ann");
            row.time = time;
            row.status = status;
            return row;
        };
        const std::vector<ReadingRecord> rows{
            at("00:00:00", "NORMAL"), at("08:05:00", "LOW"),    at("08:10:00", "HIGH"),
            at("08:59:59", "ALTA"),   at("09:00:00", "LEVE"),   at("23:59:59", "SLIGHT"),
            at("07:00:00", "?")};

        QVERIFY(write_workbook("book.xlsx", spanish ? spanish_texts() : english_texts(), rows_of(rows)));

        const ReadWorkbook readings = read_workbook(folder.file("book.xlsx"));
        QVERIFY2(readings.error.isEmpty(), qPrintable(readings.error));
        QCOMPARE(readings.sheets, (QStringList{"Sheet1", sheet}));
        QCOMPARE(readings.values.size(), 1 + static_cast<qsizetype>(rows.size()));

        const ReadWorkbook summary = read_workbook(folder.file("book.xlsx"), sheet);
        QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));
        QCOMPARE(summary.values.size(), 25);
        QCOMPARE(summary.values[0], header);
        QCOMPARE(summary.bold[0], true);
        QList<QStringList> expected;
        for (int hour = 0; hour < 24; ++hour) {
            expected << QStringList{QString::number(hour), "0", "0", "0", "0"};
        }
        expected[0][2] = "1";
        expected[8] = QStringList{"8", "1", "0", "0", "2"};
        expected[9][3] = "1";
        expected[23][3] = "1";
        QCOMPARE(summary.values.mid(1), expected);

        QCOMPARE(summary.charts.size(), 1);
        QVERIFY(summary.charts[0].stacked_columns);
        QCOMPARE(summary.charts[0].series,
                 (QStringList{sheet + "!$B$2:$B$25", sheet + "!$C$2:$C$25", sheet + "!$D$2:$D$25",
                              sheet + "!$E$2:$E$25"}));
    }

    void no_rows_leaves_nothing_on_disk()
    {
        WorkingFolder folder;
        QVERIFY(!write_workbook("book.xlsx", english_texts(), rows_of({})));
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
        QVERIFY(write_workbook("book.xlsx", english_texts(),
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
                                 write_workbook(target, english_texts(),
                                                target_is_folder ? rows_of({reading("new")})
                                                                 : RowSource(failing)));

        QCOMPARE(bytes_of(folder.file("book.xlsx")), earlier);
        QStringList expected{"book.xlsx"};
        if (target_is_folder) {
            expected << "held";
            QVERIFY(QFileInfo(folder.file("held")).isDir());
        }
        // The writer's scratch folder, with nothing left in it.
        expected << "workbook_scratch";
        QCOMPARE(QDir(folder.file("workbook_scratch")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries
                                                                     | QDir::Hidden),
                 QStringList{});
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries
                                                   | QDir::Hidden,
                                               QDir::Name),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbook_export.moc"
