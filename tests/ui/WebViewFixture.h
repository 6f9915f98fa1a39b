#pragma once

// The web view tests: the widgets' script fixture with an X display for WebKit, a local HTTP server,
// and a record of the callbacks a web view made, run until an expected one arrives. Frames run
// through the director; GLib's work and the web page views' pump run as the main run loop runs them
// in the game.

#include "platform/ios/MainBundle.h"
#include "platform/ios/MainContext.h"
#include "platform/ios/overlay/WebOverlayView.h"
#include "ui/UiFixture.h"
#include "ui/WebView.h"
#include "ui/WebViewTestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

class WebViewTest : public UiScriptTest {
protected:
    using WebView = experimental::ui::WebView;

    void SetUp() override
    {
        ASSERT_TRUE(ensureXDisplay()) << "no X server for WebKit (Xvfb)";
        UiScriptTest::SetUp();
        // WebKit's sandbox learns the folders it may read once per process.
        MainBundle::setDocumentsPath(processFolder());
        ASSERT_TRUE(server.isRunning());
    }

    void TearDown() override
    {
        for (WebView* webView : webViews) {
            webView->release();
        }
        webViews.clear();
        runFrames(1);
        UiScriptTest::TearDown();
    }

    // A web view of 200 × 100 at (40, 60), in the running scene, recording its callbacks as
    // "start:URL", "finish:URL", "fail:URL" and "js:URL".
    WebView* makeWebView()
    {
        WebView* webView = WebView::create();
        EXPECT_NE(webView, nullptr);
        webView->retain();
        webViews.push_back(webView);
        webView->setAnchorPoint(Vec2::ZERO);
        webView->setContentSize(Size(200.0f, 100.0f));
        webView->setPosition(Vec2(40.0f, 60.0f));
        webView->setOnShouldStartLoading([this](WebView*, const std::string& url) {
            events.push_back("start:" + url);
            return allowLoads;
        });
        webView->setOnDidFinishLoading([this](WebView*, const std::string& url) { events.push_back("finish:" + url); });
        webView->setOnDidFailLoading([this](WebView*, const std::string& url) { events.push_back("fail:" + url); });
        webView->setOnJSCallback([this](WebView*, const std::string& url) { events.push_back("js:" + url); });
        director->getRunningScene()->addChild(webView);
        runFrames(1);
        return webView;
    }

    // Runs frames and GLib's work until the condition holds or seconds pass; whether it held.
    bool runUntil(const std::function<bool()>& condition, double seconds = 30.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            MainContext::dispatchPending();
            overlay::WebOverlayView::pump();
            runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Runs frames and GLib's work for that long.
    void runFor(double seconds)
    {
        runUntil([] { return false; }, seconds);
    }

    bool hasEventStartingWith(const std::string& prefix) const
    {
        for (const std::string& event : events) {
            if (event.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

    // Waits for a finish, fail or js event (the end of a navigation).
    bool waitForEnd(size_t endsBefore = 0)
    {
        return runUntil([&] {
            size_t ends = 0;
            for (const std::string& event : events) {
                ends += event.rfind("finish:", 0) == 0 || event.rfind("fail:", 0) == 0 || event.rfind("js:", 0) == 0;
            }
            return ends > endsBefore;
        });
    }

    LocalHttpServer server;
    std::vector<std::string> events;
    bool allowLoads = true;
    std::vector<WebView*> webViews;
};

} // namespace qf::test
