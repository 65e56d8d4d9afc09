// The PIN's hash, the lock handed the time, the [roles] settings of the
// user's and the machine-wide kelvaro.ini, and the count of wrong PINs kept
// across restarts.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <sstream>

#include <sodium.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "supervisor/pin_hash.h"
#include "supervisor/pin_lock.h"
#include "supervisor/supervisor_settings.h"
#include "supervisor/wrong_pins_file.h"

namespace {

using namespace std::chrono_literals;

// PIN 2468, made by Debian's argon2 command: echo -n 2468 | argon2 kelvaro-salt-16b -id -t 3 -m 12 -p 1 -e
const std::string other_tool_hash =
    "$argon2id$v=19$m=4096,t=3,p=1$a2VsdmFyby1zYWx0LTE2Yg$06AymUrL7y9JO1ncVql4LRPHYvN/oG7ZyYwI7CZTKkA";

// PIN 2468013, hashed at libsodium's interactive costs as the console did
// before its hashes grew stronger.
const std::string interactive_hash =
    "$argon2id$v=19$m=65536,t=2,p=1$nal0zqjwy5cD4+bK4/CuXQ$mU0UFl4ki8sSoUJ+6utitT+UED2LLflcg11eKx8sMvk";

std::string hash_from_program(const QByteArray& input)
{
    QProcess program;
    program.start(qEnvironmentVariable("KELVARO_BIN") + "/Kelvaro_EN", {"--hash-pin"});
    program.write(input);
    program.closeWriteChannel();
    if (!program.waitForFinished(30000) || program.exitCode() != 0) {
        return "<failed: " + program.readAllStandardError().toStdString() + ">";
    }
    return program.readAllStandardOutput().trimmed().toStdString();
}

std::string cut(const std::string& text, std::size_t characters)
{
    return text.substr(0, text.size() - characters);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string edited(std::string text, std::size_t at, char to)
{
    text[at] = to;
    return text;
}

PinLock::Time at(std::chrono::seconds offset)
{
    return PinLock::Time(std::chrono::hours(490000)) + offset;
}

}  // namespace

class TestPin : public QObject {
    Q_OBJECT

private slots:
    void hash_checks_data()
    {
        QTest::addColumn<std::string>("hash");
        QTest::addColumn<std::string>("pin");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("matches");
        const std::string own = hash_pin("730591");
        QTest::newRow("own hash, right PIN") << own << std::string("730591") << true << true;
        QTest::newRow("own hash, wrong PIN") << own << std::string("730592") << true << false;
        QTest::newRow("own hash, PIN with more after it") << own << std::string("7305910") << true << false;
        QTest::newRow("stored at interactive costs") << interactive_hash << std::string("2468013") << true << true;
        QTest::newRow("stored at interactive costs, wrong PIN")
            << interactive_hash << std::string("2468014") << true << false;
        QTest::newRow("another tool's hash") << other_tool_hash << std::string("2468") << true << true;
        QTest::newRow("another tool's hash, wrong PIN") << other_tool_hash << std::string("2469") << true << false;
        QTest::newRow("argon2i, not argon2id")
            << std::string("$argon2i$v=19$m=4096,t=3,p=1$a2VsdmFyby1zYWx0LTE2Yg$"
                           "gmlHcD7r6y3FAE8hrocAUZ3gN0kdRjaqEGEuOAvbFx8")
            << std::string("2468") << false << false;
        QTest::newRow("cut short") << other_tool_hash.substr(0, 40) << std::string("2468") << false << false;
        // Cut where what is left still decodes as a shorter hash.
        QTest::newRow("hash part cut by 3") << cut(other_tool_hash, 3) << std::string("2468") << false << false;
        QTest::newRow("hash part cut by 7") << cut(other_tool_hash, 7) << std::string("2468") << false << false;
        QTest::newRow("own hash cut by 5") << cut(own, 5) << std::string("730591") << false << false;
        QTest::newRow("salt damaged") << edited(other_tool_hash, 31, '!') << std::string("2468") << false << false;
        QTest::newRow("no parameters")
            << std::string("$argon2id$v=19$a2VsdmFyby1zYWx0LTE2Yg$06AymUrL7y9JO1ncVql4LRPHYvN/oG7ZyYwI7CZTKkA")
            << std::string("2468") << false << false;
        QTest::newRow("the PIN itself") << std::string("2468") << std::string("2468") << false << false;
        QTest::newRow("empty") << std::string() << std::string() << false << false;
    }

