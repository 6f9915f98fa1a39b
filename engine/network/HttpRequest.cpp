/*
 * Replaces a request's body with a copy; null data empties it, whatever the length.
 */
#include "network/HttpRequest.h"

namespace qf {
namespace network {

void HttpRequest::setRequestData(const char* data, size_t length)
{
    if (!data) {
        length = 0;
    }
    _requestData.assign(data, data + length);
}

} // namespace network
} // namespace qf
