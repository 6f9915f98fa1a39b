#pragma once

// Shared by the audio benchmarks: one frame as the director runs it for sound, the scheduler's update
// and then the work queued for the frame's end, where the sounds played during the frame start.

#include "core/base/Director.h"
#include "core/base/Scheduler.h"

namespace bench_audio {

inline void runFrame(float dt)
{
    qf::Director* director = qf::Director::getInstance();
    director->getScheduler()->update(dt);
    director->runFrameEndFunctions();
}

} // namespace bench_audio
