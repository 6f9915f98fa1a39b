#pragma once

// Runs the game executable headless, as a child process, on a bundle a benchmark writes in a
// temporary folder (its main.js and assets beside the sample bundle's boot scripts), and reports the
// child's peak resident size (wait4). Needs QF_QUILLFEN_EXECUTABLE and QF_SAMPLE_BUNDLE_DIR.

#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace game_bundle {

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bundle folder `name` with the sample bundle's boot scripts and Info.plist and the game's
// main.js; the game's assets go beside them.
// main.js; the game's assets go beside them. False when a file of the sample bundle could not be read.
inline bool writeBundle(const qf::test::TempDir& folder, const std::string& name, const std::string& mainScript)
{
    for (const char* file : {"script/jsb_prepare.js", "script/jsb_boot.js", "Info.plist"}) {
        const std::string text = readFile(std::string(QF_SAMPLE_BUNDLE_DIR) + "/" + file);
        if (text.empty()) {
            return false;
        }
        folder.write(name + "/" + file, text);
    }
    folder.write(name + "/main.js", mainScript);
    return true;
}

struct Run {
    // Exited with status 0 after logging the end word.
    bool ended = false;
    long peakKilobytes = 0;
    // The end of its log.
    std::string lastWords;

    double peakMegabytes() const { return static_cast<double>(peakKilobytes) / 1024.0; }
};

// In a forked child: sends standard output and error into logPath.
inline void redirectOutput(const std::string& logPath)
{
    const int output = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
}

// Starts the program (looked up in PATH when it names no folder) with its output into logPath; the
// child's id, or -1.
inline pid_t launch(const std::vector<std::string>& arguments, const std::string& logPath)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        redirectOutput(logPath);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits for the child to end; whileRunning, when given, is called with its id every 2 ms meanwhile.
// False when the child could not be waited for.
inline bool waitForChild(pid_t child, int* status, rusage* usage, const std::function<void(pid_t)>& whileRunning = {})
{
    for (;;) {
        const pid_t ended = wait4(child, status, whileRunning ? WNOHANG : 0, usage);
        if (ended != 0) {
            return ended == child;
        }
        whileRunning(child);
        usleep(2000);
    }
}

// Runs the game on the bundle to its end; extraArguments follow the bundle's (--fixed-fps 60, say);
// whileRunning as in waitForChild.
inline Run run(const qf::test::TempDir& folder, const std::string& bundle, const std::string& endWord,
               const std::vector<std::string>& extraArguments = {},
               const std::function<void(pid_t)>& whileRunning = {})
{
    // The game ends itself with close(); the timeout only guards against a run that never does.
    std::vector<std::string> arguments = {QF_QUILLFEN_EXECUTABLE, "--bundle", folder.path() + bundle, "--documents",
                                          folder.path() + bundle + "-documents", "--headless", "--timeout", "3600"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    const std::string logPath = folder.path() + bundle + ".log";
    const pid_t child = launch(arguments, logPath);
    Run result;
    int status = 0;
    rusage usage{};
    if (child > 0 && waitForChild(child, &status, &usage, whileRunning)) {
        const std::string log = readFile(logPath);
        result.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && log.find(endWord) != std::string::npos;
        result.peakKilobytes = usage.ru_maxrss;
        result.lastWords = log.substr(log.size() > 400 ? log.size() - 400 : 0);
    }
    return result;
}

} // namespace game_bundle
