#pragma once

#include <map>
#include <string>
#include <vector>

#include <QDateTime>
#include <QWidget>

#include "desk/tile_state.h"

class DeskTile;
class QGridLayout;
class QLabel;

// The wall of tiles, one per console in name order, under a banner that
// says when the desk's own link to the site is down: the tiles are greyed
// then, until the feed is back.
class DeskWall : public QWidget {
public:
    DeskWall(const EditionTexts& texts, QWidget* parent);

    // now: the desk's clock, for each state's start.
    void show_tiles(const std::vector<TileState>& tiles, const QDateTime& now);
    void set_reachable(bool reachable, const QDateTime& unreachable_since);

    // The tiles in the order shown.
    std::vector<DeskTile*> tiles() const;
    const QLabel* banner() const { return banner_; }

private:
    void lay_out(const std::vector<TileState>& tiles);

    const EditionTexts& texts_;
    QLabel* banner_;
    QGridLayout* grid_;
    std::map<std::string, DeskTile*> by_console_;
    std::vector<std::string> order_;
    bool reachable_ = true;
};
