#include "desk/tile_state.h"

#include <QString>

#include "editions/qt_text.h"

namespace {

std::string_view presence_word(Presence presence, const EditionTexts& texts)
{
    switch (presence) {
    case Presence::online:
        return texts.desk_online;
    case Presence::stale:
        return texts.desk_stale;
    case Presence::offline:
        break;
    }
    return texts.desk_offline;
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
    return stored;
}

}  // namespace

std::string tile_sentence(const TileState& tile, const EditionTexts& texts)
{
    const QString last = tile.last ? qtext(texts.desk_last)
                                         .arg(QString::fromStdString(tile.last->time),
                                              qtext(class_word(tile.last->class_word, texts)),
                                              QString::fromStdString(tile.last->temperature))
                                   : qtext(texts.desk_last_none);
    const DayCounts& today = tile.today;
    const QString counts = qtext(texts.desk_today)
                               .arg(today.total)
                               .arg(today.low)
                               .arg(today.normal)
                               .arg(today.slight)
                               .arg(today.high);
    const QStringList parts = {qtext(presence_word(tile.presence, texts)), qtext(link_words(tile.link, texts)),
                               qtext(texts.desk_waiting).arg(tile.waiting), last, counts};
    return utf8(parts.join(QStringLiteral(", ")));
}
