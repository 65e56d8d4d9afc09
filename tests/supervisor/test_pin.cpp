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
#include <sys/stat.h>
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

// PIN 2468013 by Debian 12's python3-argon2 at its defaults, whose hash part
// is 16 bytes: argon2.PasswordHasher().hash("2468013")
const std::string python_default_hash =
    "$argon2id$v=19$m=102400,t=2,p=8$sod3NGaK4le/zO+LkXgGAQ$2fr8lICFuaaYO+r9oXoknA";

// The same tool asked for 64 bytes: the string outgrows libsodium's own
// 128-character hashes, and libsodium still checks it.
const std::string python_long_hash =
    "$argon2id$v=19$m=4096,t=3,p=1$NjXvTH+uM4YwpvkiUrJWZQ$7OvGi3YcRjSzvJ+kVUPDQKEnsKSG3Ae5muaUs+AyiMqARnLBupl60ui6Ne"
    "ZjDmpWJBBvyfRklh6dyKrdtVAV4Q";

// And for 15 bytes, one fewer than Argon2 allows: libsodium checks nothing.
const std::string python_short_hash = "$argon2id$v=19$m=4096,t=3,p=1$NgcqIdutSWLTlYE2FPx35Q$QcD3gAcrd/U1LrTn/+c8";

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

// Text as UTF-16 with its byte order mark, as PowerShell 5 writes it.
QByteArray utf16(std::u16string_view text, bool big_endian)
{
    QByteArray bytes = big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? QByteArray{&high, 1} + low : QByteArray{&low, 1} + high;
    }
    return bytes;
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

// A moment on both clocks, each offset from the same start.
PinLock::Now both(std::chrono::seconds wall, std::chrono::seconds steady)
{
    return {at(wall), PinLock::Steady(std::chrono::hours(100)) + steady};
}

