/*
 * Hands the reader's events to the dialogs as Qt signals. Each override wraps one emit in a lambda
 * and passes it through emit_on_gui to run_on_gui, which runs it on the GUI thread; an event that
 * carries text has its QString built first, on the calling thread.
 */
#include "gui/scanner/link_signals.h"

#include "gui/common/gui_thread.h"
#include "link/protocol.h"

LinkSignals::LinkSignals(QObject* parent) : QObject(parent) {}

template <typename Emit>
void LinkSignals::emit_on_gui(Emit emit_signal)
{
    // The references to emit_signal here, and to line and shown in the callers, stay valid only
    // because the reader waits until the emission is over.
    run_on_gui(this, [&emit_signal] { emit_signal(); });
}

void LinkSignals::port_connected()
{
    emit_on_gui([this] { emit port_was_connected(); });
}

void LinkSignals::command_sent()
{
    emit_on_gui([this] { emit command_was_sent(); });
}

void LinkSignals::command_failed(CommandKind kind)
{
    emit_on_gui([this, kind] { emit command_has_failed(kind); });
}

void LinkSignals::check_states_changed()
{
    emit_on_gui([this] { emit check_states_were_changed(); });
}

void LinkSignals::wifi_state(bool connected)
{
    emit_on_gui([this, connected] { emit wifi_state_changed(connected); });
}

// Latin-1 maps each byte to one character, so no byte fails to decode: "abc" is emitted as "abc"
// and a line break.
void LinkSignals::scan_line(const std::string& text)
{
    // Made here, on the reader's thread, so no shared Qt data crosses over.
    const QString line = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) + '\n';
    emit_on_gui([this, &line] { emit scan_text_arrived(line); });
}

void LinkSignals::scan_failed()
{
    emit_on_gui([this] { emit scan_has_failed(); });
}

void LinkSignals::scan_complete()
{
    emit_on_gui([this] { emit scan_was_completed(); });
}

void LinkSignals::write_acknowledged(bool accepted)
{
    emit_on_gui([this, accepted] { emit write_was_acknowledged(accepted); });
}

void LinkSignals::configuration_answered()
{
    emit_on_gui([this] { emit configuration_was_answered(); });
}

void LinkSignals::alarm_read(std::uint16_t tenths)
{
    const QString shown = QString::fromStdString(alarm_text(tenths));
    emit_on_gui([this, &shown] { emit alarm_was_read(shown); });
}

void LinkSignals::url_accepted()
{
    emit_on_gui([this] { emit url_was_accepted(); });
}

void LinkSignals::posted()
{
    emit_on_gui([this] { emit was_posted(); });
}

void LinkSignals::burst_completed()
{
    emit_on_gui([this] { emit burst_was_completed(); });
}
