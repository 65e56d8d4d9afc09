// The desk's link to a real server over TCP, with a resolver that takes
// seconds for names under slow.test: the event loop never waits on it, and
// the server is still checked by the name the ini gives.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "desk/pg_link.h"
#include "pg_server.h"
#include "slow_resolver.h"
#include "tls_files.h"

namespace {

using namespace std::chrono_literals;

const std::string password = "link-secret-8Hv";
const std::string slow_name = std::string("site-server") + slow_domain;

// The event loop's longest pause while it lives, from a timer's ticks.
class PauseWatch {
public:
    PauseWatch()
    {
        since_.start();
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.restart());
        });
        ticks_.start(10);
    }
    qint64 longest_ms() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer ticks_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

}  // namespace

class TestPgLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        tls_ = make_tls_files({"localhost", QString::fromStdString(slow_name)});
        server_ = std::make_unique<PgServer>();
        server_->serve_tcp(tls_->certificate, tls_->key);
        server_->query("postgres", "CREATE ROLE desk LOGIN PASSWORD '" + password + "'");
        qputenv("PGPASSWORD", QByteArray::fromStdString(password));
    }

    // open() returns at once, the loop goes on while the name is looked up,
    // and the link opens over TLS, the certificate checked against the name
    // though libpq is handed the address.
    void slow_resolver_never_blocks()
    {
        PgLink link(server_->tcp_connection_string(slow_name, "postgres", "desk") + " sslrootcert="
                    + tls_->ca.toStdString());
        QSignalSpy opened(&link, &PgLink::opened);
        QSignalSpy lost(&link, &PgLink::lost);
        const PauseWatch pauses;
        QElapsedTimer since;
        since.start();
        link.open();
        qInfo("open() took %lld ms", since.elapsed());
        QVERIFY(since.elapsed() < 500);
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty() || !lost.isEmpty(), 15000);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.value(0).value(0).toString()));
        QVERIFY2(since.elapsed() >= 3000, "the name was not looked up through the slow resolver");
        qInfo("longest pause of the event loop while connecting: %lld ms", pauses.longest_ms());
        QVERIFY(pauses.longest_ms() < 500);

        std::string ssl;
        link.send("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {},
                  [&ssl](const PGresult* result) { ssl = PQgetvalue(result, 0, 0); });
        QTRY_COMPARE(ssl, std::string("t"));
    }

    // No address, or a server whose certificate no trusted authority
    // signed: lost, with the loop never held up.
    void refused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("a name that finds no address") << "nowhere.invalid" << true;
        QTest::newRow("another authority's certificate, by default") << "localhost" << false;
    }
    void refused()
    {
        QFETCH(QString, host);
        QFETCH(bool, trusted);
        PgLink link(server_->tcp_connection_string(host.toStdString(), "postgres", "desk") + " sslrootcert="
                    + (trusted ? tls_->ca : tls_->other_ca).toStdString());
        QSignalSpy opened(&link, &PgLink::opened);
        QSignalSpy lost(&link, &PgLink::lost);
        const PauseWatch pauses;
        link.open();
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 15000);
        qInfo("lost: %s", qPrintable(lost.first().first().toString()));
        QVERIFY(opened.isEmpty());
        QVERIFY(pauses.longest_ms() < 500);
    }

private:
    std::unique_ptr<TlsFiles> tls_;
    std::unique_ptr<PgServer> server_;
};

QTEST_GUILESS_MAIN(TestPgLink)
#include "test_pg_link.moc"
