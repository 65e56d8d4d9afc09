// The PIN's hash, the lock handed the time, and the [roles] settings as
// kelvaro.ini keeps them across restarts.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

#include "supervisor/pin_hash.h"
#include "supervisor/pin_lock.h"
#include "supervisor/supervisor_settings.h"

namespace {

using namespace std::chrono_literals;

// PIN 2468, made by Debian's argon2 command: echo -n 2468 | argon2 kelvaro-salt-16b -id -t 3 -m 12 -p 1 -e
const std::string other_tool_hash =
    "$argon2id$v=19$m=4096,t=3,p=1$a2VsdmFyby1zYWx0LTE2Yg$06AymUrL7y9JO1ncVql4LRPHYvN/oG7ZyYwI7CZTKkA";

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
        const std::string own = hash_pin("7305");
        QTest::newRow("own hash, right PIN") << own << std::string("7305") << true << true;
        QTest::newRow("own hash, wrong PIN") << own << std::string("7306") << true << false;
        QTest::newRow("own hash, PIN with more after it") << own << std::string("73050") << true << false;
        QTest::newRow("--hash-pin, line ended by CRLF") << hash_from_program("9182\r\n") << std::string("9182")
                                                        << true << true;
        QTest::newRow("another tool's hash") << other_tool_hash << std::string("2468") << true << true;
        QTest::newRow("another tool's hash, wrong PIN") << other_tool_hash << std::string("2469") << true << false;
        QTest::newRow("argon2i, not argon2id")
            << std::string("$argon2i$v=19$m=4096,t=3,p=1$a2VsdmFyby1zYWx0LTE2Yg$"
                           "gmlHcD7r6y3FAE8hrocAUZ3gN0kdRjaqEGEuOAvbFx8")
            << std::string("2468") << false << false;
        QTest::newRow("cut short") << other_tool_hash.substr(0, 40) << std::string("2468") << false << false;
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

    void hash_pin_refuses_short_pins()
    {
        QVERIFY(!pin_long_enough("123"));
        QVERIFY(pin_long_enough("1234"));
        QCOMPARE(hash_from_program("123\n").substr(0, 9), std::string("<failed: "));
    }

    void lock_opens_for_its_time_and_refuses_after_five_wrong()
    {
        PinLock lock(5min, {});
        QVERIFY(!lock.unlocked(at(0s)));
        lock.right_pin(at(0s));
        QVERIFY(lock.unlocked(at(299s)));
        QVERIFY(!lock.unlocked(at(300s)));

        lock.right_pin(at(400s));
        lock.lock();
        QVERIFY(!lock.unlocked(at(401s)));

        for (int wrong = 1; wrong < PinLock::wrong_pins_allowed; ++wrong) {
            lock.wrong_pin(at(500s));
        }
        QCOMPARE(lock.refusal_left(at(500s)), 0s);
        lock.wrong_pin(at(500s));
        QCOMPARE(lock.refusal_left(at(500s)), 60s);
        QCOMPARE(lock.refusal_left(at(559s)), 1s);
        QCOMPARE(lock.refusal_left(at(560s)), 0s);
        // Each wrong PIN after the fifth earns another minute.
        lock.wrong_pin(at(600s));
        QCOMPARE(lock.refusal_left(at(600s)), 60s);
        lock.right_pin(at(700s));
        QCOMPARE(lock.wrong_pins(), WrongPins{});
        QVERIFY(lock.unlocked(at(700s)));
    }

    void wrong_pin_locks_an_unlocked_console()
    {
        PinLock lock(5min, {});
        lock.right_pin(at(0s));
        lock.wrong_pin(at(10s));
        QVERIFY(!lock.unlocked(at(11s)));
    }

    // A hash pasted by hand without quotes holds commas, which an INI file
    // reads as a list; the console's own writes must not spoil it either.
    void settings_keep_the_hash_and_the_wrong_pins_across_restarts()
    {
        QTemporaryDir folder;
        const std::string file = folder.filePath("kelvaro.ini").toStdString();
        {
            QFile ini(QString::fromStdString(file));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(("[link]\nport=COM3\n\n[roles]\nsupervisor_pin=" + other_tool_hash + "\nunlock_minutes=2\n")
                          .c_str());
        }
        std::ostringstream log;
        SupervisorSettings settings = read_supervisor_settings(file, log);
        QCOMPARE(settings.pin_hash, other_tool_hash);
        QVERIFY(settings.damaged.empty());
        QCOMPARE(settings.unlock_for, std::chrono::milliseconds(2min));

        const WrongPins wrong{5, PinLock::Time(std::chrono::seconds(1900000000))};
        QVERIFY(keep_wrong_pins(file, wrong));
        settings = read_supervisor_settings(file, log);
        QCOMPARE(settings.wrong, wrong);
        QVERIFY(pin_matches(settings.pin_hash, "2468"));
        {
            // Closed before the next write: Windows refuses to replace an open file.
            QFile rewritten(QString::fromStdString(file));
            QVERIFY(rewritten.open(QIODevice::ReadOnly));
            QVERIFY(rewritten.readAll().contains(("supervisor_pin=\"" + other_tool_hash + "\"").c_str()));
        }

        const std::string fresh = hash_pin("5551");
        QVERIFY(keep_pin_hash(file, fresh));
        QVERIFY(keep_wrong_pins(file, {}));
        settings = read_supervisor_settings(file, log);
        QCOMPARE(settings.pin_hash, fresh);
        QCOMPARE(settings.wrong, WrongPins{});
        QVERIFY(log.str().empty());
    }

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
