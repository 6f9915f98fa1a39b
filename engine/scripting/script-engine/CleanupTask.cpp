/*
 * Hands a function to the autorelease pool inside an object whose destructor runs it on release.
 */
#include "scripting/script-engine/CleanupTask.h"

#include <new>

void CleanupTask::pushTaskToAutoReleasePool(const std::function<void()>& task)
{
    CleanupTask* cleanupTask = new (std::nothrow) CleanupTask(task);
    if (cleanupTask) {
        cleanupTask->autorelease();
    }
}

CleanupTask::~CleanupTask()
{
    if (_task) {
        _task();
    }
}
