/*
 * Runs the job on the new thread, turning its progress calls and then its outcome into signals
 * before finished schedules deletion.
 */
#include "gui/export_thread.h"

ExportThread::ExportThread(std::unique_ptr<ExportJob> job) : job_(std::move(job))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void ExportThread::run()
{
    const ExportOutcome outcome =
        job_->run([this](long long written, long long total) { emit progressed(written, total); });
    emit ended(outcome, QString::fromStdString(job_->failure()));
}
