#include "ui/WebViewTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qf::test {

namespace {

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

} // namespace

bool ensureXDisplay()
{
    static int state = 0;
    if (state != 0) {
        return state > 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        state = 1;
        return true;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        state = -1;
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Xvfb ends with the test process.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    pollfd poller{pipeFds[0], POLLIN, 0};
    while (poll(&poller, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (child < 0 || number.empty()) {
        state = -1;
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    state = 1;
    return true;
}

const std::string& processFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qf-webview-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

LocalHttpServer::LocalHttpServer()
{
    _listener = listenOnLoopback(&_port);
    if (_listener >= 0) {
        _thread = std::thread([this] { serve(); });
    }
}

LocalHttpServer::~LocalHttpServer()
{
    _stopping = true;
    if (_thread.joinable()) {
        _thread.join();
    }
    if (_listener >= 0) {
        close(_listener);
    }
}

void LocalHttpServer::setPage(const std::string& path, const std::string& html)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pages[path] = html;
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

void LocalHttpServer::serve()
{
    while (!_stopping) {
        pollfd poller{_listener, POLLIN, 0};
        if (poll(&poller, 1, 50) <= 0) {
            continue;
        }
        const int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            answer(connection);
            close(connection);
        }
    }
}

void LocalHttpServer::answer(int connection)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd poller{connection, POLLIN, 0};
        if (poll(&poller, 1, 2000) <= 0) {
            return;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return;
        }
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t pathStart = request.find(' ');
    const size_t pathEnd = pathStart == std::string::npos ? pathStart : request.find(' ', pathStart + 1);
    if (pathEnd == std::string::npos) {
        return;
    }
    const std::string path = request.substr(pathStart + 1, pathEnd - pathStart - 1);
    std::string status = "404 Not Found";
    std::string body = "<html><body>not here</body></html>";
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(path);
        const auto page = _pages.find(path);
        if (page != _pages.end()) {
            status = "200 OK";
            body = page->second;
        }
    }
    const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                 + std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"
                                 + body;
    size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t wrote = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) {
            return;
        }
        sent += static_cast<size_t>(wrote);
    }
}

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
