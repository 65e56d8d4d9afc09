// The site's connections over TCP, against a real server with a certificate:
// the server is checked, by its authority and its name, unless the ini (or
// PGSSLMODE) says otherwise, and a weaker choice is said; Unix sockets as
// before. And the desk's own name.
#include <QtTest>

#include "pg_server.h"
#include "site/connection_options.h"
#include "site/host_name.h"
#include "site/site_config.h"
#include "site/site_server.h"
#include "tls_files.h"
#include "working_folder.h"

namespace {

using namespace std::chrono_literals;

// Goes into the CREATE ROLE statement between single quotes with no escaping, so it must hold no
// quote itself.
const std::string password = "tls-secret-4Kd";

// Sets an environment variable for a scope, then puts it back.
class EnvironmentValue {
public:
    // The old state is read in the initialisers, before the body changes the variable. The name is
    // kept as a pointer, not copied, so it must outlive the object; the tests pass literals.
    EnvironmentValue(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        // An empty value takes the variable away, so a row with "" runs without it even where the
        // shell that started the tests had set it.
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value.toUtf8());
        }
    }
    // qgetenv gives the same empty bytes for an unset variable and an empty one; had_ tells them
    // apart, so an unset one is not put back as empty.
    ~EnvironmentValue() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    // A copy would put the old value back a second time, perhaps over a newer one.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace

