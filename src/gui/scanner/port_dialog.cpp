#include "gui/scanner/port_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "link/program_state.h"
#include "editions/qt_text.h"
#include "link/auto_connect.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "gui/common/placed_window.h"
#include "link/port_watcher.h"
#include "link/device_link.h"
#include "link/port_list.h"

namespace {

// One entry of the list: what it shows, and the name OK opens and remembers.
struct PortEntry {
    QString label;
    QString name;

    bool operator==(const PortEntry&) const = default;
};

// The ports that open now, after the ports this console holds (which do not
// open for a probe; marked once connected), each under its stable name with
// its device beside it, or with what the system calls its device.
QList<PortEntry> port_entries(const std::vector<ListedPort>& open_ports, const AutoConnect& connector,
                              const EditionTexts& texts)
{
    const QString held_mark = " (" + qtext(texts.port_connected).toLower() + ")";
    const auto entry = [](const ListedPort& port, const QString& mark) {
        const QString name = QString::fromStdString(port.name);
        const QString device = port.device == port.name ? QString() : "  (" + QString::fromStdString(port.device) + ")";
        const QString description =
            port.description.empty() ? QString() : " (" + QString::fromStdString(port.description) + ")";
        return PortEntry{name + device + description + mark, name};
    };
    const DeviceLink& link = connector.link();
    QList<PortEntry> entries;
    for (const std::string& held : link.held_ports()) {
        entries.append(entry(listed_under(held, connector.watcher().places()),
                             link.connected_to(held) ? held_mark : QString()));
    }
    for (const ListedPort& port : open_ports) {
        if (!link.holds(port.name)) {
            entries.append(entry(port, {}));
        }
    }
    return entries;
}

QList<PortEntry> entries_of(const QComboBox& list)
{
    QList<PortEntry> entries;
    for (int index = 0; index < list.count(); ++index) {
        entries.append({list.itemText(index), list.itemData(index).toString()});
    }
    return entries;
}

void set_entries(QComboBox& list, const QList<PortEntry>& entries)
{
    for (const PortEntry& entry : entries) {
        list.addItem(entry.label, entry.name);
    }
}

QWidget* new_dialog_window(QWidget* main_window)
{
    auto* window = new QWidget(main_window, Qt::Window);
    set_up_dialog_window(*window, {500, 200});
    // Each element keeps its natural size, centred in its cell.
    auto* grid = new QGridLayout(window);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // 10 pixels around each element of the first row, and 10 above and below OK.
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    return window;
}

// The whole chosen name: a five-character cut would turn COM123 into COM12,
// another port, and every /dev name into "/dev/".
void on_select(const QComboBox& list, int index, ProgramState& state)
{
    state.port_name = utf8(list.itemData(index).toString());
}

// A choice from the list sets the port at once; typed text only at OK.
QComboBox* new_port_list(QWidget* window, const QList<PortEntry>& entries, ProgramState& state)
{
    auto* list = new QComboBox(window);
    list->setEditable(true);
    // As wide as twenty characters at least, and wider for a longer name.
    list->setMinimumContentsLength(20);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // An editable list takes typed text that names an entry as a choice of
    // it, on Return or on leaving the field; typed text must choose nothing.
    list->setInsertPolicy(QComboBox::NoInsert);
    QObject::disconnect(list->lineEdit(), &QLineEdit::editingFinished, list, nullptr);
    set_entries(*list, entries);
    list->setCurrentIndex(-1);
    QObject::connect(list, &QComboBox::activated, window,
                     [list, &state](int index) { on_select(*list, index, state); });
    return list;
}

QLabel* new_connection_label(QWidget* window, const EditionTexts& texts)
{
    auto* label = new QLabel(qtext(texts.port_not_connected), window);
    label->setFont(QFont("Arial", 10, QFont::Bold));
    return label;
}

// The entries follow the watcher's listings while the list lives. What the
// field shows stays, and the chosen port stays chosen while the list still
// offers it; the port to open is not touched.
void follow_listings(QComboBox* list, const AutoConnect& connector, const EditionTexts& texts)
{
    PortWatcher& watcher = connector.watcher();
    watcher.add_interest(list);
    QObject::connect(&watcher, &PortWatcher::ports_listed, list,
                     [list, &connector, &texts](const std::vector<ListedPort>& ports) {
        const QList<PortEntry> entries = port_entries(ports, connector, texts);
        if (entries_of(*list) == entries) {
            return;
        }
        const QString shown = list->currentText();
        const QVariant chosen = list->currentData();
        list->clear();
        set_entries(*list, entries);
        list->setCurrentIndex(chosen.isValid() ? list->findData(chosen) : -1);
        if (list->currentIndex() < 0) {
            list->setEditText(shown);
        }
    });
}

// The port this console reads now, the remembered one first; empty for none.
std::string port_in_use(const AutoConnect& connector)
{
    const DeviceLink& link = connector.link();
    if (link.connected_to(connector.port())) {
        return connector.port();
    }
    for (const std::string& held : link.held_ports()) {
        if (link.connected_to(held)) {
            return held;
        }
    }
    return {};
}

// What OK opens: the entry the field shows, else a port's name typed into
// it, else with the field empty the port chosen before (in another copy,
// or remembered). Nothing for typed text that names no port.
std::optional<std::string> port_to_open(const QComboBox& list, const ProgramState& state,
                                        const PortPlaces& places)
{
    const QString text = list.currentText().trimmed();
    if (text.isEmpty()) {
        return state.port_name;
    }
    if (const int entry = list.findText(text); entry >= 0) {
        return utf8(list.itemData(entry).toString());
    }
    return typed_port(utf8(text), places);
}

// The list of the ports, the connection label and OK. Opened while the
// console reads a port, it shows that port, connected.
void add_port_controls(QGridLayout* grid, ProgramState& state, AutoConnect& connector, DialogRefs& refs,
                       const LinkSignals& link_signals)
{
    QWidget* window = grid->parentWidget();
    QComboBox* list = new_port_list(window, port_entries({}, connector, state.texts), state);
    follow_listings(list, connector, state.texts);
    grid->addWidget(list, 0, 1, Qt::AlignCenter);
    QLabel* connection = new_connection_label(window, state.texts);
    const QString connected = qtext(state.texts.port_connected);
    if (const std::string in_use = port_in_use(connector); !in_use.empty()) {
        list->setCurrentIndex(list->findData(QString::fromStdString(in_use)));
        connection->setText(connected);
    }
    follow_while_latest(&link_signals, &LinkSignals::port_was_connected, refs.portcon, connection,
                        [connected](QLabel* label) { label->setText(connected); });
    refs.portcon = connection;
    auto* ok = new QPushButton(qtext(state.texts.port_ok_button), window);
    // A reader already on the port is not doubled, and no new connection is
    // announced: the label shows the one there is.
    QObject::connect(ok, &QPushButton::clicked, window, [&state, &connector, list, connection, connected] {
        const std::optional<std::string> port = port_to_open(*list, state, connector.watcher().places());
        if (!port) {
            connection->setText(qtext(state.texts.port_no_such).arg(list->currentText().trimmed()));
            return;
        }
        state.port_name = *port;
        connector.choose(state.port_name);
        connection->setText(connector.link().connected_to(state.port_name) ? connected
                                                                           : qtext(state.texts.port_not_connected));
    });
    grid->addWidget(ok, 3, 0, Qt::AlignCenter);
    grid->addWidget(connection, 3, 1, Qt::AlignCenter);
}

}  // namespace

QWidget* open_port_dialog(QWidget* main_window, ProgramState& state, AutoConnect& connector,
                          DialogRefs& refs, const LinkSignals& link_signals)
{
    QWidget* window = new_dialog_window(main_window);
    auto* grid = static_cast<QGridLayout*>(window->layout());
    grid->addWidget(new QLabel(qtext(state.texts.port_label), window), 0, 0, Qt::AlignCenter);
    // No known way to name ports here: the window keeps just its first label.
    if (connector.watcher().places().os != OsKind::other) {
        // The held ports at once; the others once the watcher's probes, off
        // this thread, have found which open.
        add_port_controls(grid, state, connector, refs, link_signals);
    }
    window->show();
    return window;
}
