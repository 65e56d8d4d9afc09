#pragma once

#include <QObject>
#include <QString>

#include "link/link_events.h"

// The reader's events as signals on the GUI thread: each event is emitted
// there while the reader waits, so the dialogs connected to a signal have
// handled it before the reader reads its next line. GUI thread and readers.
class LinkSignals : public QObject, public LinkEvents {
    Q_OBJECT
public:
    explicit LinkSignals(QObject* parent = nullptr);

    void port_connected() override;
    void command_sent() override;
    void command_failed(CommandKind kind) override;
    void check_states_changed() override;
    void wifi_state(bool connected) override;
    void scan_line(const std::string& text) override;
    void scan_failed() override;
    void scan_complete() override;
    void write_acknowledged(bool accepted) override;
    void configuration_answered() override;
    void alarm_read(std::uint16_t tenths) override;
    void url_accepted() override;
    void posted() override;
    void burst_completed() override;

signals:
    void port_was_connected();
    void command_was_sent();
    void command_has_failed(CommandKind kind);
    void check_states_were_changed();
    void wifi_state_changed(bool connected);
    // With its line break.
    void scan_text_arrived(const QString& text);
    void scan_has_failed();
    void scan_was_completed();
    void write_was_acknowledged(bool accepted);
    void configuration_was_answered();
    // The alarm as the entry shows it.
    void alarm_was_read(const QString& text);
    void url_was_accepted();
    void was_posted();
    void burst_was_completed();

private:
    template <typename Emit>
    void emit_on_gui(Emit emit_signal);
};
