/*
 * Builds and shows a message box without blocking the caller.
 */
#include "gui/common/note_box.h"

#include <QMessageBox>

QMessageBox* open_note_box(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), because modality does not change on a visible window.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}
