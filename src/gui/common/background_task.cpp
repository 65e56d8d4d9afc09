/*
 * Stores the work and schedules the task's deletion when its thread finishes.
 */
#include "gui/common/background_task.h"

BackgroundTask::BackgroundTask(Work work) : work_(std::move(work))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}