    void hash_checks()
    {
        QFETCH(std::string, hash);
        QFETCH(std::string, pin);
        QFETCH(bool, usable);
        QFETCH(bool, matches);
        QCOMPARE(is_pin_hash(hash), usable);
        QCOMPARE(pin_matches(hash, pin), matches);
    }

    // New hashes at moderate costs or more: the memory cost is in the text.
    void new_hashes_are_moderate_or_stronger()
    {
        const QString hash = QString::fromStdString(hash_pin("730591"));
        const QRegularExpressionMatch costs = QRegularExpression(R"(\$m=(\d+),t=(\d+),)").match(hash);
        QVERIFY2(costs.hasMatch(), qPrintable(hash));
        QVERIFY(costs.captured(1).toULongLong() * 1024 >= crypto_pwhash_MEMLIMIT_MODERATE);
        QVERIFY(costs.captured(2).toULongLong() >= crypto_pwhash_OPSLIMIT_MODERATE);
    }

    // --hash-pin reads the first line as cmd, Notepad or a pipe leave it.
    // Each row hashes twice at moderate costs: few rows, the refusals below
    // (which hash nothing) show the rest of the trimming.
    void hash_pin_takes_the_pin_as_typed_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<std::string>("pin");
        QTest::newRow("CRLF") << QByteArray("918273\r\n") << std::string("918273");
        QTest::newRow("cmd echo, blank before the end") << QByteArray("918273 \r\n") << std::string("918273");
        QTest::newRow("Notepad's BOM") << QByteArray("\xEF\xBB\xBF" "918273\r\n") << std::string("918273");
    }

    void hash_pin_takes_the_pin_as_typed()
    {
        QFETCH(QByteArray, input);
        QFETCH(std::string, pin);
        const std::string hash = hash_from_program(input);
        QVERIFY2(pin_matches(hash, pin), hash.c_str());
    }

