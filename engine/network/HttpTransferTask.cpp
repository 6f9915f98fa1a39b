/*
 * Turns the outcome of one transfer into either a filled response or the task for its next hop.
 * complete fills the response from a finished connection and goes over to fail when the connection
 * reports an error. redirectedTo leaves its own task unchanged and returns an altered copy with
 * the same response pointer, so a chain of hops fills one response.
 */
#include "network/HttpTransferTask.h"

#include "network/HttpResponse.h"
#include "network/HttpTransferQueue.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace qf {
namespace network {

void HttpTransferTask::complete(HttpAsynConnection& connection) const
{
    if (connection.failed()) {
        fail(connection.connError());
        return;
    }
    // The header text is rebuilt with bare newlines and none at the end, such as "HTTP/1.1 200
    // OK\nContent-Length: 5".
    std::string header = "HTTP/1.1 " + std::to_string(connection.responseCode()) + " " + connection.statusString();
    for (const auto& field : connection.responseHeader()) {
        header += "\n" + field.first + ": " + field.second;
    }
    response->getResponseHeader()->assign(header.begin(), header.end());
    response->getResponseData()->swap(connection.responseData());
    response->setResponseCode(connection.responseCode());
    response->setSucceed(true);
}

HttpTransferTask HttpTransferTask::redirectedTo(const std::string& url, int responseCode) const
{
    HttpTransferTask next = *this;
    next.transfer.url = url;
    ++next.redirectsFollowed;
    const bool isHead = transfer.method && std::strcmp(transfer.method, "HEAD") == 0;
    const bool isPost = transfer.method && std::strcmp(transfer.method, "POST") == 0;
    // A POST answered 302 loses its method and body here; a PUT answered 302, or a POST answered
    // 307, keeps both.
    if ((responseCode == 303 && !isHead) || (isPost && (responseCode == 301 || responseCode == 302))) {
        next.transfer.method = nullptr;
        next.transfer.sendBody = false;
        next.transfer.body.clear();
    }
    // Compared with this hop's host, not the first one's: headers dropped on the way stay dropped
    // even if a later hop returns.
    if (HttpTransferQueue::hostOf(url) != HttpTransferQueue::hostOf(transfer.url)) {
        auto& headers = next.transfer.headers;
        headers.erase(std::remove_if(headers.begin(), headers.end(),
                                     [](const std::string& line) {
                                         return strncasecmp(line.c_str(), "Authorization:", 14) == 0
                                                || strncasecmp(line.c_str(), "Cookie:", 7) == 0;
                                     }),
                      headers.end());
    }
    return next;
}

void HttpTransferTask::fail(const std::string& reason) const
{
    response->setResponseCode(-1);
    response->setSucceed(false);
    response->setErrorBuffer(reason);
}

} // namespace network
} // namespace qf
