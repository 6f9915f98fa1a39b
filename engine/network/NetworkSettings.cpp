/*
 * Keeps one settings value for the whole process behind a mutex; get returns a copy, which a later
 * set does not change.
 */
#include "network/NetworkSettings.h"

#include <mutex>

namespace qf {
namespace network {

namespace {

std::mutex s_settingsMutex;
NetworkSettings s_settings;

} // namespace

NetworkSettings NetworkSettings::get()
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_settings;
}

void NetworkSettings::set(const NetworkSettings& settings)
{
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings = settings;
}

} // namespace network
} // namespace qf
