// The quillfen program: holds SIGTERM and SIGINT and runs the game, quillfen-engine, in its place.
// The game's executable loads and relocates over a hundred shared libraries before its main can
// take a signal (tens of milliseconds on an idle machine, some tenths of a second on a loaded
// one), and a stop signal in that time would end it by the signal's default action, with no line.
// This program loads only the C library: it blocks both signals at once, and the game starts with
// them blocked (a blocked signal stays pending across exec), so one sent at any moment from here on
// waits for the game's watchdog, which reads it (ShellWatchdog.h). A signal ignored when the game
// was started is left as it is. Only C library calls here, so that nothing more is loaded.

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kEngineName[] = "quillfen-engine";
const int kStopSignals[] = {SIGTERM, SIGINT};

void holdStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : kStopSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&stopSignals, signal);
        }
    }
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
}

// The game beside this program (a moved build keeps its own), else false.
bool engineBesideProgram(char* path, size_t size)
{
    const ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length <= 0) {
        return false;
    }
    path[length] = '\0';
    char* folderEnd = strrchr(path, '/');
    if (!folderEnd || static_cast<size_t>(folderEnd + 1 - path) + sizeof kEngineName > size) {
        return false;
    }
    memcpy(folderEnd + 1, kEngineName, sizeof kEngineName);
    return true;
}

} // namespace

int main(int, char** argv)
{
    holdStopSignals();
    char beside[PATH_MAX];
    if (engineBesideProgram(beside, sizeof beside)) {
        execv(beside, argv);
    }
    execv(QF_ENGINE_EXECUTABLE, argv);
    fprintf(stderr, "quillfen: cannot start the game (%s): %s\n", QF_ENGINE_EXECUTABLE, strerror(errno));
    return 1;
}
