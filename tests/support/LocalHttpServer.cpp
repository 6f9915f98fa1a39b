/*
 * Serves HTTP on the loopback interface from registered pages, held replies and files in a folder.
 * An acceptor thread hands each connection to a thread of its own, which reads one request, logs
 * its path, waits if that path is held, sends one reply and closes. The pages, held replies,
 * request log and count of abandoned requests are shared between these threads and the caller
 * under one mutex. Waiting loops use short poll timeouts so that they notice the stop flag, which
 * lets the destructor join every thread.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qf::test {
namespace {

// Binds to port 0, so the kernel picks a free port, and getsockname then reads the choice back
// into the address. On failure it returns -1 and leaves *port untouched.
int listenOnLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

std::string notFound()
{
    const std::string body = "<html><body>not here</body></html>";
    return "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

std::string page(const std::string& body, const char* type = "text/html; charset=utf-8")
{
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

// The path a request line asks for; empty when it names none.
std::string requestPath(const std::string& request)
{
    // The path lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, giving
    // "/a". A query string stays part of it.
    const size_t pathStart = request.find(' ');
    const size_t pathEnd = pathStart == std::string::npos ? pathStart : request.find(' ', pathStart + 1);
    return pathEnd == std::string::npos ? std::string() : request.substr(pathStart + 1, pathEnd - pathStart - 1);
}

// The file's bytes from the range's start when the request asks for one.
std::string fileResponse(const std::string& bytes, const std::string& request)
{
    const size_t range = request.find("Range: bytes=");
    size_t from = 0;
    if (range != std::string::npos) {
        // 13 is the length of "Range: bytes=". strtoull stops at the dash, and the cap at the file
        // size keeps substr below from throwing. For "bytes=4-" on a 10-byte file, the reply has
        // length 6 and the range "4-9/10".
        from = std::min(bytes.size(), static_cast<size_t>(std::strtoull(request.c_str() + range + 13, nullptr, 10)));
    }
    std::ostringstream out;
    out << (range != std::string::npos ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n")
        << "Content-Length: " << bytes.size() - from << "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
    if (range != std::string::npos) {
        out << "Content-Range: bytes " << from << "-" << (bytes.empty() ? 0 : bytes.size() - 1) << "/" << bytes.size()
            << "\r\n";
    }
    out << "Content-Type: application/octet-stream\r\n\r\n";
    return out.str() + bytes.substr(from);
}

} // namespace

LocalHttpServer::LocalHttpServer(std::string folder) : _folder(std::move(folder))
{
    _listener = listenOnLoopback(&_port);
    // Without a listener no thread starts, which is why the destructor tests both before using
    // them.
    if (_listener < 0) {
        return;
    }
    _acceptor = std::thread([this] {
        while (!_stopping) {
            pollfd waiting{_listener, POLLIN, 0};
            // The 50 ms timeout bounds how long the loop can miss the stop flag.
            if (poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                _connections.emplace_back([this, connection] { answer(connection); });
            }
        }
    });
}

LocalHttpServer::~LocalHttpServer()
{
    // The order matters: the flag ends the loops, joining the acceptor ensures that no more
    // connection threads are added while the vector is walked, and the listener is closed once
    // nobody polls it.
    _stopping = true;
    if (_acceptor.joinable()) {
        _acceptor.join();
    }
    for (std::thread& connection : _connections) {
        connection.join();
    }
    if (_listener >= 0) {
        close(_listener);
    }
}

// The path is compared verbatim with the one in the request line, so it needs its leading slash;
// url() adds a missing one, but this doesn't. Setting a path again replaces its page.
void LocalHttpServer::setPage(const std::string& path, const std::string& html)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pages[path] = html;
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + (path.rfind('/', 0) == 0 ? "" : "/") + path;
}

std::vector<std::string> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

size_t LocalHttpServer::requestsFor(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<size_t>(std::count(_requests.begin(), _requests.end(), path));
}

// Requests for this path are logged but get no reply until release(). Register it before the
// client asks, since a request checks for a hold just once.
void LocalHttpServer::hold(const std::string& path, const std::string& body)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _held[path] = body;
}

void LocalHttpServer::release()
{
    // One flag serves all held paths, and later requests for them are then answered at once with
    // their held body.
    _released = true;
}

size_t LocalHttpServer::abandoned() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _abandoned;
}

bool LocalHttpServer::waitWhileHeld(int connection, const std::string& request)
{
    {
        // The lock covers only the lookup; keeping it during the wait would block the other
        // connections and the caller's own queries.
        std::lock_guard<std::mutex> lock(_mutex);
        if (_held.find(requestPath(request)) == _held.end()) {
            return true;
        }
    }
    while (!_released && !_stopping) {
        // A client that gives up closes its end: its connection reads as ended.
        pollfd poller{connection, POLLIN, 0};
        char byte = 0;
        // MSG_PEEK leaves any data in place; a result of 0 means the peer closed, a negative one
        // an error, and both count as abandoned.
        if (poll(&poller, 1, 20) > 0 && recv(connection, &byte, 1, MSG_PEEK) <= 0) {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_abandoned;
            return false;
        }
    }
    return true;
}

void LocalHttpServer::answer(int connection)
{
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers. The size limit is tested before each read,
    // so the last one may overshoot it by up to a buffer.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !_stopping) {
        pollfd poller{connection, POLLIN, 0};
        // A client that stays silent for 2 seconds is dropped without being logged.
        const ssize_t got = poll(&poller, 1, 2000) > 0 ? recv(connection, buffer, sizeof buffer, 0) : -1;
        if (got <= 0) {
            close(connection);
            return;
        }
        request.append(buffer, static_cast<size_t>(got));
    }
    if (const std::string path = requestPath(request); !path.empty()) {
        std::lock_guard<std::mutex> lock(_mutex);
        // Logged before the wait, so a caller can see that a held request has arrived before
        // releasing it.
        _requests.push_back(path);
    }
    if (!waitWhileHeld(connection, request)) {
        close(connection);
        return;
    }
    const std::string reply = response(request);
    for (size_t sent = 0; sent < reply.size() && !_stopping;) {
        // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error result instead of a SIGPIPE that would end the process.
        const ssize_t wrote = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) {
            break;
        }
        sent += static_cast<size_t>(wrote);
    }
    close(connection);
}

// Held bodies win over pages, and pages over files in the folder.
std::string LocalHttpServer::response(const std::string& request)
{
    const std::string path = requestPath(request);
    if (path.empty()) {
        return notFound();
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto held = _held.find(path);
        if (held != _held.end()) {
            return page(held->second, "text/plain");
        }
        const auto known = _pages.find(path);
        if (known != _pages.end()) {
            return page(known->second);
        }
    }
    // Any ".." refuses the path, even inside a name such as "/a..b".
    if (_folder.empty() || path.find("..") != std::string::npos) {
        return notFound();
    }
    // The leading slash is cut and nothing is put in between, so the folder must end with its own:
    // "dir/" and "/a.png" give "dir/a.png".
    std::ifstream file(_folder + path.substr(1), std::ios::binary);
    if (!file) {
        return notFound();
    }
    return fileResponse(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), request);
}

// Takes a port the kernel considers free and closes its listener again, so the number comes back
// with nothing of ours listening on it. Returns 0 if no listener could be opened.
int closedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(&port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

} // namespace qf::test
