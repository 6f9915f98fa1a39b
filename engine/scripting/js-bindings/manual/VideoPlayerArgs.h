#pragma once

// The video player's listener as script gives it: a function of (player, event number), handed to
// the player as its event callback (an empty function stays empty and removes the listener).
//
// A player may outlive the script machine that gave it its listener: `close` cleans the machine up
// before the director ends, and the scene leaving then pauses a playing movie. So every listener
// falls silent when its machine is cleaned up (it lets go of the script function there and then),
// and no event of any kind reaches script afterwards, nor a machine started later. Main thread only.

#include "ui/VideoPlayer.h"

#include <cstdint>
#include <functional>

namespace jsb {

qf::experimental::ui::VideoPlayer::ccVideoPlayerCallback videoPlayerListener(
    const std::function<void(qf::Ref*, int32_t)>& listener);

// Silences every listener given out so far; the video module has the script engine run it before
// each cleanup.
void silenceVideoPlayerListeners();

} // namespace jsb
