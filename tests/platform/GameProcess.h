#pragma once

// The game executable run as a child process by the end-to-end tests, with its Documents folder
// and its output (standard output and error together) in the test's temporary folder.

#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qf::test {

// A variable of the game's environment: set to the value, or unset for null.
struct EnvironmentChange {
    const char* name;
    const char* value;
};

// Where the game keeps what it writes: the test folder's "Documents", or where the game chooses
// when it is given none.
enum class GameDocuments { InTestFolder, GameDefault };

class GameProcess {
public:
    // Starts the game with the arguments and the changes to the test's environment; the signals
    // ignoredSignals come in ignored, as a shell starts a background job with SIGINT ignored.
    GameProcess(const TempDir& folder, std::vector<std::string> arguments,
                const std::vector<EnvironmentChange>& environment = {},
                GameDocuments documents = GameDocuments::InTestFolder, const std::vector<int>& ignoredSignals = {})
        : _outputPath(folder.path() + "output.txt")
    {
        if (documents == GameDocuments::InTestFolder) {
            arguments.insert(arguments.begin(), {"--documents", folder.path() + "Documents"});
        }
        arguments.insert(arguments.begin(), QF_QUILLFEN_EXECUTABLE);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The output of an earlier game in the folder must not be taken for this one's.
        std::remove(_outputPath.c_str());
        _pid = fork();
        if (_pid == 0) {
            const int output = open(_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
            for (int ignored : ignoredSignals) {
                signal(ignored, SIG_IGN);
            }
            for (const EnvironmentChange& change : environment) {
                if (change.value) {
                    setenv(change.name, change.value, 1);
                } else {
                    unsetenv(change.name);
                }
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // A game still running is killed.
    ~GameProcess()
    {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // The game's process id while it runs; -1 once it has ended.
    pid_t pid() const { return _pid; }

    std::string output() const
    {
        std::ifstream file(_outputPath);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Whether the output holds the text within the time.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void sendSignal(int number) const
    {
        if (_pid > 0) {
            kill(_pid, number);
        }
    }

    // Stops the game and returns true once it is stopped: signals sent now wait until it continues.
    // False when it ended first; waitForExit then gives how.
    bool suspend()
    {
        int status = 0;
        if (_pid <= 0 || kill(_pid, SIGSTOP) != 0 || waitpid(_pid, &status, WUNTRACED) != _pid) {
            return false;
        }
        if (WIFSTOPPED(status)) {
            return true;
        }
        _pid = -1;
        _endStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    // The exit status once the game has ended; -1 when it ended by a signal or is still running
    // after the time (the destructor kills it then).
    int waitForExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (_pid > 0) {
            const pid_t ended = waitpid(_pid, &status, WNOHANG);
            if (ended == _pid) {
                _pid = -1;
                _endStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return _endStatus;
    }

private:
    std::string _outputPath;
    pid_t _pid = -1;
    int _endStatus = -1;
};

// Copies the sample bundle's boot scripts, which every game's bundle needs beside its main.js, into
// the bundle folder (a path in the test folder, as "bundle").
inline void writeBootScripts(const TempDir& folder, const std::string& bundle)
{
    for (const char* script : {"jsb_prepare.js", "jsb_boot.js"}) {
        std::ifstream file(std::string(QF_SAMPLE_BUNDLE_DIR) + "/script/" + script, std::ios::binary);
        folder.write(bundle + "/script/" + script,
                     std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
}

struct GameRun {
    int exitStatus = -1;
    std::string output;
};

// Runs the game to its end (killed after five minutes).
inline GameRun runGame(const TempDir& folder, std::vector<std::string> arguments,
                       const std::vector<EnvironmentChange>& environment = {},
                       GameDocuments documents = GameDocuments::InTestFolder)
{
    GameProcess game(folder, std::move(arguments), environment, documents);
    GameRun run;
    run.exitStatus = game.waitForExit(std::chrono::minutes(5));
    run.output = game.output();
    return run;
}

} // namespace qf::test
