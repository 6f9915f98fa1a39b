// Web views made and removed quickly, as a game shows and drops pages: each removed view's web
// process ends with it, so the processes alive at once stay as few as the views alive, and none is
// left once the views are gone. The peak is printed for the record.

#include "ui/WebViewFixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace qf::test {
namespace {

struct ProcessCounts {
    int webProcesses = 0;
    int bubblewraps = 0;
};

// The processes descending from this one that are still running (not waiting to be reaped), by name.
ProcessCounts countDescendants()
{
    struct Process {
        pid_t parent;
        std::string name;
        char state;
    };
    std::map<pid_t, Process> processes;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
            std::string stat;
            if (pid <= 0 || !std::getline(file, stat)) {
                continue;
            }
            // "pid (name) state parent ...": the name may hold spaces and parentheses.
            const size_t open = stat.find('(');
            const size_t close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
                continue;
            }
            std::istringstream rest(stat.substr(close + 2));
            Process process{0, stat.substr(open + 1, close - open - 1), '?'};
            rest >> process.state >> process.parent;
            processes.emplace(pid, process);
        }
        closedir(proc);
    }
    ProcessCounts counts;
    for (const auto& [pid, process] : processes) {
        bool descends = false;
        for (pid_t up = process.parent; up > 1 && !descends; ) {
            descends = up == getpid();
            const auto parent = processes.find(up);
            up = parent == processes.end() ? 0 : parent->second.parent;
        }
        if (!descends || process.state == 'Z') {
            continue;
        }
        // Process names are cut to 15 characters.
        counts.webProcesses += process.name == "WebKitWebProces";
        counts.bubblewraps += process.name == "bwrap";
    }
    return counts;
}

TEST_F(WebViewTest, ARemovedWebViewsWebProcessEndsWithIt)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    constexpr int kCycles = 300;
    // A view that stays, the one of the cycle, and one still starting beside them make three; on a
    // loaded machine a few told to end may not have gone yet. Views whose processes nobody ended piled
    // up by the tens.
    constexpr int kMostAtOnce = 6;
    WebView* staying = makeWebView();
    ProcessCounts peak;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        WebView* webView = makeWebView();
        webView->loadHTMLString("<html><body>page " + std::to_string(cycle) + "</body></html>", "");
        // Some pages get as far as loading, others are dropped at once.
        runFrames(cycle % 3);
        MainContext::dispatchPending();
        overlay::WebOverlayView::pump();
        webView->removeFromParent();
        webView->release();
        webViews.erase(std::remove(webViews.begin(), webViews.end(), webView), webViews.end());
        runFrames(1);
        MainContext::dispatchPending();
        overlay::WebOverlayView::pump();
        const ProcessCounts now = countDescendants();
        peak.webProcesses = std::max(peak.webProcesses, now.webProcesses);
        peak.bubblewraps = std::max(peak.bubblewraps, now.bubblewraps);
    }
    std::cout << "[ churn    ] " << kCycles << " web views made and removed: at most " << peak.webProcesses
              << " web processes and " << peak.bubblewraps << " bubblewrap processes at once" << std::endl;
    EXPECT_LE(peak.webProcesses, kMostAtOnce);
    // The page that stayed was not touched by the others' ends.
    events.clear();
    staying->loadHTMLString("<html><body>still here</body></html>", "");
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(hasEventStartingWith("finish:"));
    EXPECT_FALSE(hasEventStartingWith("fail:"));
    // None is left behind once that one goes too.
    staying->removeFromParent();
    ProcessCounts left;
    EXPECT_TRUE(runUntil([&] {
        left = countDescendants();
        return left.webProcesses == 0;
    })) << left.webProcesses << " web processes still running";
}

} // namespace
} // namespace qf::test
