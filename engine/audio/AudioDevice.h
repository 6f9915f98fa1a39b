#pragma once

#include <AL/alc.h>

namespace qf::experimental {

// Whether device still plays: false once OpenAL reports it lost (ALC_EXT_disconnect: its writes
// failed or it was unplugged). A lost device stops every source and never plays again. Any thread.
bool isDeviceConnected(ALCdevice* device);
// The device of the current context; null without one.
ALCdevice* currentDevice();

} // namespace qf::experimental
