#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qf {
namespace video {

class MoviePlayer;

enum class MovieNotification { PlaybackDidFinish, PlaybackStateDidChange, DurationAvailable, LoadStateDidChange };

// The notifications movie players post, and who listens: an observer registers a handler for a
// notification from one player or from any player (sender null). Handlers run synchronously inside
// post, on the main thread; a handler may add or remove observers and destroy players (an entry
// removed during a post is not called afterwards). Main thread only.
class MovieNotificationCenter {
public:
    using Handler = std::function<void(MoviePlayer* sender)>;

    static MovieNotificationCenter& getInstance();

    void addObserver(const void* observer, MovieNotification name, const MoviePlayer* sender, Handler handler);
    // Every entry of the observer.
    void removeObserver(const void* observer);
    // Every entry that names the player as its sender (the player is going).
    void forgetSender(const MoviePlayer* sender);
    void post(MovieNotification name, MoviePlayer* sender);

private:
    struct Entry {
        uint64_t id;
        const void* observer;
        MovieNotification name;
        const MoviePlayer* sender;
        Handler handler;
    };

    std::vector<Entry> _entries;
    uint64_t _nextId = 1;
};

} // namespace video
} // namespace qf
