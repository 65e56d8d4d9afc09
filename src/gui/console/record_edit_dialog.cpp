#include "gui/console/record_edit_dialog.h"

#include <iostream>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editions/qt_text.h"
#include "gui/common/placed_window.h"
#include "gui/console/readings_table.h"
#include "readings/reading_record.h"
#include "readings/store.h"
#include "readings/unstored_readings.h"

namespace {

constexpr int entry_width_chars = 20;

struct Entries {
    QLineEdit* emp_entry;
    QLineEdit* name_entry;
    QLineEdit* contact_entry;
    QLabel* busy;
};

// Only an empty entry takes the placeholder; blanks are kept as typed.
QString text_or(const QLineEdit* entry, std::string_view placeholder)
{
    return entry->text().isEmpty() ? qtext(placeholder) : entry->text();
}

// The button's handler: acts on the row focused now, not when the dialog
// opened, and on that row's reading alone. The row shows the new texts only
// once the store has them. A store held by another writer is not waited
// for: the dialog says so and keeps what was typed for another press.
void update(QWidget* uwin, const Entries& entries, QTreeWidget* table, const EditionTexts& texts,
            UnstoredReadings& unstored, const IdentityEdited& edited)
{
    const QString employee_id = text_or(entries.emp_entry, texts.edit_empty_id);
    const QString name = text_or(entries.name_entry, texts.edit_empty_name);
    const QString contact = text_or(entries.contact_entry, texts.edit_empty_contact);
    QTreeWidgetItem* row = table ? table->currentItem() : nullptr;
    // The focused row is the highlighted one; a row current without the
    // highlight was not chosen.
    if (row != nullptr && row->isSelected()) {
        try {
            unstored.edit_identity({utf8(employee_id), utf8(name), utf8(contact)},
                                   {reading_id_of(*row), utf8(row->text(column_index(Column::date))),
                                    utf8(row->text(column_index(Column::time)))});
        } catch (const StoreBusy&) {
            entries.busy->show();
            return;
        } catch (const StoreError& error) {
            // The dialog stays open: pressing Update again retries.
            std::cerr << "Kelvaro: identity not stored: " << error.what() << '\n';
            return;
        }
        row->setText(column_index(Column::employee_id), employee_id);
        row->setText(column_index(Column::name), name);
        row->setText(column_index(Column::contact), contact);
        if (edited) {
            edited(reading_id_of(*row), utf8(row->text(column_index(Column::date))),
                   utf8(row->text(column_index(Column::time))));
        }
    }
    uwin->close();
}

QLineEdit* add_entry(QVBoxLayout* layout, const char* name)
{
    auto* entry = new QLineEdit(layout->parentWidget());
    entry->setObjectName(name);
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('0'))
                             * entry_width_chars
                         + 8);
    layout->addWidget(entry, 0, Qt::AlignHCenter);
    return entry;
}

void add_caption(QVBoxLayout* layout, std::string_view text)
{
    layout->addWidget(new QLabel(qtext(text), layout->parentWidget()), 0, Qt::AlignHCenter);
}

QWidget* new_uwin(QWidget* main_window, const EditionTexts& texts)
{
    auto* uwin = new QWidget(main_window, Qt::Window);
    uwin->setObjectName("uwin");
    set_up_dialog_window(*uwin, texts.update_title, {300, 300}, {500, 200});
    return uwin;
}

}  // namespace

QWidget* open_record_edit_dialog(QWidget* main_window, QTreeWidget& table, const EditionTexts& texts,
                                 UnstoredReadings& unstored, IdentityEdited edited)
{
    QWidget* uwin = new_uwin(main_window, texts);
    auto* layout = new QVBoxLayout(uwin);
    // 10 pixels above the first element and 10 + 10 between neighbours.
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(20);
    add_caption(layout, texts.update_id_label);
    Entries entries{};
    entries.emp_entry = add_entry(layout, "emp_entry");
    add_caption(layout, texts.update_name_label);
    entries.name_entry = add_entry(layout, "name_entry");
    add_caption(layout, texts.update_contact_label);
    entries.contact_entry = add_entry(layout, "contact_entry");
    auto* button = new QPushButton(qtext(texts.update_button), uwin);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Outside the layout, which the seven elements fill: along the bottom
    // edge, below the button, so that nothing moves when it shows.
    entries.busy = new QLabel(qtext(texts.update_store_busy), uwin);
    entries.busy->setObjectName("store_busy");
    entries.busy->setAlignment(Qt::AlignCenter);
    // Wrapped, since some systems' fonts make the line wider than the window.
    entries.busy->setWordWrap(true);
    const int busy_height = entries.busy->heightForWidth(uwin->width());
    entries.busy->setGeometry(0, uwin->height() - busy_height - 4, uwin->width(), busy_height);
    entries.busy->hide();

    const QPointer<QTreeWidget> treev(&table);
    QObject::connect(button, &QPushButton::clicked, uwin,
                     [uwin, entries, treev, &texts, &unstored, edited = std::move(edited)] {
                         update(uwin, entries, treev, texts, unstored, edited);
                     });
    entries.emp_entry->setFocus();
    uwin->show();
    return uwin;
}

bool is_record_edit_dialog(const QWidget* window)
{
    return window != nullptr && window->objectName() == QLatin1String("uwin");
}

void fill_record_edit_dialog(QWidget& dialog, const PeopleDirectory& directory, const std::string& badge)
{
    const PersonIdentity person = directory.find(badge).value_or(PersonIdentity{badge, {}, {}});
    dialog.findChild<QLineEdit*>("emp_entry")->setText(qtext(person.employee_id));
    dialog.findChild<QLineEdit*>("name_entry")->setText(qtext(person.name));
    dialog.findChild<QLineEdit*>("contact_entry")->setText(qtext(person.contact));
}
