#include "RealSocketIOServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

extern char** environ;

namespace qf::test {

const char* const kRealSocketIOVersions[3] = {"1.7.4", "2.5.0", "4.7.5"};

// For the first three the version goes to the script as an option; for the last three it names the
// npm package and its folder, so those must match kRealSocketIOVersions.
const SocketIOServerKind kSocketIOServerKinds[6] = {
    {"own 0.9", "0.9", false},          {"own 1.x", "1.x", false},          {"own 2.x", "2.x", false},
    {"socket.io 1.7.4", "1.7.4", true}, {"socket.io 2.5.0", "2.5.0", true}, {"socket.io 4.7.5", "4.7.5", true},
};

namespace {

const std::string kInstallDir = QF_SOCKETIO_SERVERS_DIR;
const std::string kServerScript = std::string(QF_NETWORK_SERVERS_DIR) + "/socketio_real_server.js";

// The program's full path, found in PATH; "" when it is not there.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        // The last entry has no colon after it, so the end is clamped to the length.
        // "/usr/bin:/bin" gives the ranges 0 to 8 and 9 to 13, then start is 14 and the loop ends.
        // Empty entries are skipped.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Runs the command with its output (standard output and error) appended to logPath; its exit status,
// -1 when it could not run or a signal ended it.
int runLogged(std::vector<std::string> command, const std::string& logPath)
{
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added: standard output must be the log before
    // standard error is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string folderOf(const std::string& version)
{
    return kInstallDir + "/" + version;
}

// Installs the version unless a test process did before; "" once it is there.
std::string install(const std::string& version)
{
    const std::string npm = findProgram("npm");
    if (findProgram("node").empty() || npm.empty()) {
        return "Node.js and npm are not installed (apt-get install nodejs npm)";
    }
    // The folder must exist before the lock file can be made in it; when it is already there the
    // call fails without harm.
    mkdir(kInstallDir.c_str(), 0755);
    const std::string folder = folderOf(version);
    const int lock = open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Blocks while another process installs the same version. The lock file lies beside the
    // version's folder, so each version has its own lock.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) {
            close(lock);
        }
        return "cannot lock " + folder + ".lock";
    }
    const std::string done = folder + "/installed";
    std::string why;
    // Looked at under the lock, so a process that waited sees the marker its predecessor wrote and
    // skips npm.
    if (access(done.c_str(), F_OK) != 0) {
        mkdir(folder.c_str(), 0755);
        const std::string log = folder + "/npm.log";
        const int status = runLogged({npm, "install", "--prefix", folder, "--no-save", "--no-package-lock",
                                      "--no-audit", "--no-fund", "--prefer-offline", "--fetch-retries=1",
                                      "socket.io@" + version},
                                     log);
        if (status == 0) {
            // Only the marker's existence counts, and it is written after npm succeeded. An
            // install that failed or was cut short leaves none, and a later process tries again.
            close(open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        } else {
            why = "npm could not install socket.io@" + version + " (see " + log + ")";
        }
    }
    flock(lock, LOCK_UN);
    close(lock);
    return why;
}

std::vector<std::string> serverCommand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {findProgram("node"), kServerScript};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace

std::string RealSocketIOServer::whyUnavailable(const std::string& version)
{
    static std::map<std::string, std::string> answers;
    const auto found = answers.find(version);
    if (found != answers.end()) {
        return found->second;
    }
    // Failures are remembered too, so a version that could not be installed is not tried again for
    // every test of this process.
    return answers[version] = install(version);
}

// NODE_PATH lets the server script, which lies outside the install folder, find the package.
// Nothing is installed here: whyUnavailable must have answered "" for the version before.
RealSocketIOServer::RealSocketIOServer(const std::string& version, const std::vector<std::string>& arguments)
    : TestServer(serverCommand(arguments), {"NODE_PATH=" + folderOf(version) + "/node_modules"})
{
}

std::unique_ptr<TestServer> startSocketIOServer(const SocketIOServerKind& kind, std::vector<std::string> arguments,
                                                std::string* whyNot)
{
    if (!kind.real) {
        // The version option goes before the caller's arguments, as in "--version 0.9" and then
        // the rest. *whyNot is not touched for this kind.
        arguments.insert(arguments.begin(), {"--version", kind.version});
        return std::make_unique<TestServer>("socketio_server.py", arguments);
    }
    *whyNot = RealSocketIOServer::whyUnavailable(kind.version);
    // A server that is not null may still have failed to start; its port is 0 then.
    return whyNot->empty() ? std::make_unique<RealSocketIOServer>(kind.version, arguments) : nullptr;
}

} // namespace qf::test