    void hash_pin_refuses_short_pins_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("5 digits") << QByteArray("12345\n");
        QTest::newRow("5 digits and blanks") << QByteArray("12345   \r\n");
        QTest::newRow("BOM and 5 digits") << QByteArray("\xEF\xBB\xBF" "12345\n");
        QTest::newRow("empty") << QByteArray("\n");
    }

    void hash_pin_refuses_short_pins()
    {
        QFETCH(QByteArray, input);
        QVERIFY(!pin_long_enough("12345"));
        QVERIFY(pin_long_enough("123456"));
        QCOMPARE(hash_from_program(input).substr(0, 9), std::string("<failed: "));
    }

    void lock_opens_for_its_time_and_refuses_after_five_wrong()
    {
        PinLock lock(5min, {});
        QVERIFY(!lock.unlocked());
        lock.right_pin(at(0s));
        QVERIFY(!lock.time_passed(at(299s)));
        QVERIFY(lock.unlocked());
        QCOMPARE(lock.unlock_left(at(299s)), std::optional(std::chrono::milliseconds(1s)));
        QVERIFY(lock.time_passed(at(300s)));
        QVERIFY(!lock.unlocked());
        QVERIFY(!lock.time_passed(at(301s)));

        for (int wrong = 1; wrong < PinLock::wrong_pins_allowed; ++wrong) {
            QVERIFY(!lock.wrong_pin(at(500s)));
        }
        QCOMPARE(lock.refusal_left(at(500s)), 0s);
        QVERIFY(!lock.wrong_pin(at(500s)));
        QCOMPARE(lock.refusal_left(at(500s)), 60s);
        QCOMPARE(lock.refusal_left(at(559s)), 1s);
        QCOMPARE(lock.refusal_left(at(560s)), 0s);
        // Each wrong PIN after the fifth earns another minute.
        QVERIFY(!lock.wrong_pin(at(600s)));
        QCOMPARE(lock.refusal_left(at(600s)), 60s);
        lock.right_pin(at(700s));
        QCOMPARE(lock.wrong_pins(), WrongPins{});
        QVERIFY(lock.unlocked());
    }

    // Every way out of unlocked says it closed the entries, once; the same
    // ways while locked say nothing.
    void each_way_into_locked_says_so_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Lock") << 0;
        QTest::newRow("wrong PIN") << 1;
        QTest::newRow("time up") << 2;
    }

    void each_way_into_locked_says_so()
    {
        QFETCH(int, way);
        PinLock lock(5min, {});
        const auto step = [&lock, way](PinLock::Time now) {
            switch (way) {
            case 0:
                return lock.lock();
            case 1:
                return lock.wrong_pin(now);
            default:
                return lock.time_passed(now);
            }
        };
        lock.right_pin(at(0s));
        QVERIFY(step(at(400s)));
        QVERIFY(!lock.unlocked());
        QVERIFY(!step(at(401s)));
    }

    // A clock set back stretches neither the unlock nor the refusal.
    void clock_set_back_stretches_no_wait()
    {
        PinLock lock(5min, {});
        lock.right_pin(at(0s));
        QVERIFY(!lock.time_passed(at(-24h)));
        QCOMPARE(lock.unlock_left(at(-24h)), std::optional(std::chrono::milliseconds(5min)));
        QVERIFY(lock.time_passed(at(-24h + 5min)));

        PinLock refused(5min, WrongPins{5, at(60s)});
        QCOMPARE(refused.refusal_left(at(-1h)), 60s);
    }

    // A hash pasted by hand without quotes holds commas, which an INI file
    // reads as a list. A changed hash replaces its own line only: comments,
    // order and a hand-written Windows path stay as the administrator wrote
    // them.
    void changed_hash_leaves_the_rest_of_the_file_as_written()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("kelvaro.ini");
        const QByteArray before = "; the kiosk at the north door\r\n[identity]\r\npeople=C:\\Kelvaro\\people.csv\r\n"
                                  "\r\n[roles]\r\n; set by IT\r\nsupervisor_pin=" + QByteArray::fromStdString(other_tool_hash)
                                  + "\r\nunlock_minutes=2\r\n\r\n[link]\r\nport=COM3\r\n";
        write(file, before);
        std::ostringstream log;
        SupervisorSettings settings = read_supervisor_settings(file.toStdString(), log);
        QCOMPARE(settings.pin_hash, other_tool_hash);
        QVERIFY(settings.damaged.empty());
        QCOMPARE(settings.unlock_for, std::chrono::milliseconds(2min));

        const std::string fresh = hash_pin("555123");
        QVERIFY(keep_pin_hash(settings.pin_file, fresh));
        QByteArray expected = before;
        expected.replace(QByteArray::fromStdString(other_tool_hash), QByteArray::fromStdString(fresh));
        QCOMPARE(contents(file), expected);
        settings = read_supervisor_settings(file.toStdString(), log);
        QCOMPARE(settings.pin_hash, fresh);
        QVERIFY(log.str().empty());
    }

    // Its own file, not kelvaro.ini; gone once the right PIN came.
    void wrong_pins_kept_across_restarts()
    {
        QTemporaryDir folder;
        const std::filesystem::path file = folder.filePath(wrong_pins_file_name).toStdString();
        const PinLock::Time now(std::chrono::seconds(1900000000));
        QCOMPARE(read_wrong_pins(file, now), WrongPins{});
        const WrongPins wrong{6, now + 30s};
        QVERIFY(keep_wrong_pins(file, wrong));
        QCOMPARE(read_wrong_pins(file, now), wrong);
#ifndef _WIN32
        QCOMPARE(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
        QVERIFY(keep_wrong_pins(file, {}));
        QVERIFY(!std::filesystem::exists(file));
    }

    // Read back from a clock set back a day, the refusal lasts a minute.
    void refusal_read_back_is_capped()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(wrong_pins_file_name);
        write(file, "wrong_pins=7\r\nrefused_until=1900000000\r\n");
        const PinLock::Time day_before(std::chrono::seconds(1900000000) - 24h);
        const WrongPins read = read_wrong_pins(file.toStdString(), day_before);
        QCOMPARE(read.in_a_row, 7);
        QCOMPARE(read.refused_until, std::optional(day_before + PinLock::refusal));
        QCOMPARE(PinLock(5min, read).refusal_left(day_before), 60s);
    }

    // The machine-wide file, where it sets a PIN, is the only [roles] read:
    // taking supervisor_pin= out of the user's own file opens nothing.
    void machine_wide_file_wins_where_it_sets_a_pin_data()
    {
        QTest::addColumn<QByteArray>("machine");  // "-": no such file
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("holder");      // "machine", "user" or "" for no PIN
        QTest::addColumn<bool>("damaged");
        const QByteArray machine_pin = "[roles]\nsupervisor_pin=" + QByteArray::fromStdString(other_tool_hash) + "\n";
        const QByteArray user_pin = "[roles]\nsupervisor_pin=" + QByteArray::fromStdString(interactive_hash) + "\n";
        QTest::newRow("no machine file, user PIN") << QByteArray("-") << user_pin << "user" << false;
        QTest::newRow("no machine file, no PIN") << QByteArray("-") << QByteArray() << "" << false;
        QTest::newRow("machine PIN, user's taken out") << machine_pin << QByteArray() << "machine" << false;
        QTest::newRow("machine PIN, user PIN ignored") << machine_pin << user_pin << "machine" << false;
        QTest::newRow("machine file without PIN") << QByteArray("[site]\n") << user_pin << "user" << false;
        QTest::newRow("machine PIN damaged, user PIN ignored")
            << QByteArray("[roles]\nsupervisor_pin=$argon2id$v=19$m=4096\n") << user_pin << "machine" << true;
    }

    void machine_wide_file_wins_where_it_sets_a_pin()
    {
        QFETCH(QByteArray, machine);
        QFETCH(QByteArray, user);
        QFETCH(QString, holder);
        QFETCH(bool, damaged);
        QTemporaryDir folder;
        const QString user_file = folder.filePath("kelvaro.ini");
        const QString machine_file = folder.filePath("machine.ini");
        write(user_file, user + "[roles]\nunlock_minutes=3\n");
        if (machine != "-") {
            write(machine_file, machine);
        }
        std::ostringstream log;
        const SupervisorSettings settings =
            read_supervisor_settings(user_file.toStdString(), log, machine_file.toStdString());
        if (!damaged) {
            QCOMPARE(settings.pin_hash, holder == "machine" ? other_tool_hash
                                        : holder == "user"  ? interactive_hash
                                                            : std::string());
        }
        QCOMPARE(!settings.damaged.empty(), damaged);
        QCOMPARE(settings.machine_wide, holder == "machine");
        QCOMPARE(settings.machine_file, std::filesystem::path(machine_file.toStdString()));
        if (holder == "machine") {
            QCOMPARE(settings.pin_file, std::filesystem::path(machine_file.toStdString()));
            // One line names the file holding the PIN; the user's minutes go with its [roles].
            QVERIFY2(log.str().find("the supervisor's PIN is the one in " + machine_file.toStdString())
                         != std::string::npos,
                     log.str().c_str());
            QCOMPARE(settings.unlock_for, std::chrono::milliseconds(5min));
        } else {
            QCOMPARE(settings.pin_file, std::filesystem::path(user_file.toStdString()));
            QCOMPARE(settings.unlock_for, std::chrono::milliseconds(3min));
        }
    }

