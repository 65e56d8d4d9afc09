#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include "readings/dialog_fields.h"

// Program-wide references to the dialog elements the reader writes. Each
// points to the element of the copy opened last and goes null when that
// window is destroyed. GUI thread only.
struct DialogRefs {
    QPointer<QLabel> portcon;
    QPointer<QLabel> rdcs;
    QPointer<QLabel> wdcs;
    QPointer<QLineEdit> e1;
    QPointer<QLabel> wifi_status;
    QPointer<QLabel> set_url_status;
    QPointer<QLabel> post_url_status;
    QPointer<QPlainTextEdit> wscr;
    // Read by the Wi-Fi dialog's buttons only; the reader never writes them.
    QPointer<QLineEdit> ssid;
    QPointer<QLineEdit> pw;
    QPointer<QLineEdit> url;
};

// DialogFields for the reader: every update runs on the GUI thread while the
// reader waits; an update for a closed dialog is dropped.
class GuiDialogFields : public QObject, public DialogFields {
    Q_OBJECT
public:
    GuiDialogFields(DialogRefs& refs, QObject* parent = nullptr);

    void set_field_text(DialogField field, const std::string& text) override;
    void append_scan_text(const std::string& text) override;
    void scroll_scan_list_to_end() override;
    void show_check_states() override;

signals:
    // Open device dialogs show the check states again.
    void check_states_changed();

private:
    DialogRefs& refs_;
};
