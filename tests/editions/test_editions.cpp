/*
 * Compares chosen texts of the English and Spanish editions with the same texts typed out here.
 * The data slot puts each text and its expected spelling in a row, and the test slot runs once for
 * each row, so one wrong entry is reported by name and does not hide the others. A text changed on
 * purpose has to be changed here as well.
 */
#include <QTest>

#include "editions/edition_texts.h"

// Entries where a slip is easy: one English word with two Spanish counterparts,
// blanks at either end, and the letters outside ASCII.
class TestEditions : public QObject {
    Q_OBJECT

private slots:
    void entries_are_letter_for_letter_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, std::string_view actual, const char* expected) {
            // A string_view need not end in a zero, so its size is passed along. Both sides are
            // read as UTF-8, which keeps letters such as Ñ and the degree sign whole.
            QTest::newRow(name) << QString::fromUtf8(actual.data(), qsizetype(actual.size()))
                                << QString::fromUtf8(expected);
        };
        const EditionTexts& en = english_texts();
        const EditionTexts& sp = spanish_texts();
        row("sp new reading id", sp.new_reading_id, "INVITADA");
        row("sp emptied id", sp.edit_empty_id, "INVITIDA");
        row("en emptied id", en.edit_empty_id, "GUEST");
        // Differs from the history heading below only in the capital E, which the comparison tells
        // apart.
        row("sp main heading", sp.main_headings[0], "ID de Empleado");
        row("sp history heading", sp.history_headings[0], "ID de empleado");
        row("sp record edit label", sp.update_id_label, "ID de empleado");
        row("en done first line", en.history_done_first_line, " Export Completed ");
        row("sp done first line", sp.history_done_first_line, " Export Completed ");
        row("done second line", en.history_done_second_line,
            " Please check into the data_log folder");
        row("en credentials text", en.wifi_credentials_missing_text, " Falta SSID o contraseña!");
        row("sp credentials text", sp.wifi_credentials_missing_text, " Falta SSID o contraseña!");
        row("credentials title", sp.wifi_credentials_missing_title, "Info! ");
        row("url title", en.wifi_url_missing_title, "Información! ");
        row("url text", sp.wifi_url_missing_text, " Falta URL!");
        row("url status start", en.wifi_url_status_start, " ");
        row("port label", sp.port_label, "COM PORT ");
        row("sp id caption", sp.id_caption, "CARNÉ DE IDENTIDAD");
        row("en caption start", en.temperature_caption_start, "Temperature-(° )");
        row("sp caption start", sp.temperature_caption_start, "Temperatura-(° )");
        row("sp caption prefix", sp.temperature_caption_prefix, "Temperatura-(");
        row("sp menu", sp.menu_label, "AJUSTES");
        row("sp menu entry", sp.menu_exit, "Exit");
        row("sp export all", sp.history_export_all_button, "Exportar TODO");
        row("sp export header", sp.export_header[0], "ID DE EMPLEADO");
        row("sp slight word", sp.status_slight, "LEVE");
    }

    void entries_are_letter_for_letter()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        // An exact comparison: case, accents and blanks at either end all count.
        QCOMPARE(actual, expected);
    }
};

// No application object is made, since comparing texts needs no event loop.
QTEST_APPLESS_MAIN(TestEditions)
#include "test_editions.moc"
