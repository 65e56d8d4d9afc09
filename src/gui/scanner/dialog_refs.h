#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

// Program-wide references to the elements of the copy of each dialog opened
// last. The reader's events reach only these, and a null one (its window was
// closed) takes none; the buttons of every copy act on them. GUI thread only.
struct DialogRefs {
    QPointer<QLabel> portcon;
    QPointer<QLabel> rdcs;
    QPointer<QLabel> wdcs;
    QPointer<QLineEdit> e1;
    QPointer<QLabel> wifi_status;
    QPointer<QLabel> set_url_status;
    QPointer<QLabel> post_url_status;
    QPointer<QPlainTextEdit> wscr;
    QPointer<QLineEdit> ssid;
    QPointer<QLineEdit> pw;
    QPointer<QLineEdit> url;
};

// Connects an element to a signal of the reader's events: the update runs
// while the element is the one in latest, the element of the copy opened
// last, and the connection goes with the element.
template <typename Sender, typename Signal, typename Element, typename Update>
void follow_while_latest(const Sender* sender, Signal signal, const QPointer<Element>& latest,
                         Element* element, Update update)
{
    QObject::connect(sender, signal, element, [&latest, element, update](auto... values) {
        if (latest == element) {
            update(element, values...);
        }
    });
}
