// The audit trail: every action a supervisor or an operator takes leaves
// one row naming when, the console, the action and a detail, and no row
// holds a name, contact, employee id, temperature, PIN or password.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <functional>

#include "app/console.h"
#include "app/retention.h"
#include "editions/qt_text.h"
#include "gui/scanner/device_config_dialog.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "gui/console/readings_table.h"
#include "gui/console/record_edit_dialog.h"
#include "gui/scanner/wifi_config_dialog.h"
#include "history_steps.h"
#include "message_boxes.h"
#include "readings/store.h"
#include "supervisor/pin_hash.h"
#include "supervisor_steps.h"
#include "working_folder.h"

namespace {

const std::string the_pin = "7305";
const std::string day = "15-12-2026";
const ReadingRecord personal{"E-7731", "Ana Perez", "555-0199", "38.9°C", "HIGH", "08:15:00", day, "#ff0000"};
// What no audit row may hold.
const QStringList never = {"E-7731", "Ana", "Perez", "555-0199", "38.9", "7305", "hunter22", "url-secret", "GUEST"};
constexpr int check_ms = 15000;

struct AuditRow {
    QString at;
    QString console;
    QString action;
    QString detail;
};

std::vector<AuditRow> audit_rows()
{
    std::vector<AuditRow> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(database_file_name, &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT at, console, action, detail FROM audit_trail ORDER BY seq", -1, &query, nullptr);
    while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
        const auto text = [query](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, column)));
        };
        rows.push_back({text(0), text(1), text(2), text(3)});
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

QStringList actions_and_details()
{
    QStringList list;
    for (const AuditRow& row : audit_rows()) {
        list << row.action + (row.detail.isEmpty() ? QString() : ": " + row.detail);
    }
    return list;
}

QWidget* modal_pin_dialog()
{
    QWidget* dialog = QApplication::activeModalWidget();
    return dialog != nullptr && dialog->objectName() == "pin_dialog" ? dialog : nullptr;
}

// The PIN to the dialog that is up, and its answer waited for.
void answer_pin(const std::string& pin)
{
    // The right PIN closes the dialog, which then deletes itself.
    const QPointer<QWidget> dialog = modal_pin_dialog();
    QVERIFY(dialog);
    give_pin(dialog, pin);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible() || dialog->findChild<QPushButton*>("pin_ok")->isEnabled(),
                             check_ms);
}

HistoryWindow* open_history(Console& console)
{
    menu_entry(console, "Export")->trigger();
    if (modal_pin_dialog() != nullptr) {
        answer_pin(the_pin);
    }
    HistoryWindow* window = nullptr;
    if (!QTest::qWaitFor([&] { return (window = console.window().findChild<HistoryWindow*>()) != nullptr; },
                         check_ms)) {
        return nullptr;
    }
    window->findChild<QDateEdit*>("cal")->setDate(QDate::fromString(QString::fromStdString(day), "dd-MM-yyyy"));
    return window;
}

void run_export(Console& console, const QString& button_text)
{
    BoxAnswerer answerer;
    QPointer<HistoryWindow> window = open_history(console);
    button(window, button_text)->click();
    QVERIFY(export_ended(window));
}

using Step = std::function<void(Console&)>;

// A working folder with a store and its audit trail, and what the scanner's
// dialogs are opened with.
struct DialogRig {
    DialogRig()
    {
        database_creation();
        audit_table_creation(database_file_name);
        state.audit.begin(database_file_name, "gate-1");
    }
    WorkingFolder folder;
    QWidget main_window;
    ProgramState state{english_texts()};
    DialogRefs refs;
    LinkSignals link_signals;
};

}  // namespace

Q_DECLARE_METATYPE(Step)

class TestAudit : public QObject {
    Q_OBJECT

