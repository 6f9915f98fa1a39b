#pragma once

#include "network/NetworkSettings.h"

namespace qf {
namespace network {

// Turns on certificate verification (chain, validity, host name) for a libcurl transfer and trusts
// the settings' authorities, or the system's when the settings name none. Any thread.
void applyTransferTrust(void* curl, const NetworkSettings& settings);

} // namespace network
} // namespace qf
