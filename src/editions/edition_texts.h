#pragma once

#include <array>
#include <string_view>

// Every text one edition shows, stores or exports, one entry per use.
// The same English word can have different Spanish counterparts in different
// places, so entries are named after where they are used, never after the text.
struct EditionTexts {
    // Main window
    std::string_view window_title;
    // The first start on a store from before reading identities, while each
    // reading gets its identity
    std::string_view store_upgrade_text;
    std::string_view total_reading_caption;
    std::string_view total_person_caption;
    std::string_view low_caption;
    std::string_view normal_caption;
    std::string_view slight_caption;
    std::string_view high_caption;
    std::string_view start_value;
    std::string_view temperature_caption_start;
    std::string_view temperature_caption_prefix;
    std::string_view mac_start;
    std::string_view wifi_indicator;
    std::string_view com_indicator;
    std::string_view site_indicator;
    std::string_view id_caption;
    std::string_view name_caption;
    std::string_view contact_caption;
    std::array<std::string_view, 7> main_headings;
    std::string_view menu_label;
    std::string_view menu_com;
    std::string_view menu_device_configuration;
    std::string_view menu_wifi_configuration;
    std::string_view menu_export;
    std::string_view menu_open_log;
    std::string_view menu_exit;

    // Words stored with readings
    std::string_view status_low;
    std::string_view status_normal;
    std::string_view status_slight;
    std::string_view status_high;
    std::string_view new_reading_id;
    std::string_view new_reading_name;
    std::string_view new_reading_contact;
    std::string_view edit_empty_id;
    std::string_view edit_empty_name;
    std::string_view edit_empty_contact;

    // Record edit dialog
    std::string_view update_title;
    std::string_view update_id_label;
    std::string_view update_name_label;
    std::string_view update_contact_label;
    std::string_view update_button;
    std::string_view update_store_busy;

    // Port dialog
    std::string_view port_label;
    std::string_view port_not_connected;
    std::string_view port_connected;
    std::string_view port_ok_button;
    // The connection label when OK finds a typed name that names no port; %1 the name
    std::string_view port_no_such;

    // Device configuration dialog
    std::string_view device_title;
    std::string_view device_celsius;
    std::string_view device_fahrenheit;
    std::string_view device_surface;
    std::string_view device_body;
    std::string_view device_counter;
    std::string_view device_alarm_label;
    std::string_view device_read_button;
    std::string_view device_write_button;
    std::string_view device_clear_button;
    std::string_view device_success;
    std::string_view device_fail;

    // Wi-Fi configuration dialog
    std::string_view wifi_title;
    std::string_view wifi_list_label;
    std::string_view wifi_ssid_label;
    std::string_view wifi_password_label;
    std::string_view wifi_url_label;
    std::string_view wifi_scan_button;
    std::string_view wifi_set_wifi_button;
    std::string_view wifi_set_url_button;
    std::string_view wifi_url_status_start;
    std::string_view wifi_connected;
    std::string_view wifi_disconnected;
    std::string_view wifi_url_success;
    std::string_view wifi_post;
    std::string_view wifi_scanning;
    std::string_view wifi_scan_failed;
    std::string_view wifi_credentials_missing_title;
    std::string_view wifi_credentials_missing_text;
    std::string_view wifi_url_missing_title;
    std::string_view wifi_url_missing_text;

    // History window
    std::string_view history_title;
    std::array<std::string_view, 7> history_headings;
    std::string_view history_date_label;
    std::string_view history_search_button;
    std::string_view history_whole_site;
    std::string_view history_console_heading;
    std::string_view history_export_button;
    std::string_view history_export_all_button;
    std::string_view history_no_data_title;
    std::string_view history_no_data_text;
    std::string_view history_done_title;
    std::string_view history_done_first_line;
    std::string_view history_done_second_line;
    // The export progress dialog's button that stops the export
    std::string_view history_cancel_button;

    // Header row of an exported worksheet
    std::array<std::string_view, 7> export_header;

    // Summary sheet of an exported workbook: readings per hour and class
    std::string_view summary_sheet_name;
    std::string_view summary_hour_heading;
    // LOW, NORMAL, SLIGHT, HIGH
    std::array<std::string_view, 4> summary_class_headings;
    std::string_view summary_chart_title;
    std::string_view summary_count_axis;

