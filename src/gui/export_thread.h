#pragma once

#include <memory>

#include <QString>
#include <QThread>

#include "export/export_job.h"

// Runs one export on a thread of its own, so that the window and the reader
// go on meanwhile. What it reports reaches the GUI thread only through queued
// signals. Deletes itself once the export has ended; cancel() may be called
// until then.
class ExportThread : public QThread {
    Q_OBJECT
public:
    explicit ExportThread(std::unique_ptr<ExportJob> job);

    void cancel() { job_->cancel(); }

signals:
    void progressed(long long written, long long total);
    void ended(ExportOutcome outcome, const QString& failure);

protected:
    void run() override;

private:
    std::unique_ptr<ExportJob> job_;
};
