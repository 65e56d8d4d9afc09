#pragma once

#include <functional>

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Accepts every modal message box that opens while it lives, noting its
// title and text and what `probe` answered while the box was up.
class BoxAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        bool probe;
    };

    explicit BoxAnswerer(std::function<bool()> probe = [] { return false; })
        : probe_(std::move(probe))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start(10);
    }

    QList<Box> boxes;

private:
    void answer()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.append({box->windowTitle(), box->text(), probe_()});
            box->accept();
        }
    }

    std::function<bool()> probe_;
    QTimer timer_;
};
