/*
 * Keeps observers in one list, in order of registration, and calls those that match. A post first
 * collects the ids due, then looks each one up again just before its call, since handlers may
 * change the list and move its entries.
 */
#include "platform/ios/video/MovieNotifications.h"

#include <algorithm>

namespace qf {
namespace video {

MovieNotificationCenter& MovieNotificationCenter::getInstance()
{
    static MovieNotificationCenter center;
    return center;
}

void MovieNotificationCenter::addObserver(const void* observer, MovieNotification name, const MoviePlayer* sender,
                                          Handler handler)
{
    // Ids only grow, so one collected by a running post cannot come to mean a later entry.
    _entries.push_back(Entry{_nextId++, observer, name, sender, std::move(handler)});
}

void MovieNotificationCenter::removeObserver(const void* observer)
{
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [observer](const Entry& entry) { return entry.observer == observer; }),
                   _entries.end());
}

void MovieNotificationCenter::forgetSender(const MoviePlayer* sender)
{
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [sender](const Entry& entry) { return entry.sender == sender; }),
                   _entries.end());
}

void MovieNotificationCenter::post(MovieNotification name, MoviePlayer* sender)
{
    std::vector<uint64_t> due;
    for (const Entry& entry : _entries) {
        if (entry.name == name && (!entry.sender || entry.sender == sender)) {
            due.push_back(entry.id);
        }
    }
    // With 1, 2 and 3 due, if the handler of 1 removes 2, then 2 is skipped and 3 still runs; an
    // entry added meanwhile waits for the next post.
    for (uint64_t id : due) {
        const auto found = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& entry) { return entry.id == id; });
        if (found == _entries.end()) {
            continue;
        }
        // A copy: the handler may remove its own entry.
        const Handler handler = found->handler;
        handler(sender);
    }
}

} // namespace video
} // namespace qf
