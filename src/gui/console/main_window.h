#pragma once

#include <functional>

#include <QMainWindow>

#include "editions/edition_texts.h"

// What the entries of the Settings menu do.
struct MenuActions {
    std::function<void()> com;
    std::function<void()> device_configuration;
    std::function<void()> wifi_configuration;
    std::function<void()> history;
    std::function<void()> log;
    std::function<void()> supervisor_pin;
    std::function<void()> lock;
    // Asked at Exit and at the window's close button: true lets the window
    // close now; false keeps it open, and whoever said so closes it later.
    std::function<bool()> may_exit;
};

// The one permanent window. Closing it, from its close button or from Exit,
// stops the event loop; start-up then ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const EditionTexts& texts);

    void build_menu(const MenuActions& actions);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const EditionTexts& texts_;
    std::function<bool()> may_exit_;
};
