/*
 * Sets up the main window's menu and decides whether the window may close. The Exit entry and the
 * close button both end in closeEvent, which asks the may_exit callback kept by build_menu before
 * it stops the event loop.
 */
#include "gui/console/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "editions/qt_text.h"

MainWindow::MainWindow(const EditionTexts& texts) : texts_(texts)
{
    setObjectName("win");
    setWindowTitle(qtext(texts.window_title));
}

void MainWindow::build_menu(const MenuActions& actions)
{
    menuBar()->setObjectName("menubar");
    QMenu* filemenu = menuBar()->addMenu(qtext(texts_.menu_label));
    filemenu->setObjectName("filemenu");
    filemenu->setTearOffEnabled(false);
    const auto add = [&](std::string_view text, const std::function<void()>& action) {
        QAction* entry = filemenu->addAction(qtext(text));
        // An entry without an action still appears in the menu; connecting an empty function would
        // throw when the entry is chosen.
        if (action) {
            connect(entry, &QAction::triggered, this, action);
        }
    };
    add(texts_.menu_com, actions.com);
    add(texts_.menu_device_configuration, actions.device_configuration);
    add(texts_.menu_wifi_configuration, actions.wifi_configuration);
    add(texts_.menu_export, actions.history);
    add(texts_.menu_open_log, actions.log);
    add(texts_.menu_supervisor_pin, actions.supervisor_pin);
    add(texts_.menu_lock, actions.lock);
    filemenu->addSeparator();
    QAction* exit = filemenu->addAction(qtext(texts_.menu_exit));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Until this is set, or when it is empty, closeEvent lets the window close without asking.
    may_exit_ = actions.may_exit;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (may_exit_ && !may_exit_()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}
