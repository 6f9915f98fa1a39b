// The calls a page makes to the game while it loads, from its inline script, its onload and 0-ms
// timers, in every order: each call whose navigation WebKit starts reaches the game, in the order the
// page made them, and the page's did-finish comes once; after the calls of its inline script, its
// onload and the timers its onload sets at once, which it waits for. A call made while the one
// before it is being started is heard too (a timer busy before its call makes that sure). WebKit
// itself drops a call whose navigation has not started when the next is made (its navigation starts
// from a 0-ms timer of the page) and skips the load event of a page with such a call pending when
// its document ends: those rows hear the calls WebKit keeps.

#include "ui/WebViewFixture.h"

#include <algorithm>
#include <iterator>

namespace qf::test {
namespace {

std::string page(const std::string& onload, const std::string& inlineScript)
{
    return "<html><body onload=\"" + onload + "\"><script>" + inlineScript + "</script><p>Statistics</p></body></html>";
}

std::string call(const std::string& name)
{
    return "location.href = 'qfgame://" + name + "';";
}

std::string timerCall(const std::string& name)
{
    return "setTimeout(function () { " + call(name) + " }, 0);";
}

// A 0-ms timer that keeps the page busy for 100 ms before it calls: the call before it has started
// by then, and its start is decided while this one waits to start.
std::string busyTimerCall(const std::string& name, const std::string& then = "")
{
    return "setTimeout(function () { var until = Date.now() + 100; while (Date.now() < until) {} " + call(name) + then
           + " }, 0);";
}

// "c1" to "cN".
std::vector<std::string> chainOfCalls(int count)
{
    std::vector<std::string> names;
    for (int index = 1; index <= count; ++index) {
        names.push_back("c" + std::to_string(index));
    }
    return names;
}

TEST_F(WebViewTest, EveryCallAPageMakesWhileItLoadsThatWebKitStartsIsHeardInOrderAndItsFinishComes)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const struct {
        const char* name;
        std::string html;
        std::vector<std::string> calls;
        // Whether the finish waits for the calls (the others may be heard after it).
        bool callsBeforeFinish;
        // What is heard when WebKit has started the first call's navigation before the document
        // ended, if that differs.
        std::vector<std::string> callsIfStartedBeforeLoadEvent = {};
    } cases[] = {
        {"inline, then inline in the same turn (WebKit keeps the second)", page("", call("a") + call("b")), {"b"}, true},
        {"inline, then onload (WebKit skips the load event while the first is pending)",
         page(call("onload"), call("inline")), {"inline"}, true, {"inline", "onload"}},
        {"inline, then a timer", page("", call("inline") + timerCall("timer")), {"inline", "timer"}, false},
        {"inline, then a busy timer", page("", call("inline") + busyTimerCall("timer")), {"inline", "timer"}, false},
        {"onload, then a timer it sets", page(call("onload") + timerCall("timer"), ""), {"onload", "timer"}, true},
        {"onload, then a busy timer it sets", page(call("onload") + busyTimerCall("timer"), ""), {"onload", "timer"},
         false},
        {"a timer set inline, then onload (WebKit keeps the timer's)", page(call("onload"), timerCall("timer")),
         {"timer"}, false},
        {"a timer, then a timer due with it (WebKit keeps the second)", page("", timerCall("t1") + timerCall("t2")),
         {"t2"}, false},
        {"a timer, then a timer it sets", page("", "setTimeout(function () { " + call("t1") + timerCall("t2") + " }, 0);"),
         {"t1", "t2"}, false},
        {"onload, then a timer it sets, then a timer that one sets",
         page(call("onload") + "setTimeout(function () { " + call("t1") + timerCall("t2") + " }, 0);", ""),
         {"onload", "t1", "t2"}, false},
        {"busy timers, each set by the one before",
         page("", busyTimerCall("b1", busyTimerCall("b2", busyTimerCall("b3")))), {"b1", "b2", "b3"}, false},
        {"twenty calls, each from a 1-ms timer the one before sets",
         page("", "var n = 0; (function next() { if (n++ < 20) { location.href = 'qfgame://c' + n;"
                  " setTimeout(next, 1); } })();"),
         chainOfCalls(20), false},
    };
    // The calls and the finish race in the page's web process: each page loads twice.
    constexpr int kLoadsEach = 2;
    for (int load = 0; load < kLoadsEach * static_cast<int>(std::size(cases)); ++load) {
        const auto& row = cases[load % std::size(cases)];
        SCOPED_TRACE(row.name);
        const std::string path = "/calls-" + std::to_string(load) + ".html";
        server.setPage(path, row.html);
        events.clear();
        WebView* webView = makeWebView();
        webView->setJavascriptInterfaceScheme("qfgame");
        webView->loadURL(server.url(path));
        ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("finish:"); }, 30.0))
            << ::testing::PrintToString(events);
        // A call may be answered after the finish, later still on a loaded machine.
        runUntil([&] { return hasEventStartingWith("js:qfgame://" + row.calls.back()); }, 10.0);
        runFor(0.2);
        const std::string start = "start:" + server.url(path);
        const std::string finish = "finish:" + server.url(path);
        std::vector<std::string> expected = {start};
        const bool startedBeforeLoadEvent = !row.callsIfStartedBeforeLoadEvent.empty()
                                            && hasEventStartingWith("js:qfgame://" + row.callsIfStartedBeforeLoadEvent.back());
        for (const std::string& name : startedBeforeLoadEvent ? row.callsIfStartedBeforeLoadEvent : row.calls) {
            expected.push_back("js:qfgame://" + name);
        }
        expected.push_back(finish);
        if (row.callsBeforeFinish) {
            EXPECT_EQ(events, expected);
        } else {
            // The calls in order, the finish once, anywhere after the start.
            std::vector<std::string> heard = events;
            const auto finished = std::find(heard.begin(), heard.end(), finish);
            if (finished != heard.end()) {
                heard.erase(finished);
                heard.push_back(finish);
            }
            EXPECT_EQ(heard, expected) << ::testing::PrintToString(events);
        }
        webView->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
