/*
 * Makes the id and the moment stored with a reading. An id is either random or derived from a
 * store and a row; a moment is the local date and time followed by the offset from UTC. New
 * records go through identified, which uses the offset in force now, while older texts can ask for
 * the one in force at their own time.
 */
#include "readings/reading_identity.h"

#include <QDateTime>
#include <QUuid>

namespace {

// The namespace of derived identities; the site's migration script holds the same.
const QUuid identity_namespace(QStringLiteral("8f3b7a52-1c4e-4d8a-9b61-5e2f0c7d9a34"));

// "+hh:mm" for an offset from UTC in seconds.
QString offset_text(int offset_seconds)
{
    // The sign is kept apart from the size: -12600 seconds gives 210 minutes, so "-03:30".
    const int minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60 % 1440;
    return QStringLiteral("%1%2:%3")
        .arg(QChar(offset_seconds < 0 ? u'-' : u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::string with_offset(const QDate& date, const QTime& time, int offset_seconds)
{
    return (date.toString(QStringLiteral("yyyy-MM-dd ")) + time.toString(QStringLiteral("HH:mm:ss"))
            + offset_text(offset_seconds))
        .toStdString();
}

}  // namespace

std::string random_reading_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string derived_reading_id(const std::string& store_id, std::int64_t row_id)
{
    // A version 3 UUID is a hash of namespace and name, so the same store and row give the same id
    // on every run. Changing the separator or the namespace would change every derived id.
    const std::string name = store_id + ":" + std::to_string(row_id);
    return QUuid::createUuidV3(identity_namespace, QByteArray::fromStdString(name))
        .toString(QUuid::WithoutBraces)
        .toStdString();
}

std::optional<std::string> taken_at_text(const std::string& date_text, const std::string& time_text,
                                         Offset offset)
{
    // Qt's parser takes a lone digit for a two-digit field; the stored form never has one.
    if (date_text.size() != 10 || time_text.size() != 8) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(QString::fromStdString(date_text), QStringLiteral("dd-MM-yyyy"));
    const QTime time = QTime::fromString(QString::fromStdString(time_text), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The present offset is used whatever the date says: a winter date handled in summer gets the
    // summer offset.
    if (offset == Offset::now) {
        return with_offset(date, time, QDateTime::currentDateTime().offsetFromUtc());
    }
    const QDateTime then(date, time);
    if (!then.isValid()) {
        return std::nullopt;
    }
    return with_offset(date, time, then.offsetFromUtc());
}

std::string taken_at_now()
{
    // Date, time and offset come from one reading of the clock, so they belong to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    return with_offset(now.date(), now.time(), now.offsetFromUtc());
}

IdentifiedReading identified(const ReadingRecord& record)
{
    // A record whose date or time does not parse gets the present moment here, while its own texts
    // are kept as they came.
    return {random_reading_id(),
            taken_at_text(record.date, record.time, Offset::now).value_or(taken_at_now()), record};
}
