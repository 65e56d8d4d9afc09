#include "gui/desk/desk_tile.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "editions/qt_text.h"

namespace {

// The tile shows its own sentence, a part a line, so that what is seen and
// what a screen reader says cannot differ: state, scanner, waiting, last,
// and today's counts, which hold commas of their own.
QStringList sentence_parts(const QString& sentence)
{
    QStringList parts = sentence.split(QStringLiteral(", "));
    while (parts.size() > 5) {
        parts[4] += QStringLiteral(", ") + parts.takeAt(5);
    }
    while (parts.size() < 5) {
        parts.append(QString());
    }
    return parts;
}

QLabel* new_line(QWidget* tile, const char* name)
{
    auto* line = new QLabel(tile);
    line->setObjectName(name);
    return line;
}

// The start of the state, at the minute: a date before it when not today.
QString since_text(const QDateTime& start, const QDateTime& now)
{
    return start.toString(start.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("dd-MM HH:mm"));
}

}  // namespace

DeskTile::DeskTile(const EditionTexts& texts, QWidget* parent) : QFrame(parent), texts_(texts)
{
    setObjectName("desk_tile");
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    name_ = new_line(this, "tile_name");
    QFont bold = name_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    name_->setFont(bold);
    presence_ = new_line(this, "tile_presence");
    link_ = new_line(this, "tile_link");
    waiting_ = new_line(this, "tile_waiting");
    last_ = new_line(this, "tile_last");
    last_->setMargin(2);
    today_ = new_line(this, "tile_today");
    clock_ = new_line(this, "tile_clock");
    for (QLabel* line : {name_, presence_, link_, waiting_, last_, today_, clock_}) {
        layout->addWidget(line);
    }
    layout->addStretch();
    setAutoFillBackground(true);
    restyle();
}

void DeskTile::show_state(const TileState& state, const QDateTime& now)
{
    const QString name = qtext(state.console);
    const QString sentence = qtext(tile_sentence(state, texts_));
    // The clock's part, last and only when off, has a line of its own.
    const QString clock = qtext(tile_clock(state, texts_));
    const QStringList parts = sentence_parts(clock.isEmpty() ? sentence : sentence.chopped(clock.size() + 2));
    name_->setText(name);
    // A stopped console's part says when already.
    const bool timed = state.since && state.presence != Presence::stopped;
    presence_->setText(timed ? qtext(texts_.desk_state_since)
                                   .arg(parts[0], since_text(now.addSecs(-state.since->count()), now))
                             : parts[0]);
    link_->setText(parts[1]);
    waiting_->setText(parts[2]);
    waiting_->setVisible(state.waiting > 0);
    last_->setText(parts[3]);
    // The class colour behind the last reading, as the gate shows it.
    last_->setStyleSheet(state.last ? QStringLiteral("background-color: %1; color: black;")
                                          .arg(qtext(state.last->color))
                                    : QString());
    today_->setText(parts[4]);
    clock_->setText(clock);
    clock_->setVisible(!clock.isEmpty());
    setAccessibleName(name);
    setAccessibleDescription(sentence);
    high_open_ = state.high_open;
    restyle();
}

void DeskTile::set_live(bool live)
{
    live_ = live;
    restyle();
}

void DeskTile::restyle()
{
    // Greyed out whole, the HIGH's red too: nothing on it may pass for live.
    setEnabled(live_);
    setProperty("high_open", high_open_);
    QPalette colours = palette();
    const QColor background = !live_ ? QColor(0xd0, 0xd0, 0xd0) : high_open_ ? QColor(0xff, 0x30, 0x30) : QColor(Qt::white);
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
}
