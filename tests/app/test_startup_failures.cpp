/*
 * Starts the built program as a child process in a prepared folder and judges it from outside:
 * exit status, the standard error lines that begin with "Kelvaro", and the files left behind. Each
 * test takes its cases from the rows of its _data function, which say what to put in the folder
 * and what to expect. The programs are looked up under the KELVARO_BIN environment variable, so it
 * must name the folder that holds them before the tests run.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "working_folder.h"

// Start-up failures, seen as an operator's script would: the real program in
// a folder of its own, its exit status, its one line on standard error, and
// what it did to the database.
class TestStartupFailures : public QObject {
    Q_OBJECT

private slots:
    // The first three columns say what each file starts as: a picture, garbage or not there. The
    // last column also pins the order of start-up: a bad icon must stop the program before it
    // makes its database, a bad background only after. In the last row the database file exists
    // because the test put it there.
    void failure_names_the_file_and_exits_non_zero_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("named_file");
        QTest::addColumn<bool>("database_afterwards");
        QTest::newRow("icon missing") << "" << "picture" << "" << "Logo1.ico" << false;
        QTest::newRow("icon unreadable") << "garbage" << "picture" << "" << "Logo1.ico" << false;
        QTest::newRow("background missing") << "picture" << "" << "" << "fullF1.jpg" << true;
        QTest::newRow("background unreadable")
            << "picture" << "garbage" << "" << "fullF1.jpg" << true;
        QTest::newRow("database not a database")
            << "picture" << "picture" << "garbage" << "Mydatabase2.db" << true;
    }

    void failure_names_the_file_and_exits_non_zero()
    {
        QFETCH(QString, icon);
        QFETCH(QString, background);
        QFETCH(QString, database);
        QFETCH(QString, named_file);
        QFETCH(bool, database_afterwards);
        WorkingFolder folder;
        const QByteArray garbage("this is not what its name says\n");
        // A kind other than these two writes nothing, which is how a row leaves its file out.
        const auto place = [&](const QString& kind, const QString& name) {
            if (kind == "picture") {
                folder.add_picture(name);
            } else if (kind == "garbage") {
                folder.write_file(name, garbage);
            }
        };
        place(icon, "Logo1.ico");
        place(background, "fullF1.jpg");
        place(database, "Mydatabase2.db");

        QProcess program;
        program.setWorkingDirectory(folder.path());
        program.start(QString::fromLocal8Bit(qgetenv("KELVARO_BIN")) + "/Kelvaro_EN", {});
        // A program that came up instead of failing would run on; the wait then gives up after 15
        // seconds and fails the test.
        QVERIFY(program.waitForFinished(15000));

        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        // Qt may add warnings of its own about the machine; ours is one line.
        const QStringList lines = QString::fromUtf8(program.readAllStandardError())
                                      .split('\n', Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("^Kelvaro"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(named_file), qPrintable(lines[0]));
        QCOMPARE(QFile::exists(folder.file("Mydatabase2.db")), database_afterwards);
        // The refused file must keep its bytes: a start that made a fresh database over it would
        // pass the existence check above and fail here.
        if (database == "garbage") {
            QFile kept(folder.file("Mydatabase2.db"));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), garbage);
        }
    }

    // The site view without a usable desk login: one line naming what to
    // set, status 2, and nothing of a gate's console made (no database, no
    // pictures needed, no port).
    void site_view_without_a_desk_login_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("line");
        const QString needs_en = "Kelvaro: the site view needs [site] desk= in kelvaro.ini: "
                                 "the desk login's libpq connection string";
        QTest::newRow("no kelvaro.ini") << "Kelvaro_EN" << QByteArray() << needs_en;
        // Neither database= nor console= stands in for desk=, so a gate's section gives the same
        // line as no file at all.
        QTest::newRow("a gate's [site]")
            << "Kelvaro_EN" << QByteArray("[site]\ndatabase=host=/tmp dbname=site\nconsole=gate-1\n") << needs_en;
        QTest::newRow("Spanish edition") << "Kelvaro_SP" << QByteArray("[site]\nhistory=dbname=site\n")
                                         << "Kelvaro: la vista del sitio necesita [site] desk= en kelvaro.ini: "
                                            "la cadena de conexión libpq del usuario del puesto de seguridad";
        // The line is compared whole further down, so the password in the setting must not be
        // echoed in it.
        QTest::newRow("a password in desk=")
            << "Kelvaro_EN" << QByteArray("[site]\ndesk=dbname=site user=desk password=hunter2\n")
            << "Kelvaro: site: kelvaro.ini: [site] desk= holds a password; put it in ~/.pgpass, a service file or "
               "PGPASSWORD instead";
        QTest::newRow("desk= not a connection string")
            << "Kelvaro_EN" << QByteArray("[site]\ndesk=dbname\n")
            << "Kelvaro: site: kelvaro.ini: [site] desk= is not a valid libpq connection string";
    }

    void site_view_without_a_desk_login()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, ini);
        QFETCH(QString, line);
        WorkingFolder folder;
        // Null, not merely empty, means no kelvaro.ini: an empty but non-null array would still
        // write a file.
        if (!ini.isNull()) {
            folder.write_file("kelvaro.ini", ini);
        }
        QProcess view;
        view.setWorkingDirectory(folder.path());
        view.start(QString::fromLocal8Bit(qgetenv("KELVARO_BIN")) + "/" + program, {"--site-view"});
        QVERIFY(view.waitForFinished(15000));
        QCOMPARE(view.exitStatus(), QProcess::NormalExit);
        QCOMPARE(view.exitCode(), 2);
        const QStringList lines = QString::fromUtf8(view.readAllStandardError())
                                      .split('\n', Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("^Kelvaro"));
        // Comparing the lists catches a second line of the program's own as well as a change of
        // wording.
        QCOMPARE(lines, QStringList{line});
        QVERIFY(!QFile::exists(folder.file("Mydatabase2.db")));
    }
};

QTEST_GUILESS_MAIN(TestStartupFailures)
#include "test_startup_failures.moc"
