#include "gui/port_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/program_state.h"
#include "editions/qt_text.h"
#include "link/auto_connect.h"
#include "gui/dialog_refs.h"
#include "gui/link_signals.h"
#include "gui/placed_window.h"
#include "link/port_watcher.h"
#include "link/serial_ports.h"

namespace {

QStringList qt_names(const std::vector<std::string>& names)
{
    QStringList list;
    for (const auto& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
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
    state.port_name = utf8(list.itemText(index));
}

// Only a choice from the list sets the port; typed text is left alone.
QComboBox* new_port_list(QWidget* window, const std::vector<std::string>& names,
                         ProgramState& state)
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
    list->addItems(qt_names(names));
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
// field shows stays, and stays chosen while the list still offers it; the
// port to open is not touched.
void follow_listings(QComboBox* list, PortWatcher& watcher)
{
    watcher.add_interest(list);
    QObject::connect(&watcher, &PortWatcher::ports_listed, list, [list](const QStringList& ports) {
        QStringList entries;
        for (int index = 0; index < list->count(); ++index) {
            entries.append(list->itemText(index));
        }
        if (entries == ports) {
            return;
        }
        const QString shown = list->currentText();
        list->clear();
        list->addItems(ports);
        list->setCurrentIndex(list->findText(shown));
        list->setEditText(shown);
    });
}

// The list of the ports that open now, the connection label and OK.
void add_port_controls(QGridLayout* grid, const std::vector<std::string>& names,
                       ProgramState& state, AutoConnect& connector, DialogRefs& refs,
                       const LinkSignals& link_signals)
{
    QWidget* window = grid->parentWidget();
    QComboBox* list = new_port_list(window, names, state);
    follow_listings(list, connector.watcher());
    grid->addWidget(list, 0, 1, Qt::AlignCenter);
    QLabel* connection = new_connection_label(window, state.texts);
    follow_while_latest(&link_signals, &LinkSignals::port_was_connected, refs.portcon, connection,
                        [shown = qtext(state.texts.port_connected)](QLabel* label) { label->setText(shown); });
    refs.portcon = connection;
    auto* ok = new QPushButton(qtext(state.texts.port_ok_button), window);
    QObject::connect(ok, &QPushButton::clicked, window, [&state, &connector] {
        connector.choose(state.port_name);
    });
    grid->addWidget(ok, 3, 0, Qt::AlignCenter);
    grid->addWidget(connection, 3, 1, Qt::AlignCenter);
}

}  // namespace

QWidget* open_port_dialog(QWidget* main_window, ProgramState& state, AutoConnect& connector,
                          DialogRefs& refs, const LinkSignals& link_signals, OsKind os)
{
    QWidget* window = new_dialog_window(main_window);
    auto* grid = static_cast<QGridLayout*>(window->layout());
    grid->addWidget(new QLabel(qtext(state.texts.port_label), window), 0, 0, Qt::AlignCenter);
    try {
        add_port_controls(grid, serial_ports(os), state, connector, refs, link_signals);
    } catch (const UnsupportedPlatform&) {
        // No known way to name ports here: the window keeps just its first label.
    }
    window->show();
    return window;
}
