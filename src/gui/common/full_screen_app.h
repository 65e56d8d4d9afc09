#pragma once

#include <QObject>

class QWidget;

// Holds the main window's decorations: Escape switches them off and on again,
// never changing the window's size or position.
class FullScreenApp : public QObject {
    Q_OBJECT
public:
    explicit FullScreenApp(QWidget& window);

    void toggle_frame();

private:
    QWidget& window_;
    int count_ = 0;  // Escape presses since the decorations were last restored
};
