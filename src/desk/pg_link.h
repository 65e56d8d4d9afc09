#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include "site/site_server.h"

// One libpq connection driven from the event loop, never blocking it:
// PQconnectStart and PQconnectPoll as the socket allows, statements sent
// one at a time in their order, input consumed whenever the socket is
// readable, then every notification handed on. Any failure of the link
// (a failed PQconsumeInput, a bad connection, no connection in time) closes
// it and says so once; the owner decides when to open it again.
class PgLink : public QObject {
    Q_OBJECT
public:
    // A statement's outcome: its last result, or its first error.
    using Done = std::function<void(const PGresult* result)>;

    explicit PgLink(std::string connection, QObject* parent = nullptr);
    ~PgLink() override;

    void open();
    void close();
    bool is_open() const { return ready_; }
    // Without values, a script of statements; with values, exactly one
    // statement, every value a text parameter. Dropped if the link closes
    // before its outcome.
    void send(std::string sql, std::vector<std::string> values = {}, Done done = {});

signals:
    void opened();
    // Once per open, after which nothing more is delivered.
    void lost(const QString& reason);
    void notified(const QString& channel, const QString& payload);

private:
    struct Statement {
        std::string sql;
        std::vector<std::string> values;
        Done done;
    };
    void poll_connect();
    void watch(bool read, bool write);
    void drop_notifiers();
    struct Finished {
        Done done;
        SiteResult outcome;
    };
    void readable();
    std::optional<Finished> take_finished();
    std::vector<std::pair<QString, QString>> take_notifications();
    void writable();
    void send_next();
    void fail(const QString& reason);

    const std::string connection_;
    SiteConnection pg_;
    bool ready_ = false;
    bool connecting_ = false;
    int socket_ = -1;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
    QTimer connect_limit_;
    std::deque<Statement> queue_;
    bool in_flight_ = false;
    SiteResult outcome_;  // of the statement in flight: its first error, else its last result
    unsigned links_ = 0;  // links ended so far: a handler that ends one is told by the change
};
