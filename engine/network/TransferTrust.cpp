/*
 * Sets the certificate options on one libcurl handle.
 */
#include "network/TransferTrust.h"

#include <curl/curl.h>

namespace qf {
namespace network {

void applyTransferTrust(void* curl, const NetworkSettings& settings)
{
    CURL* handle = static_cast<CURL*>(curl);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundlePath.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundlePath.c_str());
        // Clearing the directory stops libcurl's built-in default path from adding authorities to
        // those in the bundle.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
}

} // namespace network
} // namespace qf
