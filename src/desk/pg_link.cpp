#include "desk/pg_link.h"

#include <optional>
#include <utility>

namespace {

constexpr std::chrono::seconds connect_limit{10};

QString libpq_message(PGconn* connection)
{
    return QString::fromStdString(one_line(connection != nullptr ? PQerrorMessage(connection) : "out of memory"));
}

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

PgLink::PgLink(std::string connection, QObject* parent) : QObject(parent), connection_(std::move(connection))
{
    connect_limit_.setSingleShot(true);
    connect(&connect_limit_, &QTimer::timeout, this, [this] { fail(QStringLiteral("no connection in time")); });
}

PgLink::~PgLink() = default;

void PgLink::open()
{
    close();
    // dbname comes last and is expanded as a connection string, so its keys win.
    const char* const keywords[] = {"fallback_application_name", "dbname", nullptr};
    const char* const values[] = {"kelvaro desk", connection_.c_str(), nullptr};
    pg_.reset(PQconnectStartParams(keywords, values, 1));
    if (!pg_ || PQstatus(pg_.get()) == CONNECTION_BAD) {
        fail(libpq_message(pg_.get()));
        return;
    }
    connecting_ = true;
    connect_limit_.start(connect_limit);
    watch(false, true);
}

// Notifiers go later, as close may be called from one of their signals.
void PgLink::close()
{
    ++links_;
    drop_notifiers();
    read_ = nullptr;
    write_ = nullptr;
    socket_ = -1;
    connect_limit_.stop();
    pg_.reset();
    ready_ = false;
    connecting_ = false;
    in_flight_ = false;
    outcome_.reset();
    queue_.clear();
}

void PgLink::drop_notifiers()
{
    for (QSocketNotifier* notifier : {read_, write_}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    read_ = nullptr;
    write_ = nullptr;
}

// The notifiers follow the socket, which libpq may change while connecting.
void PgLink::watch(bool read, bool write)
{
    const int socket = PQsocket(pg_.get());
    if (socket != socket_) {
        drop_notifiers();
        socket_ = socket;
        read_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        write_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(read_, &QSocketNotifier::activated, this, [this] { connecting_ ? poll_connect() : readable(); });
        connect(write_, &QSocketNotifier::activated, this, [this] { connecting_ ? poll_connect() : writable(); });
    }
    read_->setEnabled(read);
    write_->setEnabled(write);
}

void PgLink::poll_connect()
{
    switch (PQconnectPoll(pg_.get())) {
    case PGRES_POLLING_READING:
        watch(true, false);
        return;
    case PGRES_POLLING_WRITING:
        watch(false, true);
        return;
    case PGRES_POLLING_OK:
        break;
    default:
        fail(libpq_message(pg_.get()));
        return;
    }
    connect_limit_.stop();
    connecting_ = false;
    if (PQsetnonblocking(pg_.get(), 1) != 0) {
        fail(libpq_message(pg_.get()));
        return;
    }
    ready_ = true;
    watch(true, false);
    emit opened();
    send_next();
}

void PgLink::send(std::string sql, std::vector<std::string> values, Done done)
{
    queue_.push_back({std::move(sql), std::move(values), std::move(done)});
    send_next();
}

void PgLink::send_next()
{
    if (!ready_ || in_flight_ || queue_.empty()) {
        return;
    }
    const Statement& next = queue_.front();
    std::vector<const char*> texts;
    texts.reserve(next.values.size());
    for (const std::string& value : next.values) {
        texts.push_back(value.c_str());
    }
    const int sent = texts.empty() ? PQsendQuery(pg_.get(), next.sql.c_str())
                                   : PQsendQueryParams(pg_.get(), next.sql.c_str(), static_cast<int>(texts.size()),
                                                       nullptr, texts.data(), nullptr, nullptr, 0);
    if (!sent) {
        fail(libpq_message(pg_.get()));
        return;
    }
    in_flight_ = true;
    writable();
}

// What libpq could not write at once goes when the socket takes it.
void PgLink::writable()
{
    const int left = PQflush(pg_.get());
    if (left < 0) {
        fail(libpq_message(pg_.get()));
        return;
    }
    write_->setEnabled(left == 1);
}

// What arrived is taken from libpq, and the next statement sent, before any
// of it is handed on: a handler may send, close or reopen the link, and
// cannot disturb the taking. Once a handler (or the sending) has closed or
// reopened the link, the rest is not handed on: it belonged to a link that
// is gone.
void PgLink::readable()
{
    if (!PQconsumeInput(pg_.get()) || PQstatus(pg_.get()) == CONNECTION_BAD) {
        fail(libpq_message(pg_.get()));
        return;
    }
    std::optional<Finished> finished = take_finished();
    std::vector<std::pair<QString, QString>> notifications = take_notifications();
    const QPointer<PgLink> alive(this);
    const unsigned link = links_;
    const auto same_link = [&] { return alive && links_ == link; };
    send_next();
    if (finished && finished->done && same_link()) {
        finished->done(finished->outcome.get());
    }
    for (const auto& [channel, payload] : notifications) {
        if (!same_link()) {
            return;
        }
        emit notified(channel, payload);
    }
}

std::optional<PgLink::Finished> PgLink::take_finished()
{
    while (in_flight_ && !PQisBusy(pg_.get())) {
        SiteResult result(PQgetResult(pg_.get()));
        if (result) {
            // Its first error, else its last result.
            if (!outcome_ || succeeded(outcome_.get())) {
                outcome_ = std::move(result);
            }
            continue;
        }
        in_flight_ = false;
        Finished finished{std::move(queue_.front().done), std::move(outcome_)};
        queue_.pop_front();
        return finished;
    }
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> PgLink::take_notifications()
{
    std::vector<std::pair<QString, QString>> notifications;
    while (PGnotify* notice = PQnotifies(pg_.get())) {
        notifications.emplace_back(QString::fromUtf8(notice->relname), QString::fromUtf8(notice->extra));
        PQfreemem(notice);
    }
    return notifications;
}

void PgLink::fail(const QString& reason)
{
    close();
    emit lost(reason);
}
