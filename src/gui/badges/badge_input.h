#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "gui/badges/badge_detector.h"

class QKeyEvent;

// Badges typed by a reader that acts as a keyboard, into whichever of the
// console's windows has the focus. Keys are looked at as each window
// receives them, before any widget: a run that may be a badge is held back
// until it is decided, so that a badge never types into a field, a list or
// the readings table, and its Enter or Tab presses no button. A run that
// is no badge (a person typing) goes on to the window it was typed into,
// in order, at most a moment late. Escape, as a shortcut, keeps its meaning.
//
// A badge is looked for while taking() says so (a people directory is
// there), and always while the focus is in a masked field, such as a PIN's:
// a badge is never typed into one. GUI thread only.
class BadgeInput : public QObject {
    Q_OBJECT
public:
    BadgeInput(QObject* parent, std::function<bool()> taking);
    ~BadgeInput() override;

signals:
    // Only while taking(). window: the top-level widget it was typed into.
    void badge_read(const QString& badge, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool looking() const;
    void hold(QWindow* window, const QKeyEvent& key);
    // Whether the key is taken from its window, held or as a badge's end.
    bool key_pressed(QWindow* window, const QKeyEvent& key);
    void give_up_when_quiet();
    void let_held_go();

    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QKeyEvent> key;
    };

    std::function<bool()> taking_;
    BadgeDetector detector_;
    std::vector<Held> held_;
    // How long held keys wait for the next one, on the GUI thread's clock.
    QTimer quiet_;
    QElapsedTimer quiet_since_;
    // A held key sent on: the filter lets it through.
    const QEvent* letting_go_ = nullptr;
    // The Enter or Tab that ended a badge: its release is taken too.
    int end_taken_ = 0;
};
