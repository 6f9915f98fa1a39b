#pragma once

// What the web view tests need around the engine: an X display for WebKit's GTK (a private Xvfb
// when the environment has none), a small HTTP server on 127.0.0.1 serving fixed pages, and a
// folder of this process that WebKit's sandbox may read (it learns its folders once per process).

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

// Makes sure DISPLAY names a reachable X server, starting Xvfb (which ends with this process) when
// none is set. False when no server could be started.
bool ensureXDisplay();

// A folder that lives as long as the process, ending in "/".
const std::string& processFolder();

// Serves GET requests on an ephemeral port of 127.0.0.1: a known path gets its page (status 200,
// text/html), any other a 404 page. One connection at a time, closed after each response.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool isRunning() const { return _listener >= 0; }
    void setPage(const std::string& path, const std::string& html);
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(int connection);

    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _pages;
    std::vector<std::string> _requests;
    std::thread _thread;
};

// A port of 127.0.0.1 where nothing listens (bound, then closed).
int closedPort();

} // namespace qf::test
