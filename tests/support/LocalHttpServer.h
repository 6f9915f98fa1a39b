#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

// An HTTP/1.1 server on an ephemeral port of 127.0.0.1 for tests, one thread per connection, each
// closed after its response. A GET gets the page set for its path (text/html), else the file of that
// name in the folder given (with a byte range when one is asked for), else a 404 page.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::string folder = "");
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool isRunning() const { return _listener >= 0; }
    int port() const { return _port; }
    void setPage(const std::string& path, const std::string& html);
    // "http://127.0.0.1:<port>/" + path (its leading "/" optional).
    std::string url(const std::string& path) const;
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;

private:
    void answer(int connection);
    std::string response(const std::string& request);

    std::string _folder;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _pages;
    std::vector<std::string> _requests;
    std::thread _acceptor;
    std::vector<std::thread> _connections;
};

// A port of 127.0.0.1 where nothing listens (bound, then closed).
int closedPort();

} // namespace qf::test
