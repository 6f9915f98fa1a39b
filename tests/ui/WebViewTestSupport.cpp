#include "ui/WebViewTestSupport.h"

#include "platform/ios/overlay/WebPageSandbox.h"
#include "support/TempDir.h"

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
    static const TempDir folder;
    return folder.path();
}
std::string whyWebPagesCannotShow()
{
    return overlay::WebPageSandbox::whyItCannotStart();
}

} // namespace qf::test
