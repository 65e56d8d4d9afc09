// The site as the operator sees it: the S indicator and the History window's
// whole-site mode, against a real PostgreSQL server this test starts.
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/console.h"
#include "gui/history_window.h"
#include "message_boxes.h"
#include "pg_server.h"
#include "readings/store.h"
#include "workbook_reader.h"
#include "working_folder.h"

namespace {

const QString day = QStringLiteral("05-03-2026");
constexpr int wait_ms = 30000;

ReadingRecord reading(const std::string& name, const std::string& time)
{
    return {"GUEST", name, "CONTACT", "36.5°C", "NORMAL", time, day.toStdString(), "#58ff42"};
}

void write_ini(const WorkingFolder& folder, const std::string& database)
{
    folder.write_file("kelvaro.ini",
                      QByteArray::fromStdString("[site]\ndatabase=" + database + "\nconsole=gate-1\n"));
}

QPushButton* button(QWidget* window, const QString& text)
{
    for (auto* candidate : window->findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

QStringList headings(QTreeWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        texts << table->headerItem()->text(column);
    }
    return texts;
}

QStringList listed(QTreeWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            cells << table->topLevelItem(row)->text(column);
        }
        rows << cells.join('|');
    }
    return rows;
}

}  // namespace

class TestSiteGui : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PgServer> server_;
    std::string site_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<PgServer>();
        server_->create_database("site");
        site_ = server_->connection_string("site", "postgres");
    }

    void indicator_follows_the_server()
    {
        WorkingFolder folder;
        folder.add_pictures();
        write_ini(folder, site_);
        Console console(english_texts(), 1366);
        auto* indicator = console.view().findChild<QLabel*>("site_show");
        QVERIFY(indicator != nullptr);
        QCOMPARE(indicator->text(), "S");
        QVERIFY(indicator->isVisible() || !console.window().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: yellow;", wait_ms);
        QCOMPARE(indicator->toolTip(), "0");

        server_->stop();
        insertion(reading("while down", "08:00:00"));
        insertion(reading("while down", "08:00:01"));
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: red;", wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(indicator->toolTip(), "server unreachable, 2 waiting", wait_ms);

        server_->start();
        QTRY_COMPARE_WITH_TIMEOUT(indicator->styleSheet(), "background-color: yellow;", wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(indicator->toolTip(), "0", wait_ms);
    }

    void without_a_site_nothing_shows()
    {
        WorkingFolder folder;
        folder.add_pictures();
        Console console(english_texts(), 1366);
        QVERIFY(console.site() == nullptr);
        QVERIFY(console.view().findChild<QLabel*>("site_show") == nullptr);
        HistoryWindow* window = history(&console.window(), english_texts());
        QVERIFY(window->findChild<QCheckBox*>("whole_site") == nullptr);
        QCOMPARE(window->findChild<QTreeWidget*>("treev")->columnCount(), 7);
        window->close();
    }

    void whole_site_search_and_export()
    {
        server_->query("site", "DELETE FROM readings");
        server_->query("site", "SELECT kelvaro_month_partition(now())");
        const std::string insert =
            "INSERT INTO readings(reading_id, console, taken_at, employee_id, name, contact, temp, "
            "status, time, date, color) VALUES (gen_random_uuid(), $1, now() + $2 * interval '1 s', "
            "'GUEST', $3, 'CONTACT', '36.5°C', 'NORMAL', $4, $5, '#58ff42')";
        server_->query("site", insert, {"gate-2", "1", "second", "09:00:00", day.toStdString()});
        server_->query("site", insert, {"gate-1", "1", "first", "08:00:00", day.toStdString()});
        server_->query("site", insert, {"gate-1", "2", "other day", "08:30:00", "06-03-2026"});

        WorkingFolder folder;
        database_creation();
        insertion(reading("local only", "07:00:00"));
        QWidget main;
        const SiteConfig site{site_, "gate-1"};
        HistoryWindow* window = history(&main, english_texts(), &site);
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        auto* table = window->findChild<QTreeWidget*>("treev");
        auto* whole_site = window->findChild<QCheckBox*>("whole_site");
        QVERIFY(whole_site != nullptr);
        QCOMPARE(whole_site->text(), "Whole site");

        whole_site->setChecked(true);
        QCOMPARE(headings(table), QStringList({"Console", "Employee_ID", "Name", "Contact",
                                               "Temperature", "Status", "Time", "Date"}));
        button(window, "Search")->click();
        const QStringList site_rows{"gate-1|GUEST|first|CONTACT|36.5°C|NORMAL|08:00:00|" + day,
                                    "gate-2|GUEST|second|CONTACT|36.5°C|NORMAL|09:00:00|" + day};
        QTRY_COMPARE_WITH_TIMEOUT(listed(table), site_rows, wait_ms);

        // Unticked, the window is as ever: the console's own rows.
        whole_site->setChecked(false);
        QCOMPARE(table->columnCount(), 7);
        button(window, "Search")->click();
        QCOMPARE(listed(table), QStringList{"GUEST|local only|CONTACT|36.5°C|NORMAL|07:00:00|" + day});

        whole_site->setChecked(true);
        QPointer<HistoryWindow> open(window);
        BoxAnswerer boxes;
        button(window, "Export")->click();
        QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), wait_ms);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QVERIFY(!QFile::exists(folder.file("data_log/05_03_2026.xlsx")));
        const ReadWorkbook book = read_workbook(folder.file("data_log/site_05_03_2026.xlsx"));
        QCOMPARE(book.error, QString());
        QCOMPARE(book.values.size(), 3);
        QStringList header{"Console"};
        for (std::string_view heading : english_texts().export_header) {
            header << QString::fromUtf8(heading.data(), static_cast<qsizetype>(heading.size()));
        }
        QCOMPARE(book.values[0], header);
        QCOMPARE(book.values[1].join('|'), site_rows[0]);
        QCOMPARE(book.values[2].join('|'), site_rows[1]);
    }

    void unreachable_site_leaves_the_window_as_it_was()
    {
        WorkingFolder folder;
        database_creation();
        insertion(reading("local only", "07:00:00"));
        QWidget main;
        const SiteConfig site{"host=/nonexistent/folder dbname=site", "gate-1"};
        HistoryWindow* window = history(&main, english_texts(), &site);
        window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(day, "dd-MM-yyyy"));
        auto* table = window->findChild<QTreeWidget*>("treev");
        window->findChild<QCheckBox*>("whole_site")->setChecked(true);
        button(window, "Search")->click();
        QPointer<HistoryWindow> open(window);
        button(window, "Export")->click();
        QTest::qWait(1000);
        QVERIFY(!open.isNull());
        QCOMPARE(table->topLevelItemCount(), 0);
        QVERIFY(!QFile::exists(folder.file("data_log")));
        window->close();
    }
};

QTEST_MAIN(TestSiteGui)
#include "test_site_gui.moc"