#ifndef _WIN32
    // A machine-wide file the kiosk's user could change: its PIN still
    // guards (the user's own file would be weaker), with one line saying
    // how to mend it; one nobody here can read keeps everything locked.
    void machine_wide_file_out_of_reach()
    {
        QTemporaryDir folder;
        const QString machine_file = folder.filePath("machine.ini");
        write(machine_file, "[roles]\nsupervisor_pin=" + QByteArray::fromStdString(other_tool_hash) + "\n");
        // Writable by others, whoever runs the test, root included.
        QVERIFY(QFile::setPermissions(machine_file, QFile::Permissions(0x6666)));
        std::ostringstream log;
        SupervisorSettings settings =
            read_supervisor_settings(folder.filePath("kelvaro.ini").toStdString(), log, machine_file.toStdString());
        QCOMPARE(settings.pin_hash, other_tool_hash);
        QVERIFY2(log.str().find("can be changed by others than root") != std::string::npos, log.str().c_str());

        if (geteuid() != 0) {
            QFile::setPermissions(machine_file, QFile::Permissions());
            settings = read_supervisor_settings(folder.filePath("kelvaro.ini").toStdString(), log,
                                                machine_file.toStdString());
            QVERIFY(!settings.damaged.empty());
            QVERIFY(settings.machine_wide);
        }
    }