    // The site's week workbook: its summary sheet (under summary_sheet_name,
    // with the console and class headings above) and a sheet per console of
    // readings per day and hour
    std::string_view week_total_heading;
    std::string_view week_high_acknowledged_heading;
    std::string_view week_high_open_heading;
    std::string_view week_hours_offline_heading;
    std::string_view week_day_heading;
    std::string_view week_chart_title;
    // The week's cases in the summary: closed by outcome (cleared by
    // retest, by thermometer, sent home, referred, admitted by the
    // supervisor, left before a retest), still open at the week's end, and
    // the median minutes from the HIGH to the outcome
    std::array<std::string_view, 6> week_case_outcome_headings;
    std::string_view week_cases_open_heading;
    std::string_view week_case_minutes_heading;

    // History window's chart: its tooltip's total, and the console's share
    std::string_view chart_total;

    // A case after a HIGH: a row's state in the Open cases window, after the
    // time, temperature and person ("14:03:07 38.4 Marta Vidal, retest from
    // 14:14"); %1: the hour and minute from which the retest is due
    std::string_view case_retest_from;
    std::string_view case_retest_due;
    std::string_view case_confirmed;
    std::string_view case_overdue;
    std::string_view case_retest_next_reading;

    // Site: the S indicator's tooltip line when this PC's clock is more than
    // two minutes off the server's; %1 the amount (site_clock_minutes,
    // _hours or _days, each %1 two or more), %2 ahead or behind
    std::string_view site_clock_off;
    std::string_view site_clock_ahead;
    std::string_view site_clock_behind;
    std::string_view site_clock_minutes;
    std::string_view site_clock_hours;
    std::string_view site_clock_days;
    // Security desk: a tile's accessible description, its parts joined by
    // ", ": presence, scanner link, "%1 waiting", "last %1 %2 %3" (time,
    // class, temperature) or "last none", "today %1: low %2, normal %3,
    // slight %4, high %5"
    std::string_view desk_online;
    std::string_view desk_stale;
    std::string_view desk_offline;
    std::string_view desk_scanner_connected;
    std::string_view desk_scanner_disconnected;
    std::string_view desk_scanner_none;
    std::string_view desk_waiting;
    std::string_view desk_last;
    std::string_view desk_last_none;
    std::string_view desk_today;
    // After a clean stop, in place of the presence; %1 its time, "14:03"
    std::string_view desk_stopped_at;
    // The console's clock off the server's by more than 2 minutes, the last
    // part: "clock %1 behind" or "clock %1 ahead", %1 "1 day", "3 hours"...
    std::string_view desk_clock_behind;
    std::string_view desk_clock_ahead;
    std::string_view desk_one_day;
    std::string_view desk_days;
    std::string_view desk_one_hour;
    std::string_view desk_hours;
    std::string_view desk_one_minute;
    std::string_view desk_minutes;

    // Supervisor: the menu entries, the PIN dialog and the PIN change dialog
    std::string_view menu_supervisor_pin;
    std::string_view menu_lock;
    std::string_view pin_title;
    std::string_view pin_label;
    std::string_view pin_ok_button;
    std::string_view pin_cancel_button;
    std::string_view pin_checking;
    std::string_view pin_wrong;
    // %1: the seconds left
    std::string_view pin_refused;
    std::string_view pin_damaged;
    std::string_view pin_current_label;
    std::string_view pin_new_label;
    std::string_view pin_repeat_label;
    std::string_view pin_too_short;
    std::string_view pin_mismatch;
    std::string_view pin_not_saved;
    // Where the console cannot set the PIN itself. %1: the machine-wide file
    std::string_view pin_none_set;
    std::string_view pin_machine_wide;

    // The security desk's site view: its window, the unreachable banner
    // (%1: the time it went), a tile's state line (%1: the state, %2: since
    // when), the alarm windows (%1: the console), the week report
    std::string_view desk_title;
    std::string_view desk_unreachable;
    std::string_view desk_state_since;
    std::string_view desk_high_at;
    std::string_view desk_offline_at;
    std::string_view desk_scanner_at;
    std::string_view desk_alarm_time;
    std::string_view desk_alarm_temperature;
    std::string_view desk_alarm_person;
    std::string_view desk_comment;
    std::string_view desk_acknowledge;
    std::string_view desk_silence;
    std::string_view desk_acknowledged;
    std::string_view desk_report_button;
    std::string_view desk_report_title;
    std::string_view desk_report_week;
    // %1: the ISO week, %2 and %3: its Monday and Sunday
    std::string_view desk_report_range;
    std::string_view desk_report_write;
    std::string_view desk_report_cancel;
    // %1: the workbook's path
    std::string_view desk_report_done;
    std::string_view desk_report_failed;
    // --site-view without [site] desk=, on standard error
    std::string_view desk_needs_login;
};

const EditionTexts& english_texts();
const EditionTexts& spanish_texts();
