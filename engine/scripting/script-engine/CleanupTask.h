#pragma once

#include "core/base/Ref.h"

#include <functional>

// Defers work out of a garbage-collector finalizer to the end of the frame: the task runs its
// function when the current autorelease pool releases it. Main thread only.
class CleanupTask : public qf::Ref {
public:
    // Schedules a copy of task for the next clearing of the current autorelease pool; when the
    // task cannot be allocated, nothing is scheduled.
    static void pushTaskToAutoReleasePool(const std::function<void()>& task);

    // Runs the function, when there is one.
    ~CleanupTask() override;

private:
    explicit CleanupTask(const std::function<void()>& task) : _task(task) {}

    std::function<void()> _task;
};