    std::string hash_;

private slots:
    void initTestCase() { hash_ = stored_pin_hash; }

    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
    }

    void each_action_leaves_its_row_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("unlocked, History opened")
            << Step([](Console& console) { open_history(console); })
            << QStringList{"unlocked", "History opened"};
        QTest::newRow("wrong PIN") << Step([](Console& console) {
            menu_entry(console, "COM")->trigger();
            answer_pin("0000");
            answer_pin("1111");
        }) << QStringList{"wrong PIN: 1 in a row", "wrong PIN: 2 in a row"};
        QTest::newRow("locked by Lock") << Step([](Console& console) {
            open_history(console);
            menu_entry(console, "Lock")->trigger();
        }) << QStringList{"unlocked", "History opened", "locked: Lock"};
        QTest::newRow("locked by a wrong current PIN") << Step([](Console& console) {
            open_history(console);
            menu_entry(console, "Supervisor PIN")->trigger();
            auto* change = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(change && change->objectName() == "pin_change_dialog");
            change->findChild<QLineEdit*>("current_pin")->setText("wrong-PIN-0000");
            change->findChild<QLineEdit*>("new_pin")->setText("second-PIN-9090");
            change->findChild<QLineEdit*>("new_pin_again")->setText("second-PIN-9090");
            QTest::mouseClick(change->findChild<QPushButton*>("pin_ok"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(change->findChild<QLabel*>("pin_status")->text(), QString("Wrong PIN"), 15000);
        }) << QStringList{"unlocked", "History opened", "wrong PIN: 1 in a row", "locked: wrong PIN"};
        QTest::newRow("PIN changed") << Step([](Console& console) {
            QVERIFY(console.supervisor().set_pin_hash(hash_pin("9999")));
        }) << QStringList{"PIN changed"};
        QTest::newRow("day searched") << Step([](Console& console) {
            button(open_history(console), "Search")->click();
        }) << QStringList{"unlocked", "History opened", "day searched: 15-12-2026"};
        QTest::newRow("day exported") << Step([](Console& console) { run_export(console, "Export"); })
                                      << QStringList{"unlocked", "History opened",
                                                     "day exported: date 15-12-2026, 1 rows, file data_log/15_12_2026.xlsx"};
        QTest::newRow("Export All") << Step([](Console& console) { run_export(console, "Export All"); })
                                    << QStringList{"unlocked", "History opened",
                                                   "Export All: 1 rows, file data_log/15_12_2026.xlsx"};
        QTest::newRow("reading edited") << Step([](Console& console) {
            ReadingsTable& table = console.view().table();
            table.setCurrentItem(table.topLevelItem(0));
            QWidget* dialog = open_record_edit_dialog(&console.window(), table, english_texts(),
                                                      console.state().unstored,
                                                      [&console](const std::string& id, const std::string& date,
                                                                 const std::string& time) {
                                                          console.state().audit.record_edit({id, date, time});
                                                      });
            dialog->findChild<QLineEdit*>("name_entry")->setText("Ana Perez");
            button(dialog, "Update")->click();
        }) << QStringList{"reading edited: <identity>"};
        QTest::newRow("exit") << Step([](Console& console) {
            menu_entry(console, "Exit")->trigger();
            QTRY_VERIFY(modal_pin_dialog());
            answer_pin(the_pin);
            QTRY_VERIFY(!console.window().isVisible());
        }) << QStringList{"unlocked", "exit"};
    }

    void each_action_leaves_its_row()
    {
        QFETCH(Step, step);
        QFETCH(QStringList, expected);
        WorkingFolder folder;
        folder.add_pictures();
        folder.write_file("kelvaro.ini", QByteArray("[roles]\nsupervisor_pin=") + hash_.c_str() + "\n");
        database_creation();
        insertion(personal);
        Console console(english_texts(), 1366);
        console.window().show();
        if (QTest::currentDataTag() == QByteArray("reading edited")) {
            // Today's table is loaded at start-up; the reading of that day is put there for the edit.
            console.view().table().load_rows(identified_rows_of_day(day));
            const std::string id = reading_ids_of({"", day, personal.time}, database_file_name).at(0);
            expected.replaceInStrings("<identity>", QString::fromStdString(id));
        }

        step(console);

        QCOMPARE(actions_and_details(), expected);
        const QRegularExpression moment(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d[+-]\d\d:\d\d$)");
        for (const AuditRow& row : audit_rows()) {
            QVERIFY2(moment.match(row.at).hasMatch(), qPrintable(row.at));
            QVERIFY(!row.console.isEmpty());
            for (const QString& word : never) {
                QVERIFY2(!(row.console + row.action + row.detail).contains(word), qPrintable(word));
            }
        }
    }

    // The scanner's settings and Wi-Fi: rows say what changed, never the password.
    void dialogs_leave_their_rows()
    {
        DialogRig rig;
        ProgramState& state = rig.state;
        DialogRefs& refs = rig.refs;
        QWidget* device = open_device_configuration(&rig.main_window, state, refs, rig.link_signals);
        state.settings.update([](DeviceSettingsValues& settings) {
            settings.unit = celsius_code;
            settings.mode = body_code;
        });
        refs.e1->setText("38.2");
        button(device, "Write Configuration")->click();
        refs.e1->setText("37.5");
        button(device, "Write Configuration")->click();

        QWidget* wifi = open_wifi_configuration(&rig.main_window, state, refs, rig.link_signals);
        refs.ssid->setText("GateNet");
        refs.pw->setText("hunter22");
        button(wifi, "Set WiFi")->click();
        refs.url->setText("http://gate:url-secret@example.org/post");
        button(wifi, "Set URL")->click();

        QCOMPARE(actions_and_details(),
                 (QStringList{"device setting written: unit: ? -> Celsius",
                              "device setting written: mode: ? -> body",
                              "device setting written: alarm: ? -> 38.2",
                              "device setting written: alarm: 38.2 -> 37.5", "Wi-Fi network set: GateNet",
                              "URL set: http://example.org"}));
        for (const AuditRow& row : audit_rows()) {
            QCOMPARE(row.console, QStringLiteral("gate-1"));
            for (const QString& word : never) {
                QVERIFY2(!row.detail.contains(word), qPrintable(word));
            }
        }
    }

    // The address as the scanner gets it, its row as the trail keeps it:
    // which server, never a login, a path or a query that may carry a token.
    void url_row_keeps_scheme_host_and_port_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("login, path and token, no scheme")
            << "admin:secret@10.0.0.5:8080/api?token=abc" << "10.0.0.5:8080";
        QTest::newRow("scheme, login, path") << "https://gate:secret@example.org/post" << "https://example.org";
        QTest::newRow("scheme, port, query and fragment")
            << "http://example.org:8443/in?key=abc#secret" << "http://example.org:8443";
        QTest::newRow("bare host") << "10.0.0.5" << "10.0.0.5";
        QTest::newRow("IPv6 host and port") << "http://[fe80::1]:81/x" << "http://[fe80::1]:81";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("no host to be found") << "http://:secret@/" << "";
    }

    void url_row_keeps_scheme_host_and_port()
    {
        QFETCH(QString, typed);
        QFETCH(QString, recorded);
        DialogRig rig;
        QWidget* wifi = open_wifi_configuration(&rig.main_window, rig.state, rig.refs, rig.link_signals);
        rig.refs.url->setText(typed);
        // Blanks only are warned of, and still sent.
        const BoxAnswerer answerer;
        button(wifi, "Set URL")->click();

        const std::vector<AuditRow> rows = audit_rows();
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].action, QStringLiteral("URL set"));
        QCOMPARE(rows[0].detail, recorded);
    }

    // Readings leave by keep_days; the audit trail stays.
    void retention_keeps_the_audit_trail()
    {
        WorkingFolder folder;
        database_creation();
        insertion(personal);
        audit_table_creation(database_file_name);
        AuditTrail audit;
        audit.begin(database_file_name, "gate-1");
        audit.record(audit_action::history_opened);
        std::ostringstream log;
        retention_pass(1, [] { return false; }, log);
        QCOMPARE(row_count(), 0LL);
        QCOMPARE(actions_and_details(), QStringList{"History opened"});
    }
};

QTEST_MAIN(TestAudit)
#include "test_audit.moc"
