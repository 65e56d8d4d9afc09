// Files the console creates are claimed exclusively, on every platform: an
// existing file of the name is never taken over. (Windows' old C runtime
// refuses fopen's "x" flag, and Wine does not, so this must run on Windows.)
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <filesystem>
#include <system_error>

#include "export/workbook_export.h"
#include "readings/private_files.h"
#include "readings/store.h"
#include "working_folder.h"

class TestFileCreation : public QObject {
    Q_OBJECT

private slots:
    void a_name_is_claimed_once_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("store") << QString::fromStdString(database_file_name);
        QTest::newRow("export") << "data_log/~05_03_2026.xlsx.1f2e3d.tmp";
    }

    void a_name_is_claimed_once()
    {
        QFETCH(QString, name);
        WorkingFolder folder;
        create_private_folder("data_log");
        const std::filesystem::path file = name.toStdString();

        create_private_file(file);
        QVERIFY(QFileInfo(folder.file(name)).isFile());
        QCOMPARE(QFileInfo(folder.file(name)).size(), 0);
        folder.write_file(name, "claimed");

        try {
            create_private_file(file);
            QFAIL("a second creation of the same name was not refused");
        } catch (const std::filesystem::filesystem_error& refused) {
            QCOMPARE(refused.code(), std::make_error_code(std::errc::file_exists));
        }
        QFile kept(folder.file(name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("claimed"));
    }

    // Any other reason is not told as a name in use.
    void a_missing_folder_is_another_failure()
    {
        WorkingFolder folder;
        try {
            create_private_file("no_such_folder/Mydatabase2.db");
            QFAIL("created in a missing folder");
        } catch (const std::filesystem::filesystem_error& refused) {
            QVERIFY(refused.code());
            QVERIFY(refused.code() != std::make_error_code(std::errc::file_exists));
        }
    }

    // What runs at the first start on a fresh PC, and an export after it.
    void a_fresh_folder_gets_its_store_and_an_export()
    {
        WorkingFolder folder;
        database_creation();
        write_ahead_journal_setting();
        insertion({"GUEST", "NAME", "CONTACT", "36.5°C", "NORMAL", "08:00:00", "05-03-2026", "#58ff42"});

        QVERIFY(export_readings("05-03-2026", english_texts(), [](const RowVisitor& visit) {
            visit({"GUEST", "NAME", "CONTACT", "36.5°C", "NORMAL", "08:00:00", "05-03-2026", "#58ff42"});
        }));
        QVERIFY(QFileInfo(folder.file("data_log/05_03_2026.xlsx")).size() > 0);
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"05_03_2026.xlsx"});
    }
};

QTEST_GUILESS_MAIN(TestFileCreation)
#include "test_file_creation.moc"
