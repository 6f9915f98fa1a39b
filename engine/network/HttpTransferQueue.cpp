#include "network/HttpTransferQueue.h"

#include "network/HttpResponse.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace qf {
namespace network {

namespace {

struct DefaultPort {
    const char* scheme;
    const char* port;
};

const DefaultPort kDefaultPorts[] = {
    {"http", "80"},
    {"https", "443"},
};

std::string lowerCased(std::string text)
{
    for (char& character : text) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

std::string defaultPortOf(const std::string& scheme)
{
    for (const DefaultPort& entry : kDefaultPorts) {
        if (scheme == entry.scheme) {
            return entry.port;
        }
    }
    return std::string();
}

} // namespace

std::string HttpTransferQueue::hostOf(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return lowerCased(url); // no transfer starts with it; it only needs a group of its own
    }
    const std::string scheme = lowerCased(url.substr(0, schemeEnd));
    const size_t start = schemeEnd + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    authority = lowerCased(authority);
    // A colon after an IPv6 literal's closing bracket, or in a name without brackets, starts the port.
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    const bool hasPortColon = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPortColon) {
        authority += ":";
    }
    if (authority.back() == ':') {
        authority += defaultPortOf(scheme);
    }
    return scheme + "://" + authority;
}

void HttpTransferQueue::push(HttpTransferTask task)
{
    std::string host = hostOf(task.transfer.url);
    _waiting.push_back(Waiting{std::move(host), std::move(task)});
}

bool HttpTransferQueue::mayStart(const std::string& host) const
{
    const auto running = _runningByHost.find(host);
    return running == _runningByHost.end() || running->second < kMaxConnectionsPerHost;
}

bool HttpTransferQueue::startNext(HttpTransferTask* task)
{
    if (_running >= kMaxTransfers) {
        return false;
    }
    const auto next = std::find_if(_waiting.begin(), _waiting.end(),
                                   [this](const Waiting& entry) { return mayStart(entry.host); });
    if (next == _waiting.end()) {
        return false;
    }
    ++_runningByHost[next->host];
    ++_running;
    *task = std::move(next->task);
    _waiting.erase(next);
    return true;
}

void HttpTransferQueue::finish(const HttpTransferTask& task)
{
    const auto running = _runningByHost.find(hostOf(task.transfer.url));
    if (running == _runningByHost.end()) {
        return;
    }
    if (--running->second == 0) {
        _runningByHost.erase(running);
    }
    --_running;
}

bool HttpTransferQueue::take(const HttpRequest* request, HttpTransferTask* task)
{
    const auto found = std::find_if(_waiting.begin(), _waiting.end(), [request](const Waiting& entry) {
        return entry.task.response->getHttpRequest() == request;
    });
    if (found == _waiting.end()) {
        return false;
    }
    *task = std::move(found->task);
    _waiting.erase(found);
    return true;
}

std::vector<HttpTransferTask> HttpTransferQueue::takeAll()
{
    std::vector<HttpTransferTask> all;
    for (Waiting& entry : _waiting) {
        all.push_back(std::move(entry.task));
    }
    _waiting.clear();
    return all;
}

} // namespace network
} // namespace qf
