// Every file the console writes is its user's alone, whatever the umask:
// 0600 for a file, 0700 for a folder.
#include <QDir>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include "app/console.h"
#include "export/workbook_export.h"
#include "link/link_settings.h"
#include "readings/store.h"
#include "working_folder.h"

namespace {

const std::string day = "05-03-2026";

ReadingRecord reading()
{
    return {"GUEST", "a name", "CONTACT", "36.5°C", "NORMAL", "08:00:00", day, "#58ff42"};
}

// The permission bits of path, or -1 when it is missing.
int mode_of(const QString& path)
{
    struct stat status {};
    return lstat(path.toLocal8Bit().constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

void export_day()
{
    export_readings(day, english_texts(),
                    [](const RowVisitor& visit) { visit(reading()); });
}

// What the console writes in a working folder, each of them once.
void write_everything()
{
    database_creation();
    write_ahead_journal_setting();
    insertion(reading());
    remember_port(link_settings_file, "/dev/ttyUSB0");
    export_day();
}

const QStringList private_files{"Mydatabase2.db", "Mydatabase2.db-wal", "Mydatabase2.db-shm",
                                "kelvaro.ini", "data_log/05_03_2026.xlsx"};

}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { umask(0); }

    void new_files_are_private_under_umask_000()
    {
        WorkingFolder folder;
        write_everything();
        for (const QString& file : private_files) {
            QVERIFY2(mode_of(folder.file(file)) == 0600, qPrintable(file));
        }
        QCOMPARE(mode_of(folder.file("data_log")), 0700);
        QCOMPARE(mode_of(folder.file("workbook_scratch")), 0700);
    }

    // What an earlier version left readable by all, and an export cut short
// (its workbook and the writer's scratch file).
    void start_up_closes_what_was_left_open()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_everything();
        for (const QString& file : private_files) {
            QVERIFY(QFile::setPermissions(folder.file(file), QFile::Permissions(0x6644)));
        }
        QVERIFY(QFile::setPermissions(folder.file("data_log"), QFile::Permissions(0x7777)));
        folder.write_file("data_log/~05_03_2026.xlsx.1f2e3d.tmp", "unfinished");
        folder.write_file("data_log/notes.txt", "kept, closed");
        folder.write_file("workbook_scratch/libxlsxwriter_a1b2c3", "rows of a killed export");

        Console console(english_texts(), 1366);

        for (const QString& file : private_files + QStringList{"data_log/notes.txt"}) {
            QVERIFY2(mode_of(folder.file(file)) == 0600, qPrintable(file));
        }
        QCOMPARE(mode_of(folder.file("data_log")), 0700);
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"05_03_2026.xlsx", "notes.txt"}));
        QCOMPARE(QDir(folder.file("workbook_scratch")).entryList(QDir::Files | QDir::Hidden), QStringList{});
        // What the console creates from now on is private as well.
        QVERIFY(QDir(folder.path()).mkdir("later"));
        QCOMPARE(mode_of(folder.file("later")), 0700);
    }

    void unfinished_exports_go_at_exit()
    {
        WorkingFolder folder;
        folder.add_pictures();
        QProcess console;
        console.setWorkingDirectory(folder.path());
        console.start(QCoreApplication::applicationDirPath() + "/exit_probe", {"menu"});
        QVERIFY(console.waitForReadyRead(15000));
        // As an export still running at exit leaves it.
        QVERIFY(QDir(folder.path()).mkdir("data_log"));
        folder.write_file("data_log/~05_03_2026.xlsx.9a8b7c.tmp", "unfinished");
        folder.write_file("data_log/05_03_2026.xlsx", "finished");
        console.write("exit\n");
        QVERIFY(console.waitForFinished(5000));
        QCOMPARE(QDir(folder.file("data_log")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"05_03_2026.xlsx"});
    }
};

QTEST_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
