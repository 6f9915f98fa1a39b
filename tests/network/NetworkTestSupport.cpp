/*
 * Runs helper servers as child processes and turns the frames of a test by hand. A TestServer
 * spawns its command with standard output on a pipe, waits for the line that gives the port, then
 * leaves the pipe to a thread that gathers the later lines under a mutex. The pump functions drive
 * the shared director's scheduler and the main run loop from the test's own thread, so callbacks
 * due on a frame arrive while a test is pumping. Certificates and network settings are prepared by
 * small objects whose lifetime bounds them.
 */
#include "NetworkTestSupport.h"

#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "platform/ios/RunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace qf::test {

namespace {

const std::string kServersDir = QF_NETWORK_SERVERS_DIR;

// Reads the "PORT <n>" line the server prints once it listens.
int readPort(int fd)
{
    // Bytes are read one at a time so that nothing after the first newline is taken from the pipe;
    // the reader thread starts with the second line. "PORT 8123" gives 8123, and any other first
    // line gives 0.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so a silent server cannot hold the loop past the 15
        // second deadline.
        if (poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        char character = 0;
        // End of file means the server ended before it announced a port.
        if (read(fd, &character, 1) != 1) {
            return 0;
        }
        if (character == '\n') {
            return line.rfind("PORT ", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
        }
        line += character;
    }
    return 0;
}

} // namespace

TestServer::TestServer(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {"/usr/bin/python3", kServersDir + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    start(std::move(command), {});
}

TestServer::TestServer(std::vector<std::string> command, const std::vector<std::string>& environment)
{
    start(std::move(command), environment);
}

void TestServer::start(std::vector<std::string> command, const std::vector<std::string>& environment)
{
    // posix_spawn wants arrays of mutable C strings that end in a null pointer. The pointers lead
    // into the strings of command, which must not change or go away before the spawn.
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The added variables stand before the inherited ones, since getenv returns the first match
    // when a name occurs twice.
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
        variables.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps its standard
    // output while both original pipe ends close in it.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        _pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or reading would not meet end of file when the server
    // dies.
    close(pipeEnds[1]);
    if (_pid > 0) {
        _port = readPort(pipeEnds[0]);
    }
    if (_port == 0) {
        close(pipeEnds[0]);
        return;
    }
    // The rest of what the server prints, until it ends.
    _reader = std::thread([this, fd = pipeEnds[0]] {
        std::string line;
        char character = 0;
        while (read(fd, &character, 1) == 1) {
            if (character != '\n') {
                line += character;
                continue;
            }
            const std::lock_guard<std::mutex> lock(_linesLock);
            // Only finished lines are kept; text without a newline at the end of the output is
            // dropped. The clear that follows gives the moved-from string a known state again.
            _lines.push_back(std::move(line));
            line.clear();
        }
        close(fd);
    });
}

TestServer::~TestServer()
{
    if (_pid > 0) {
        // The kill comes before the join: the reader ends at end of file, which it meets once the
        // server's end of the pipe is closed. waitpid collects the child so that no zombie stays.
        // A server that ran but gave no port is ended here too.
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    if (_reader.joinable()) {
        _reader.join();
    }
}

std::string TestServer::url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> TestServer::lines() const
{
    const std::lock_guard<std::mutex> lock(_linesLock);
    return _lines;
}

size_t TestServer::countLines(const std::string& prefix) const
{
    const std::lock_guard<std::mutex> lock(_linesLock);
    size_t count = 0;
    for (const std::string& line : _lines) {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

TestCertificates::TestCertificates()
{
    // The quotes keep each path one shell word even when it contains spaces.
    const std::string command = "'" + kServersDir + "/make_certs.sh' '" + _dir.path() + "'";
    _isReady = std::system(command.c_str()) == 0;
}

std::vector<std::string> TestCertificates::serverArguments(const std::string& name) const
{
    return {"--cert", pem(name), "--key", key(name)};
}

ScopedNetworkSettings::ScopedNetworkSettings(const network::NetworkSettings& settings)
{
    network::NetworkSettings::set(settings);
}

ScopedNetworkSettings::ScopedNetworkSettings(const TestCertificates& certificates)
{
    network::NetworkSettings settings;
    settings.caBundlePath = certificates.pem("ca");
    network::NetworkSettings::set(settings);
}

ScopedNetworkSettings::~ScopedNetworkSettings()
{
    // Sets the defaults, not what stood before, so these scopes are not made to be nested.
    network::NetworkSettings::set(network::NetworkSettings());
}

bool pumpUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    auto last = std::chrono::steady_clock::now();
    const auto deadline = last + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        // done is asked once more at the deadline, so an answer that came since the last check
        // still counts.
        if (now >= deadline) {
            return done();
        }
        // The scheduler gets the real time since the last frame, so its timers run at their true
        // pace.
        scheduler->update(std::chrono::duration<float>(now - last).count());
        last = now;
        // Work other threads handed over, and the run loop's timers (a Socket.IO heartbeat).
        RunLoop::getMain()->runOnce(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpFor(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The extra second lets the condition end the pump, not the timeout: pumpFor(0.2) stops after
    // 0.2 s with a limit of 1.2 s.
    pumpUntil([until] { return std::chrono::steady_clock::now() >= until; }, seconds + 1.0);
}

std::string caseIdentifier(std::string words)
{
    for (char& character : words) {
        // The cast matters because isalnum is undefined for negative char values. "own 0.9"
        // becomes "own_0_9"; words that differ only in punctuation get the same name.
        if (!std::isalnum(static_cast<unsigned char>(character))) {
            character = '_';
        }
    }
    return words;
}

} // namespace qf::test
