/*
 * Asks OpenAL whether a device is still connected, and which device the current context plays on.
 */
#include "audio/AudioDevice.h"

#include <AL/alext.h>

namespace qf::experimental {

bool isDeviceConnected(ALCdevice* device)
{
    // Without the extension a loss cannot be seen, so any non-null device counts as connected.
    if (device == nullptr || !alcIsExtensionPresent(device, "ALC_EXT_disconnect")) {
        return device != nullptr;
    }
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

ALCdevice* currentDevice()
{
    ALCcontext* context = alcGetCurrentContext();
    return context != nullptr ? alcGetContextsDevice(context) : nullptr;
}

} // namespace qf::experimental
