#pragma once

#include <iostream>
#include <sstream>

#include <QString>

// Collects what the code under test reports on standard error. Set up before
// any reader starts, so a reader's thread only ever sees the capture.
class CerrCapture {
public:
    CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    QString text() const { return QString::fromStdString(captured_.str()); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};
