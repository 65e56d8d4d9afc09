#pragma once

#include <QSerialPort>
#include <QString>

#include "link/serial_line.h"

// The real serial port behind SerialLine. Create it on the thread that reads
// it: the reader's own thread.
class QtSerialLine : public SerialLine {
public:
    explicit QtSerialLine(const QString& port_name);

    // 115200 baud, 8N1, no flow control.
    bool open();

    bool write(std::string_view bytes) override;
    LineRead read_line() override;
    void discard_input() override;

private:
    QSerialPort port_;
    bool dropping_rest_ = false;  // the rest of an over-long line is still arriving
};