#endif

    void settings_data()
    {
        QTest::addColumn<QByteArray>("roles");
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("complaint");
        QTest::newRow("no section") << QByteArray() << false << false << 5 << false;
        QTest::newRow("empty PIN") << QByteArray("supervisor_pin=\n") << false << false << 5 << false;
        QTest::newRow("damaged PIN") << QByteArray("supervisor_pin=$argon2id$v=19$m=4096\n") << true << true << 5
                                     << false;
        QTest::newRow("minutes not a number") << QByteArray("unlock_minutes=soon\n") << false << false << 5 << true;
        QTest::newRow("minutes zero") << QByteArray("unlock_minutes=0\n") << false << false << 5 << true;
        QTest::newRow("minutes 15") << QByteArray("unlock_minutes= 15\n") << false << false << 15 << false;
        QTest::newRow("minutes a day") << QByteArray("unlock_minutes=1440\n") << false << false << 1440 << false;
        QTest::newRow("minutes past a day") << QByteArray("unlock_minutes=1441\n") << false << false << 5 << true;
        QTest::newRow("minutes past an int of ms")
            << QByteArray("unlock_minutes=35792\n") << false << false << 5 << true;
    }

    void settings()
    {
        QFETCH(QByteArray, roles);
        QFETCH(bool, guarded);
        QFETCH(bool, damaged);
        QFETCH(int, minutes);
        QFETCH(bool, complaint);
        QTemporaryDir folder;
        const QString file = folder.filePath("kelvaro.ini");
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(roles.isEmpty() ? QByteArray() : "[roles]\n" + roles);
        ini.close();
        std::ostringstream log;
        const SupervisorSettings settings = read_supervisor_settings(file.toStdString(), log);
        QCOMPARE(!settings.pin_hash.empty(), guarded);
        QCOMPARE(!settings.damaged.empty(), damaged);
        QCOMPARE(settings.unlock_for, std::chrono::milliseconds(std::chrono::minutes(minutes)));
        QCOMPARE(!log.str().empty(), complaint);
        // The complaint names the file and key, never the hash.
        QVERIFY(settings.damaged.find("$argon2") == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(TestPin)
#include "test_pin.moc"
