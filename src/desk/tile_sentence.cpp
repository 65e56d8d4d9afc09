/*
 * Puts a tile's state into one sentence in the edition's words. Small helpers pick the text for
 * the presence, the scanner link and the reading's class, and tile_sentence fills in the values
 * and joins the parts with commas. The clock's part is built by tile_clock, which can also be
 * called alone.
 */
#include "desk/tile_state.h"

#include <QString>

#include "editions/qt_text.h"

namespace {

QString presence_words(const TileState& tile, const EditionTexts& texts)
{
    switch (tile.presence) {
    case Presence::online:
        return qtext(texts.desk_online);
    case Presence::stale:
        return qtext(texts.desk_stale);
    case Presence::stopped:
        return qtext(texts.desk_stopped_at).arg(QString::fromStdString(tile.stopped_at));
    case Presence::offline:
        break;
    }
    // Offline leaves the switch to end here, so a value outside the enumeration also reads as
    // offline.
    return qtext(texts.desk_offline);
}

// The offset in the largest whole unit it reaches, rounded: "1 day", "5 minutes".
QString offset_words(std::chrono::milliseconds offset, const EditionTexts& texts)
{
    using namespace std::chrono;
    // The sign is dropped here; tile_clock tells it by choosing between the behind and ahead
    // texts.
    const milliseconds size = abs(offset);
    const auto amount = [](long long count, std::string_view one, std::string_view many) {
        return count == 1 ? qtext(one) : qtext(many).arg(count);
    };
    // Rounded to the nearest day, a half going to the even number: 13 hours become 1 day, while 12
    // hours round to 0 and go on to the hours below. Likewise 31 minutes become 1 hour and 30 stay
    // minutes.
    if (const auto days = round<std::chrono::days>(size).count(); days >= 1) {
        return amount(days, texts.desk_one_day, texts.desk_days);
    }
    if (const auto hours = round<std::chrono::hours>(size).count(); hours >= 1) {
        return amount(hours, texts.desk_one_hour, texts.desk_hours);
    }
    return amount(round<minutes>(size).count(), texts.desk_one_minute, texts.desk_minutes);
}

std::string_view link_words(ScannerLink link, const EditionTexts& texts)
{
    switch (link) {
    case ScannerLink::connected:
        return texts.desk_scanner_connected;
    case ScannerLink::disconnected:
        return texts.desk_scanner_disconnected;
    case ScannerLink::none:
        break;
    }
    return texts.desk_scanner_none;
}

// The class as the edition's readings name it; an unknown word as it came.
std::string_view class_word(const std::string& stored, const EditionTexts& texts)
{
    if (stored == "LOW") {
        return texts.status_low;
    }
    if (stored == "NORMAL") {
        return texts.status_normal;
    }
    if (stored == "SLIGHT") {
        return texts.status_slight;
    }
    if (stored == "HIGH") {
        return texts.status_high;
    }
    // This view points into the caller's string, so it must be used while that string lives;
    // tile_sentence converts it at once.
    return stored;
}

}  // namespace

std::string tile_sentence(const TileState& tile, const EditionTexts& texts)
{
    // The three texts go in with a single arg call, so a percent sign in one of them is not taken
    // as a marker for the next.
    const QString last = tile.last ? qtext(texts.desk_last)
                                         .arg(QString::fromStdString(tile.last->time),
                                              qtext(class_word(tile.last->class_word, texts)),
                                              QString::fromStdString(tile.last->temperature))
                                   : qtext(texts.desk_last_none);
    const DayCounts& today = tile.today;
    // Each arg fills the lowest marker left, so the order here must match the numbering in the
    // edition's text: total, low, normal, slight, high.
    const QString counts = qtext(texts.desk_today)
                               .arg(today.total)
                               .arg(today.low)
                               .arg(today.normal)
                               .arg(today.slight)
                               .arg(today.high);
    QStringList parts = {presence_words(tile, texts), qtext(link_words(tile.link, texts)),
                         qtext(texts.desk_waiting).arg(tile.waiting), last, counts};
    // Without this test an empty part would leave a comma at the sentence's end.
    if (tile.clock_offset) {
        parts.append(qtext(tile_clock(tile, texts)));
    }
    return utf8(parts.join(QStringLiteral(", ")));
}

std::string tile_clock(const TileState& tile, const EditionTexts& texts)
{
    if (!tile.clock_offset) {
        return {};
    }
    // The offset is the console's clock minus the server's, so a negative one is behind: -26 hours
    // reads as 1 day behind.
    const std::string_view words = *tile.clock_offset < std::chrono::milliseconds(0) ? texts.desk_clock_behind
                                                                                     : texts.desk_clock_ahead;
    return utf8(qtext(words).arg(offset_words(*tile.clock_offset, texts)));
}
