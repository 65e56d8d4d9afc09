#pragma once

#include <string>

// Dialog elements the reader writes: each refers to the copy of its dialog
// opened last. An update for a dialog that is not open is dropped.
enum class DialogField { portcon, rdcs, wdcs, e1, wifi_status, set_url_status, post_url_status };

// Callable from any thread, like Dashboard: carried out on the GUI thread in
// call order, returning once done.
class DialogFields {
public:
    virtual ~DialogFields() = default;

    // text is UTF-8.
    virtual void set_field_text(DialogField field, const std::string& text) = 0;
    // Appends the text and a line break to the scan list; text is raw line bytes (Latin-1).
    virtual void append_scan_text(const std::string& text) = 0;
    virtual void scroll_scan_list_to_end() = 0;
    // The check boxes of open device dialogs show the current check states again.
    virtual void show_check_states() = 0;
};
