#pragma once

#include "network/NetworkSettings.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

// A test server script of tests/network/servers run by Debian's Python; it listens on a free port
// of 127.0.0.1 and prints "PORT <n>" once it does. What it prints after that is kept, line by
// line. The process is ended, by its id, on destruction.
class TestServer {
public:
    TestServer(const std::string& script, const std::vector<std::string>& arguments = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // 0 when the server did not start.
    int port() const { return _port; }
    // scheme://127.0.0.1:port followed by path.
    std::string url(const std::string& scheme, const std::string& path) const;
    // The lines printed after the port so far; any thread.
    std::vector<std::string> lines() const;
    // How many of them begin with prefix.
    size_t countLines(const std::string& prefix) const;

protected:
    // Runs command (an absolute program path first) with the environment variables ("NAME=value")
    // added.
    TestServer(std::vector<std::string> command, const std::vector<std::string>& environment);

private:
    void start(std::vector<std::string> command, const std::vector<std::string>& environment);

    pid_t _pid = -1;
    int _port = 0;
    std::thread _reader;
    mutable std::mutex _linesLock;
    std::vector<std::string> _lines;
};

// Certificates made for the test by make_certs.sh: authorities "ca" and "otherca", server
// certificates "good", "expired" and "wronghost" (PEM, with their keys) and "ca.der".
class TestCertificates {
public:
    TestCertificates();
    bool isReady() const { return _isReady; }
    std::string pem(const std::string& name) const { return _dir.path() + name + ".pem"; }
    std::string key(const std::string& name) const { return _dir.path() + name + ".key"; }
    const std::string& dir() const { return _dir.path(); }
    // --cert and --key arguments of the test servers for a server certificate.
    std::vector<std::string> serverArguments(const std::string& name) const;

private:
    TempDir _dir;
    bool _isReady = false;
};

// Network settings for one test: set on construction, back to the defaults on destruction (also when
// an assertion ends the test early).
class ScopedNetworkSettings {
public:
    explicit ScopedNetworkSettings(const network::NetworkSettings& settings);
    // The defaults, trusting the certificates' authority "ca".
    explicit ScopedNetworkSettings(const TestCertificates& certificates);
    ~ScopedNetworkSettings();
    ScopedNetworkSettings(const ScopedNetworkSettings&) = delete;
    ScopedNetworkSettings& operator=(const ScopedNetworkSettings&) = delete;
};

// Runs frames (the director's scheduler and a pass of the main run loop: the main queue, the run
// loop's timers) until done answers true or the time is up; returns done's last answer.
bool pumpUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);
// Runs frames for the given time.
void pumpFor(double seconds);

// A test name made of the words of a case: each character but a letter or a digit becomes '_'.
std::string caseIdentifier(std::string words);

} // namespace qf::test
