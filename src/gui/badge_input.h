#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "gui/badge_detector.h"

// Badges typed by a reader that acts as a keyboard, while the main window
// is active. Only the keys the main window itself receives are looked at,
// never a dialog's, which are windows of their own. The keys of a badge
// still reach the window as ever, except its Enter or Tab, which is taken;
// every other key, Escape included, keeps its meaning.
class BadgeInput : public QObject {
    Q_OBJECT
public:
    // taking: asked at every key; while false, no badge is looked for.
    BadgeInput(QWidget* main_window, std::function<bool()> taking);
    ~BadgeInput() override;

signals:
    void badge_read(const QString& badge);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<bool()> taking_;
    BadgeDetector detector_;
};
