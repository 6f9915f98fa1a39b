#pragma once

// The video player's listener as script gives it: a function of (player, event number), handed to
// the player as its event callback (an empty function stays empty and removes the listener).

#include "ui/VideoPlayer.h"

#include <cstdint>
#include <functional>

namespace jsb {

inline qf::experimental::ui::VideoPlayer::ccVideoPlayerCallback videoPlayerListener(
    const std::function<void(qf::Ref*, int32_t)>& listener)
{
    if (!listener) {
        return {};
    }
    return [listener](qf::Ref* sender, qf::experimental::ui::VideoPlayer::EventType event) {
        listener(sender, static_cast<int32_t>(event));
    };
}

} // namespace jsb
