#pragma once

#include <QDateTime>
#include <QFrame>

#include "desk/tile_state.h"

class QLabel;

// One console's tile on the desk's wall: its name, its state and since
// when, the scanner's link, the readings waiting, the last reading (time,
// class colour and temperature, never the person) and today's counts. Red
// while a HIGH there is open; greyed while the wall's own link to the site
// is down, as what it shows may be old. A screen reader gets the console's
// name and the tile's sentence.
class DeskTile : public QFrame {
public:
    DeskTile(const EditionTexts& texts, QWidget* parent);

    // now: the desk's clock, from which the state's start is shown.
    void show_state(const TileState& state, const QDateTime& now);
    void set_live(bool live);

private:
    void restyle();

    const EditionTexts& texts_;
    QLabel* name_;
    QLabel* presence_;
    QLabel* link_;
    QLabel* waiting_;
    QLabel* last_;
    QLabel* today_;
    QLabel* clock_;
    bool high_open_ = false;
    bool live_ = true;
};
