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
    // How many requests for path (its query included) came so far.
    size_t requestsFor(const std::string& path) const;

    // A GET of path (its query included) is answered with body (text/plain) only once release()
    // is called, as a slow server answers; a client that closes its connection before is counted.
    void hold(const std::string& path, const std::string& body);
    void release();
    // Held requests whose client closed the connection before the answer.
    size_t abandoned() const;

private:
    void answer(int connection);
    std::string response(const std::string& request);
    // Waits while the request's answer is held; false when its client closed the connection first.
    bool waitWhileHeld(int connection, const std::string& request);

    std::string _folder;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _pages;
    std::map<std::string, std::string> _held;
    std::atomic<bool> _released{false};
    size_t _abandoned = 0;
    std::vector<std::string> _requests;
    std::thread _acceptor;
    std::vector<std::thread> _connections;
};

// A port of 127.0.0.1 where nothing listens (bound, then closed).
int closedPort();

} // namespace qf::test