// Qt Test runs each *_data function first, then the function of the same name once per row. The
// connection rows share one server and one set of certificate files.
class TestSiteTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        tls_ = make_tls_files({"localhost"});
        server_ = std::make_unique<PgServer>();
        server_->serve_tcp(tls_->certificate, tls_->key);
        server_->query("postgres", "CREATE ROLE gate LOGIN PASSWORD '" + password + "'");
        // libpq takes the password from here when a connection string gives none. It stays set for
        // the rest of the run.
        qputenv("PGPASSWORD", QByteArray::fromStdString(password));
    }

    // host: a name, an address, or "socket"; extra: the rest of the ini's
    // string, {ca} and {other} the two authorities' files.
    void connections_check_the_server_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("environment_sslmode");
        QTest::addColumn<bool>("connects");
        // Read only once a connection is made; in the refused rows the false is a filler.
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("no sslmode: the authority's certificate for the name")
            << "localhost" << "sslrootcert={ca}" << "" << true << true;
        // Differs from the row before in the root certificate alone, so the refusal comes from the
        // authority check.
        QTest::newRow("no sslmode: another authority's certificate refused")
            << "localhost" << "sslrootcert={other}" << "" << false << false;
        QTest::newRow("no sslmode: a name the certificate does not hold refused")
            << "127.0.0.1" << "sslrootcert={ca}" << "" << false << false;
        // The row before with only sslmode added: that one is refused for the name, this one
        // connects.
        QTest::newRow("sslmode=verify-ca in the ini holds: the name unchecked")
            << "127.0.0.1" << "sslrootcert={ca} sslmode=verify-ca" << "" << true << true;
        QTest::newRow("sslmode=disable in the ini holds: plain text")
            << "localhost" << "sslmode=disable" << "" << true << false;
        // With a root certificate at hand, libpq's require checks the authority, not the name.
        QTest::newRow("PGSSLMODE=require holds: the name unchecked")
            << "127.0.0.1" << "sslrootcert={ca}" << "require" << true << true;
        QTest::newRow("a Unix socket: no TLS asked for") << "socket" << "" << "" << true << false;
    }
    void connections_check_the_server()
    {
        QFETCH(QString, host);
        QFETCH(QString, extra);
        QFETCH(QString, environment_sslmode);
        QFETCH(bool, connects);
        QFETCH(bool, encrypted);
        // Has to live through the connection attempt; its destructor also runs when a failed check
        // returns early.
        const EnvironmentValue sslmode("PGSSLMODE", environment_sslmode);
        const std::string base = host == "socket" ? server_->connection_string("postgres", "gate")
                                                  : server_->tcp_connection_string(host.toStdString(), "postgres", "gate");
        // The paths go in unquoted, and libpq ends an unquoted value at a blank, so they must hold
        // none.
        const std::string connection =
            base + " " + extra.replace("{ca}", tls_->ca).replace("{other}", tls_->other_ca).toStdString();
        const auto go_on = [] { return false; };
        try {
            const SiteConnection site = connect_to_site(connection, 10s, go_on);
            // In a row that expects a refusal this fails and returns before the query, so such a
            // row passes only if connecting throws.
            QVERIFY2(connects, "connected");
            // pg_stat_ssl has a row per server process; the pid filter leaves this connection's
            // own. The boolean arrives as the text "t" or "f".
            const SiteResult ssl =
                run_on_site(site.get(), "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {}, 10s, go_on);
            QCOMPARE(std::string(PQgetvalue(ssl.get(), 0, 0)), std::string(encrypted ? "t" : "f"));
        } catch (const SiteServerError& error) {
            // A failed query lands here too, and fails a row that should connect, with the
            // server's message.
            QVERIFY2(!connects, error.what());
        }
    }

    // Said once at start for TCP weaker than verify-ca, naming the setting and
    // the mode; nothing for a socket or libpq's local default.
    void weak_tls_said_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("environment_sslmode");
        // Empty means no warning at all; otherwise the setting the warning must name.
        QTest::addColumn<QString>("said");
        QTest::newRow("TCP, no sslmode") << "host=site-server user=desk1" << "" << "";
        QTest::newRow("TCP, verify-ca") << "host=site-server sslmode=verify-ca" << "" << "";
        QTest::newRow("TCP, require") << "host=site-server sslmode=require" << "" << "sslmode=require";
        QTest::newRow("TCP, prefer") << "host=site-server sslmode=prefer" << "" << "sslmode=prefer";
        // hostaddr with no host is TCP as well.
        QTest::newRow("an address, disable") << "hostaddr=192.168.1.5 sslmode=disable" << "" << "sslmode=disable";
        QTest::newRow("TCP, PGSSLMODE=allow") << "host=site-server" << "allow" << "sslmode=allow";
        // One TCP host in the list is enough for the warning, though the first entry is a socket
        // folder.
        QTest::newRow("a socket and a server, require")
            << "host=/var/run/postgresql,site-server sslmode=require" << "" << "sslmode=require";
        QTest::newRow("a socket, disable") << "host=/var/run/postgresql sslmode=disable" << "" << "";
        QTest::newRow("libpq's local default, disable") << "dbname=kelvaro_site sslmode=disable" << "" << "";
    }
    void weak_tls_said()
    {
        QFETCH(QString, connection);
        QFETCH(QString, environment_sslmode);
        QFETCH(QString, said);
        const EnvironmentValue sslmode("PGSSLMODE", environment_sslmode);
        const std::optional<std::string> line = weak_tls_warning(connection.toStdString(), "[site] desk=");
        QCOMPARE(line.has_value(), !said.isEmpty());
        if (line) {
            // For sslmode=require the line must hold "[site] desk= has sslmode=require".
            QVERIFY2(line->find("[site] desk= has " + said.toStdString()) != std::string::npos, line->c_str());
            QVERIFY(line->find('\n') == std::string::npos);
        }
    }

    // Never a console's name, even on a PC that is a gate too.
    void desk_name_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("name");
        // Worked out at run time, as the host's name differs from PC to PC.
        const QString on_host = QString::fromStdString("desk on " + host_name());
        QTest::newRow("[desk] name=") << "[desk]\nname=Front desk\n" << "Front desk";
        QTest::newRow("a gate's console=") << "[site]\nconsole=gate-1\ndesk=host=x\n" << on_host;
        QTest::newRow("blank") << "[desk]\nname=  \n" << on_host;
        // An empty ini writes no file, so the path read below names none.
        QTest::newRow("no file") << "" << on_host;
    }
    void desk_name()
    {
        QFETCH(QString, ini);
        QFETCH(QString, name);
        const WorkingFolder folder;
        if (!ini.isEmpty()) {
            folder.write_file("kelvaro.ini", ini.toUtf8());
        }
        QCOMPARE(QString::fromStdString(read_desk_name(folder.file("kelvaro.ini").toStdString())), name);
    }

private:
    // Members are destroyed in reverse order, so the server goes before the certificate files it
    // was given.
    std::unique_ptr<TlsFiles> tls_;
    std::unique_ptr<PgServer> server_;
};

QTEST_GUILESS_MAIN(TestSiteTls)
#include "test_site_tls.moc"