PinLock::Now both(std::chrono::seconds offset)
{
    return both(offset, offset);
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
        QTest::newRow("16-byte hash part, Python's default")
            << python_default_hash << std::string("2468013") << true << true;
        QTest::newRow("16-byte hash part, wrong PIN") << python_default_hash << std::string("2468014") << true << false;
        QTest::newRow("64-byte hash part") << python_long_hash << std::string("2468013") << true << true;
        QTest::newRow("15-byte hash part") << python_short_hash << std::string("2468013") << false << false;
        QTest::newRow("cut short") << other_tool_hash.substr(0, 40) << std::string("2468") << false << false;
        // Cut to a length no base64 text has (6 bits past a byte): damaged,
        // whatever the hash. Cut to 4 bits past a byte, one random hash in
        // 16 still decodes, so no row here depends on a fresh hash's bits.
        QTest::newRow("hash part cut by 2") << cut(other_tool_hash, 2) << std::string("2468") << false << false;
        QTest::newRow("own hash cut by 2") << cut(own, 2) << std::string("730591") << false << false;
        // Cut where what is left still decodes as a shorter hash: taken, and
        // no PIN matches it, so the entries stay locked all the same.
        QTest::newRow("hash part cut by 3") << cut(other_tool_hash, 3) << std::string("2468") << true << false;
        QTest::newRow("hash part cut by 7") << cut(other_tool_hash, 7) << std::string("2468") << true << false;
        QTest::newRow("hash part cut below 16 bytes")
            << cut(other_tool_hash, 23) << std::string("2468") << false << false;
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
        // PowerShell 5's ">" writes UTF-16LE with its BOM; the PIN dialog
        // hands on UTF-8.
        QTest::newRow("PowerShell's UTF-16LE") << utf16(u"9182\u00f173\r\n", false) << std::string("9182\xC3\xB1" "73");
        QTest::newRow("UTF-16BE") << utf16(u"918273\n", true) << std::string("918273");
    }

    void hash_pin_takes_the_pin_as_typed()
    {
        QFETCH(QByteArray, input);
        QFETCH(std::string, pin);
        const std::string hash = hash_from_program(input);
        QVERIFY2(pin_matches(hash, pin), hash.c_str());
    }

    // A PIN nobody can type would lock Exit for good: refused with one line,
    // hashing nothing.
    void hash_pin_refuses_pins_nobody_types_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("why");
        const QString too_short = "a PIN has at least 6 digits or characters";
        const QString undecodable = "neither UTF-8 nor UTF-16 with its byte order mark";
        const QString untypable = "a character nobody types";
        QTest::newRow("5 digits") << QByteArray("12345\n") << too_short;
        QTest::newRow("5 digits and blanks") << QByteArray("12345   \r\n") << too_short;
        QTest::newRow("BOM and 5 digits") << QByteArray("\xEF\xBB\xBF" "12345\n") << too_short;
        QTest::newRow("UTF-16 and 5 digits") << utf16(u"12345\r\n", false) << too_short;
        QTest::newRow("empty") << QByteArray("\n") << too_short;
        QTest::newRow("UTF-16LE without its BOM") << utf16(u"918273\r\n", false).mid(2) << untypable;
        QTest::newRow("NUL inside") << QByteArray("9182\x00" "73\n", 8) << untypable;
        QTest::newRow("Windows-1252, not UTF-8") << QByteArray("9182\xF1" "73\r\n") << undecodable;
        QTest::newRow("UTF-16 cut inside a character") << utf16(u"918273", false).chopped(1) << undecodable;
        QTest::newRow("UTF-16, a lone surrogate") << utf16(u"918273\xD800\n", false) << undecodable;
    }

    void hash_pin_refuses_pins_nobody_types()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, why);
        QVERIFY(!pin_long_enough("12345"));
        QVERIFY(pin_long_enough("123456"));
        const QString answer = QString::fromStdString(hash_from_program(input));
        QVERIFY2(answer.startsWith("<failed: Kelvaro: ") && answer.contains(why) && answer.count('\n') == 1,
                 qPrintable(answer));
    }

    void lock_opens_for_its_time_and_refuses_after_five_wrong()
    {
        PinLock lock(5min, {});
        QVERIFY(!lock.unlocked());
        lock.right_pin(both(0s));
        QVERIFY(!lock.time_passed(both(299s)));
        QVERIFY(lock.unlocked());
        QCOMPARE(lock.unlock_left(both(299s)), std::optional(std::chrono::milliseconds(1s)));
        QCOMPARE(lock.time_passed(both(300s)), std::optional(at(300s)));
        QVERIFY(!lock.unlocked());
        QVERIFY(!lock.time_passed(both(301s)));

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
        lock.right_pin(both(700s));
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
        const auto step = [&lock, way](PinLock::Now now) {
            switch (way) {
            case 0:
                return lock.lock();
            case 1:
                return lock.wrong_pin(now.wall);
            default:
                return lock.time_passed(now).has_value();
            }
        };
        lock.right_pin(both(0s));
        QVERIFY(step(both(400s)));
        QVERIFY(!lock.unlocked());
        QVERIFY(!step(both(401s)));
    }

    // Unlocked at 0 for 300 s, then asked when the clocks went apart: the
    // first to say the time is up locks, and the lock says when it was due.
    void unlock_ends_by_whichever_clock_says_so_data()
    {
        QTest::addColumn<int>("wall");    // seconds on the time of day
        QTest::addColumn<int>("steady");  // seconds on the monotonic clock
        QTest::addColumn<int>("due");     // on the time of day; -1: still open
        QTest::addColumn<int>("left");    // seconds left while open
        QTest::newRow("both short of the end") << 299 << 299 << -1 << 1;
        QTest::newRow("both at the end") << 300 << 300 << 300 << 0;
        // Linux's monotonic clock stops while the PC sleeps.
        QTest::newRow("slept 13 hours") << 13 * 3600 << 120 << 300 << 0;
        QTest::newRow("time of day set forward an hour") << 3600 + 10 << 10 << 300 << 0;
        QTest::newRow("time of day set back a day") << -86400 + 100 << 100 << -1 << 200;
        QTest::newRow("set back a day, then the end") << -86400 + 310 << 310 << -86400 + 300 << 0;
    }

    void unlock_ends_by_whichever_clock_says_so()
    {
        QFETCH(int, wall);
        QFETCH(int, steady);
        QFETCH(int, due);
        QFETCH(int, left);
        PinLock lock(5min, {});
        lock.right_pin(both(0s));
        const PinLock::Now now = both(std::chrono::seconds(wall), std::chrono::seconds(steady));
        if (due == -1) {
            QCOMPARE(lock.unlock_left(now), std::optional<std::chrono::milliseconds>(std::chrono::seconds(left)));
        }
        QCOMPARE(lock.time_passed(now), due == -1 ? std::nullopt : std::optional(at(std::chrono::seconds(due))));
        QCOMPARE(lock.unlocked(), due == -1);
    }

    // Kept across restarts on the time of day: set back, it lasts no more
    // than its own length.
    void clock_set_back_stretches_no_refusal()
    {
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

#ifdef ROLES_PROBE
    // An administrator hardens the machine-wide folder or file: whatever the
    // kiosk's user cannot read there keeps every entry locked, with one line
    // naming the path and why, and the user's own [roles] is never read
    // instead. Read by the probe as nobody when the test runs as root, who
    // reads everything.
    void machine_wide_file_hidden_from_the_user_data()
    {
        QTest::addColumn<int>("folder_mode");
        QTest::addColumn<int>("file_mode");  // 0: no file
        QTest::addColumn<QString>("holder");  // "machine", "user" or "" for locked
        QTest::addColumn<QString>("path");    // the path the line names
        QTest::newRow("folder not searchable") << 0700 << 0644 << "" << "etc/kelvaro.ini";
        QTest::newRow("folder not searchable, no file seen") << 0700 << 0 << "" << "etc/kelvaro.ini";
        QTest::newRow("file not readable") << 0755 << 0600 << "" << "etc/kelvaro.ini";
        QTest::newRow("folder searchable, not listable") << 0711 << 0644 << "machine" << "";
        QTest::newRow("both readable") << 0755 << 0644 << "machine" << "";
        QTest::newRow("no file") << 0755 << 0 << "user" << "";
    }

    void machine_wide_file_hidden_from_the_user()
    {
        QFETCH(int, folder_mode);
        QFETCH(int, file_mode);
        QFETCH(QString, holder);
        QFETCH(QString, path);
        QTemporaryDir root;
        const QString folder = root.filePath("etc");
        QVERIFY(QDir().mkdir(folder));
        const QString user_file = root.filePath("kelvaro.ini");
        write(user_file, "[roles]\nsupervisor_pin=" + QByteArray::fromStdString(interactive_hash) + "\n");
        if (file_mode != 0) {
            write(folder + "/kelvaro.ini", "[roles]\nsupervisor_pin=" + QByteArray::fromStdString(other_tool_hash) + "\n");
            QVERIFY(::chmod(qPrintable(folder + "/kelvaro.ini"), static_cast<mode_t>(file_mode)) == 0);
        }
        QVERIFY(::chmod(qPrintable(folder), static_cast<mode_t>(folder_mode)) == 0);
        QVERIFY(::chmod(qPrintable(root.path()), 0755) == 0);
        QVERIFY(::chmod(qPrintable(user_file), 0644) == 0);

        QProcess probe;
        QStringList arguments{user_file, folder + "/kelvaro.ini"};
        if (geteuid() == 0) {
            probe.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", ROLES_PROBE} + arguments);
        } else {
            probe.start(ROLES_PROBE, arguments);
        }
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QString answer = QString::fromUtf8(probe.readAllStandardOutput());
        const QString damaged = answer.section("damaged=", 1).trimmed();
        const QString hash = answer.section("pin_hash=", 1).section('\n', 0, 0);
        QCOMPARE(hash.toStdString(), holder == "machine" ? other_tool_hash
                                     : holder == "user"  ? interactive_hash
                                                         : std::string());
        QCOMPARE(answer.contains("machine_wide=1"), holder != "user");
        if (path.isEmpty()) {
            QVERIFY2(damaged.isEmpty(), qPrintable(damaged));
        } else {
            QCOMPARE(damaged, root.filePath(path) + " cannot be read (Permission denied); every supervisor entry "
                                                    "stays locked");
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
