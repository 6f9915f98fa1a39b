/*
 * Decides which waiting transfer may start next. push and redirect place a task in the line of its
 * host, as named by hostOf; startNext moves one from a line to the running tasks, and finish gives
 * its place back. take and takeAll remove tasks that have not started. A running task is known by
 * its response pointer, which must therefore stay the same until finish or redirect. The totals
 * _running and _waitingCount have to change together with the hosts' own counts and lines.
 */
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
        // The cast matters because tolower accepts no negative value except EOF, and a plain char
        // may be negative.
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
    // With no path, query or fragment the search gives npos, which min turns into the end of the
    // URL.
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    // User information does not separate groups: "user:pw@host" is reduced to "host".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    authority = lowerCased(authority);
    // A colon after an IPv6 literal's closing bracket, or in a name without brackets, starts the port.
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // In "[::1]" the last colon is at 2, before the bracket at 4, so there is no port; in
    // "[::1]:8080" it is at 5 and starts one.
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
    Host& host = _hosts[hostOf(task.transfer.url)];
    host.waiting.push_back(Waiting{++_sent, std::move(task)});
    ++_waitingCount;
}

bool HttpTransferQueue::startNext(HttpTransferTask* task)
{
    if (_running >= kMaxTransfers) {
        return false;
    }
    // The places kept for the hosts that wait with none running.
    size_t kept = 0;
    for (const auto& [name, host] : _hosts) {
        kept += !host.waiting.empty() && host.running == 0;
    }
    // With 250 running and 6 idle hosts waiting, 250 + 6 is not below 256, so only hosts with
    // nothing running may take the remaining places.
    const bool busyHostsMayStart = _running + kept < kMaxTransfers;
    // The host served longest ago; among those never served, the one whose request was sent first.
    auto next = _hosts.end();
    for (auto host = _hosts.begin(); host != _hosts.end(); ++host) {
        const Host& candidate = host->second;
        if (candidate.waiting.empty() || candidate.running >= kMaxConnectionsPerHost ||
            (candidate.running > 0 && !busyHostsMayStart)) {
            continue;
        }
        // Turns are handed out once each from 1 on, so two equal values are both 0 and the smaller
        // sending number decides.
        if (next == _hosts.end() || candidate.lastServed < next->second.lastServed
            || (candidate.lastServed == next->second.lastServed
                && candidate.waiting.front().sent < next->second.waiting.front().sent)) {
            next = host;
        }
    }
    if (next == _hosts.end()) {
        return false;
    }
    Host& host = next->second;
    const uint64_t sent = host.waiting.front().sent;
    *task = std::move(host.waiting.front().task);
    host.waiting.pop_front();
    --_waitingCount;
    ++host.running;
    host.lastServed = ++_turn;
    ++_running;
    // finish reads the host from here and not from the task's URL, which after a redirect already
    // names the next host.
    _runningTasks[task->response] = Running{next->first, sent};
    return true;
}

void HttpTransferQueue::finish(const HttpTransferTask& task)
{
    const auto running = _runningTasks.find(task.response);
    // A task not recorded as running changes no count, so finishing one twice does no harm.
    if (running == _runningTasks.end()) {
        return;
    }
    const auto host = _hosts.find(running->second.host);
    if (host != _hosts.end()) {
        --host->second.running;
        forgetIfIdle(host);
    }
    _runningTasks.erase(running);
    --_running;
}

void HttpTransferQueue::redirect(HttpTransferTask next)
{
    const auto running = _runningTasks.find(next.response);
    const uint64_t sent = running == _runningTasks.end() ? ++_sent : running->second.sent;
    // Comes after the sending number is read, as it erases the running entry, and before the host
    // lookup below, as it may erase that very host's record when the redirect stays on it.
    finish(next);
    // In its host's line by when it was sent: before that host's requests sent after it.
    std::deque<Waiting>& waiting = _hosts[hostOf(next.transfer.url)].waiting;
    // With 3, 7 and 9 waiting, a hop numbered 5 goes in before 7.
    const auto later = std::find_if(waiting.begin(), waiting.end(), [sent](const Waiting& entry) { return entry.sent > sent; });
    waiting.insert(later, Waiting{sent, std::move(next)});
    ++_waitingCount;
}

void HttpTransferQueue::forgetIfIdle(std::unordered_map<std::string, Host>::iterator host)
{
    if (host->second.running == 0 && host->second.waiting.empty()) {
        _hosts.erase(host);
    }
}

bool HttpTransferQueue::take(const HttpRequest* request, HttpTransferTask* task)
{
    // Every line is searched, since a redirected task may wait under another host than its
    // request's URL names.
    for (auto host = _hosts.begin(); host != _hosts.end(); ++host) {
        std::deque<Waiting>& waiting = host->second.waiting;
        const auto found = std::find_if(waiting.begin(), waiting.end(), [request](const Waiting& entry) {
            return entry.task.response->getHttpRequest() == request;
        });
        if (found != waiting.end()) {
            *task = std::move(found->task);
            waiting.erase(found);
            --_waitingCount;
            // May erase the record that host points to, so the loop must not go on from it.
            forgetIfIdle(host);
            return true;
        }
    }
    return false;
}

std::vector<HttpTransferTask> HttpTransferQueue::takeAll()
{
    std::vector<Waiting> all;
    for (auto host = _hosts.begin(); host != _hosts.end();) {
        for (Waiting& entry : host->second.waiting) {
            all.push_back(std::move(entry));
        }
        host->second.waiting.clear();
        // A host with running transfers keeps its record, whose count finish still has to lower.
        if (host->second.running == 0) {
            host = _hosts.erase(host);
        } else {
            ++host;
        }
    }
    _waitingCount = 0;
    // The map yields hosts in no set order; sorting by number restores the order of sending across
    // them.
    std::sort(all.begin(), all.end(), [](const Waiting& a, const Waiting& b) { return a.sent < b.sent; });
    std::vector<HttpTransferTask> tasks;
    tasks.reserve(all.size());
    for (Waiting& entry : all) {
        tasks.push_back(std::move(entry.task));
    }
    return tasks;
}

} // namespace network
} // namespace qf
