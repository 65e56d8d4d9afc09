/*
 * Builds the Wi-Fi window and ties it to the reader in both directions. A button's click reads the
 * fields through DialogRefs, encodes them as hex text and queues a command in state.pending; the
 * answers come back as LinkSignals and change the scan list and the status labels. Both directions
 * look at DialogRefs at the moment of the click or event, so opening another copy redirects them
 * without reconnecting anything. The state, refs and signals passed in are kept by reference and
 * must outlive the windows.
 */
#include "gui/scanner/wifi_config_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QUrl>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>

#include "gui/common/placed_window.h"
#include "editions/qt_text.h"
#include "gui/scanner/dialog_refs.h"
#include "gui/scanner/link_signals.h"
#include "link/program_state.h"
#include "link/protocol.h"

namespace {

// With the scan list's window closed nothing is queued, as the results would have nowhere to go.
void scan_WiFi(ProgramState& state, const DialogRefs& refs)
{
    if (!refs.wscr) {
        return;
    }
    // Replaces the whole text, so the results of an earlier scan are gone before the new lines are
    // appended below this one.
    refs.wscr->setPlainText(qtext(state.texts.wifi_scanning) + '\n');
    state.pending.queue_command(to_hex_text(SCAN_REQUEST), CommandKind::scan_wifi);
}

// Which server the scanner posts to, as the audit trail keeps it: scheme,
// host and port only, since a login, a path or a query may carry a secret.
// Read without a scheme, "admin:secret@host" would take "admin" for one.
QString server_of(const QString& typed)
{
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
    const QString text = typed.trimmed();
    // The added slashes make QUrl read the text as host and port instead of a path or a scheme:
    // "admin:secret@host:8080/a" becomes "//admin:secret@host:8080/a", with host "host" and port
    // 8080.
    const QUrl url(scheme.match(text).hasMatch() ? text : "//" + text);
    // Empty or unreadable input ends here, so the audit entry carries an empty server and not the
    // raw text, which could hold a secret.
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QString server =
        url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (server.startsWith(QStringLiteral("//"))) {
        server.remove(0, 2);
    }
    return server;
}

// Waits until the operator dismisses the box.
void warn(QWidget* window, std::string_view title, std::string_view text)
{
    QMessageBox::information(window, qtext(title), qtext(text));
}

// The command carries the texts as typed; the box only warns, and the
// command is queued once it has been dismissed.
void set_wifi(QWidget* window, ProgramState& state, const DialogRefs& refs)
{
    if (!refs.ssid || !refs.pw) {
        return;
    }
    // Copied before the box opens, so what is sent and recorded is what the fields held at the
    // click, whatever the box's event loop handles meanwhile.
    const QString network_name = refs.ssid->text();
    const QString password = refs.pw->text();
    // Trimmed for this test only: a name of three spaces brings up the box, yet is sent as three
    // spaces.
    if (network_name.trimmed().isEmpty() || password.trimmed().isEmpty()) {
        warn(window, state.texts.wifi_credentials_missing_title, state.texts.wifi_credentials_missing_text);
    }
    state.pending.queue_command(to_hex_text(encode_credentials(utf8(network_name), utf8(password))),
                                CommandKind::set_wifi);
    // The network name alone goes into the audit trail; the password must stay out of it.
    state.audit.record(audit_action::wifi_set, utf8(network_name));
}

// Works as set_wifi does: an empty URL brings up the box and is still queued afterwards. The
// device gets the full text, the audit trail just the part server_of leaves.
void set_URL(QWidget* window, ProgramState& state, const DialogRefs& refs)
{
    if (!refs.url) {
        return;
    }
    const QString url = refs.url->text();
    if (url.trimmed().isEmpty()) {
        warn(window, state.texts.wifi_url_missing_title, state.texts.wifi_url_missing_text);
    }
    state.pending.queue_command(to_hex_text(encode_url(utf8(url))), CommandKind::set_url);
    state.audit.record(audit_action::url_set, utf8(server_of(url)));
}

// Centred in its width of characters.
void add_label(QWidget* window, std::string_view text, int characters, double x, double y)
{
    auto* label = new QLabel(qtext(text), window);
    label->setAlignment(Qt::AlignCenter);
    label->resize(characters_wide(label, characters), label->sizeHint().height());
    place(label, x, y);
}

QLineEdit* add_entry(QWidget* window, double x, double y)
{
    auto* entry = new QLineEdit(window);
    place(entry, x, y);
    return entry;
}

// 30 characters by 10 lines of text, with the scroll bar beside them.
QPlainTextEdit* add_scan_list(QWidget* window)
{
    auto* list = new QPlainTextEdit(window);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Doubled because frame and document margin lie on both sides: a frame of 1 and a margin of 4
    // pixels give 2 * (1 + 4) = 10.
    const int margins = 2 * (list->frameWidth() + static_cast<int>(list->document()->documentMargin()));
    list->resize(characters_wide(list, 30) + margins + list->verticalScrollBar()->sizeHint().width(),
                 10 * list->fontMetrics().lineSpacing() + margins);
    place(list, 0.1, 0.05);
    return list;
}

// Inserted at the end of the document exactly as given, without moving the
// operator's view: only the end of a scan list scrolls the list.
void append_to_scan_list(QPlainTextEdit* list, const QString& text)
{
    // A cursor on the document is used because appendPlainText would start a new paragraph for
    // each piece, while the scan text already brings its own line breaks.
    QTextCursor end(list->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

// Connects one copy's list to the scan events. Lines and the failure text are added as they come;
// the jump to the bottom waits for the scan's completion.
void follow_scan(const LinkSignals& link_signals, const DialogRefs& refs, QPlainTextEdit* wscr,
                 const EditionTexts& texts)
{
    const QString failed = qtext(texts.wifi_scan_failed) + '\n';
    follow_while_latest(&link_signals, &LinkSignals::scan_text_arrived, refs.wscr, wscr, append_to_scan_list);
    follow_while_latest(&link_signals, &LinkSignals::scan_has_failed, refs.wscr, wscr,
                        [failed](QPlainTextEdit* list) { append_to_scan_list(list, failed); });
    follow_while_latest(&link_signals, &LinkSignals::scan_was_completed, refs.wscr, wscr, [](QPlainTextEdit* list) {
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

// The labels of one copy, fixed for the life of its connections, while DialogRefs moves on to the
// next copy opened.
struct StatusFields {
    QLabel* wifi_status;
    QLabel* set_url_status;
    QLabel* post_url_status;
};

// The reader's answers reach the status fields of the copy opened last; every
// command sent empties them.
void follow_answers(const LinkSignals& link_signals, const DialogRefs& refs, const StatusFields& fields,
                    const EditionTexts& texts)
{
    const auto clear = [](QLabel* field) { field->clear(); };
    // Converts the text once, when connecting; the returned handler owns its QString and needs
    // nothing from the edition texts later.
    const auto show = [](std::string_view text) { return [shown = qtext(text)](QLabel* field) { field->setText(shown); }; };
    const QString connected = qtext(texts.wifi_connected);
    const QString disconnected = qtext(texts.wifi_disconnected);
    follow_while_latest(&link_signals, &LinkSignals::command_was_sent, refs.wifi_status, fields.wifi_status, clear);
    follow_while_latest(&link_signals, &LinkSignals::command_was_sent, refs.set_url_status, fields.set_url_status, clear);
    follow_while_latest(&link_signals, &LinkSignals::command_was_sent, refs.post_url_status, fields.post_url_status, clear);
    follow_while_latest(&link_signals, &LinkSignals::wifi_state_changed, refs.wifi_status, fields.wifi_status,
                        [connected, disconnected](QLabel* field, bool on) { field->setText(on ? connected : disconnected); });
    follow_while_latest(&link_signals, &LinkSignals::url_was_accepted, refs.set_url_status, fields.set_url_status,
                        show(texts.wifi_url_success));
    follow_while_latest(&link_signals, &LinkSignals::was_posted, refs.post_url_status, fields.post_url_status,
                        show(texts.wifi_post));
    // The posted text therefore lasts until the burst ends or the next command is sent, whichever
    // comes first.
    follow_while_latest(&link_signals, &LinkSignals::burst_was_completed, refs.post_url_status,
                        fields.post_url_status, clear);
    // A command that could not be sent fails in the field that would have
    // shown its answer: the Wi-Fi state for a scan or Set WiFi, the URL's for Set URL.
    const QString fail = qtext(texts.device_fail);
    follow_while_latest(&link_signals, &LinkSignals::command_has_failed, refs.wifi_status, fields.wifi_status,
                        [fail](QLabel* field, CommandKind kind) {
                            // Both failure handlers see every failed command and pick by kind: a
                            // failed set_url leaves the Wi-Fi state as it is, and a failed scan
                            // leaves the URL's.
                            if (kind == CommandKind::scan_wifi || kind == CommandKind::set_wifi) {
                                field->setText(fail);
                            }
                        });
    follow_while_latest(&link_signals, &LinkSignals::command_has_failed, refs.set_url_status,
                        fields.set_url_status, [fail](QLabel* field, CommandKind kind) {
                            if (kind == CommandKind::set_url) {
                                field->setText(fail);
                            }
                        });
}

// The window is the connection's context, so the action cannot run once the window is gone, even
// though it may capture the window's pointer.
template <typename Action>
void add_button(QWidget* window, std::string_view text, double y, Action action)
{
    auto* button = new QPushButton(qtext(text), window);
    place(button, 0.65, y);
    QObject::connect(button, &QPushButton::clicked, window, action);
}

}  // namespace

QWidget* open_wifi_configuration(QWidget* main_window, ProgramState& state, DialogRefs& refs,
                                 LinkSignals& link_signals)
{
    const EditionTexts& texts = state.texts;
    QWidget* window = new_placed_window(main_window, texts.wifi_title, 300, 500, 500, 100);

    add_label(window, texts.wifi_list_label, 20, 0.1, 0.0);
    QPlainTextEdit* wscr = add_scan_list(window);
    add_button(window, texts.wifi_scan_button, 0.4, [&state, &refs] { scan_WiFi(state, refs); });
    add_label(window, texts.wifi_ssid_label, 10, 0.1, 0.5);
    QLineEdit* ssid = add_entry(window, 0.49, 0.5);
    QLineEdit* pw = add_entry(window, 0.49, 0.6);
    // Hides the characters on screen only; text() still returns the real password to set_wifi.
    pw->setEchoMode(QLineEdit::Password);
    add_label(window, texts.wifi_password_label, 15, 0.1, 0.6);
    // The window passed is the one clicked, so the box belongs to it, while the fields read are
    // those of the copy opened last.
    add_button(window, texts.wifi_set_wifi_button, 0.7, [window, &state, &refs] { set_wifi(window, state, refs); });
    QLabel* wifi_status = add_status_field(window, "", {80, 22}, 0.35, 0.7);
    add_label(window, texts.wifi_url_label, 20, 0.1, 0.75);
    add_button(window, texts.wifi_set_url_button, 0.9, [window, &state, &refs] { set_URL(window, state, refs); });
    auto* url = new QLineEdit(window);
    url->resize(250, 30);
    place(url, 0.1, 0.8);
    // Both URL fields start with a text, unlike the Wi-Fi state; the first command sent empties
    // all three.
    QLabel* set_url_status = add_status_field(window, texts.wifi_url_status_start, {60, 22}, 0.35, 0.9);
    QLabel* post_url_status = add_status_field(window, texts.wifi_url_status_start, {60, 22}, 0.1, 0.9);

    follow_scan(link_signals, refs, wscr, texts);
    follow_answers(link_signals, refs, {wifi_status, set_url_status, post_url_status}, texts);
    // From these assignments on, the previous copy's elements fail the test in follow_while_latest
    // and keep what they last showed. They all run in one go on the GUI thread, so no event finds
    // the refs split between two copies.
    refs.wscr = wscr;
    refs.ssid = ssid;
    refs.pw = pw;
    refs.url = url;
    refs.wifi_status = wifi_status;
    refs.set_url_status = set_url_status;
    refs.post_url_status = post_url_status;
    window->show();
    return window;
}
