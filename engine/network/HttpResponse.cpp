/*
 * Keeps the request alive as long as its response: the destructor gives back the constructor's
 * reference.
 */
#include "network/HttpResponse.h"

#include "network/HttpRequest.h"

namespace qf {
namespace network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request)
{
    if (_request) {
        _request->retain();
    }
}

HttpResponse::~HttpResponse()
{
    if (_request) {
        _request->release();
    }
}

} // namespace network
} // namespace qf
