#include "gui/desk/desk_wall.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editions/qt_text.h"
#include "gui/desk/desk_tile.h"

DeskWall::DeskWall(const EditionTexts& texts, QWidget* parent) : QWidget(parent), texts_(texts)
{
    auto* layout = new QVBoxLayout(this);
    banner_ = new QLabel(this);
    banner_->setObjectName("unreachable_banner");
    banner_->setStyleSheet(QStringLiteral("background-color: #ffd84a; color: black; padding: 6px; font-weight: bold;"));
    banner_->hide();
    layout->addWidget(banner_);
    grid_ = new QGridLayout;
    // The tiles share the whole wall between them.
    layout->addLayout(grid_, 1);
}

namespace {

// Wider than tall, for a landscape screen: 12 consoles in 5 columns of 3,
// 24 in 6 of 4.
int columns_for(std::size_t consoles)
{
    const auto wide = static_cast<int>(std::ceil(std::sqrt(1.5 * static_cast<double>(consoles))));
    return std::clamp(wide, 1, std::max(1, static_cast<int>(consoles)));
}

}  // namespace

void DeskWall::show_tiles(const std::vector<TileState>& tiles, const QDateTime& now)
{
    lay_out(tiles);
    for (const TileState& state : tiles) {
        by_console_.at(state.console)->show_state(state, now);
    }
}

// Tiles are kept across updates, so that a screen reader's place on the
// wall survives; they are laid out again only when the consoles change.
void DeskWall::lay_out(const std::vector<TileState>& tiles)
{
    std::vector<std::string> order;
    for (const TileState& state : tiles) {
        order.push_back(state.console);
    }
    if (order == order_) {
        return;
    }
    for (auto& [console, tile] : by_console_) {
        grid_->removeWidget(tile);
    }
    std::map<std::string, DeskTile*> kept;
    const int columns = columns_for(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        auto found = by_console_.find(order[i]);
        DeskTile* tile = found != by_console_.end() ? found->second : new DeskTile(texts_, this);
        if (found != by_console_.end()) {
            by_console_.erase(found);
        }
        tile->set_live(reachable_);
        grid_->addWidget(tile, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        tile->show();
        kept[order[i]] = tile;
    }
    // A console no longer in the site's list.
    for (auto& [console, tile] : by_console_) {
        delete tile;
    }
    by_console_ = std::move(kept);
    order_ = std::move(order);
}

void DeskWall::set_reachable(bool reachable, const QDateTime& unreachable_since)
{
    reachable_ = reachable;
    banner_->setText(qtext(texts_.desk_unreachable).arg(unreachable_since.toString(QStringLiteral("HH:mm"))));
    banner_->setVisible(!reachable);
    banner_->setAccessibleName(banner_->text());
    for (auto& [console, tile] : by_console_) {
        tile->set_live(reachable);
    }
}

std::vector<DeskTile*> DeskWall::tiles() const
{
    std::vector<DeskTile*> shown;
    for (const std::string& console : order_) {
        shown.push_back(by_console_.at(console));
    }
    return shown;
}
