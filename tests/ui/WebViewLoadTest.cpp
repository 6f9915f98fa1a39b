// The web view's navigation callbacks against pages a local server serves: their order for
// successful, missing and unreachable pages, a should-start answer that stops a navigation, the JS
// interface scheme (top-level frames only), script run in the page, HTML with a base URL, bundle
// files and the back history; and the web processes' quiet about an accessibility bus.

#include "ui/WebViewFixture.h"

#include "core/files/FileUtils.h"
#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace qf::test {
namespace {

const char* const kPlainPage = "<html><head><title>plain</title></head><body>plain</body></html>";

struct LoadCase {
    const char* name;
    // The URL to load, made from the server.
    std::function<std::string(const LocalHttpServer&)> url;
    // The callbacks expected, with "URL" standing for the loaded URL.
    std::vector<std::string> expected;
};

TEST_F(WebViewTest, EachLoadIsAskedAboutThenFinishesOrFailsOnce)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", kPlainPage);
    const std::vector<LoadCase> cases = {
        {"a page", [](const LocalHttpServer& s) { return s.url("/page.html"); }, {"start:URL", "finish:URL"}},
        // A page the server does not have is still a page that loaded.
        {"a missing page", [](const LocalHttpServer& s) { return s.url("/missing.html"); }, {"start:URL", "finish:URL"}},
        {"an unreachable host", [](const LocalHttpServer&) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/"; },
         {"start:URL", "fail:URL"}},
        // WebKit refuses some ports outright.
        {"a port WebKit refuses", [](const LocalHttpServer&) { return std::string("http://127.0.0.1:1/page.html"); },
         {"start:URL", "fail:URL"}},
        {"an empty URL", [](const LocalHttpServer&) { return std::string(); }, {"fail:URL"}},
        // Script, which WebKit would run in the page it has, loads no page.
        {"a javascript: URL", [](const LocalHttpServer&) { return std::string("javascript:alert(1)"); }, {"fail:URL"}},
        {"a javascript: URL as WebKit reads it",
         [](const LocalHttpServer&) { return std::string(" \tJava\nScript:alert(1)"); }, {"fail:URL"}},
    };
    for (const LoadCase& load : cases) {
        SCOPED_TRACE(load.name);
        events.clear();
        WebView* webView = makeWebView();
        const std::string url = load.url(server);
        webView->loadURL(url);
        ASSERT_TRUE(waitForEnd());
        // Anything late would come now.
        runFor(0.3);
        std::vector<std::string> expected;
        for (const std::string& event : load.expected) {
            expected.push_back(event.substr(0, event.find(':') + 1) + url);
        }
        EXPECT_EQ(events, expected);
    }
}

TEST_F(WebViewTest, ARefusedLoadSaysWhyAndReportsItsFailure)
{
    // Whether or not WebKit can show pages here.
    WebView* webView = makeWebView();
    const std::string said = output([&] { webView->loadURL("javascript:alert(1)"); });
    EXPECT_TRUE(contains(said, "WebView: loading \"javascript:alert(1)\" failed")) << said;
    ASSERT_TRUE(waitForEnd());
    runFor(0.3);
    EXPECT_EQ(events, std::vector<std::string>{"fail:javascript:alert(1)"});
}

TEST_F(WebViewTest, AShouldStartAnswerOfFalseStopsTheNavigation)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", kPlainPage);
    WebView* webView = makeWebView();
    allowLoads = false;
    webView->loadURL(server.url("/page.html"));
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    runFor(1.0);
    EXPECT_EQ(events, std::vector<std::string>{"start:" + server.url("/page.html")});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(webView->canGoBack());
}

TEST_F(WebViewTest, ATopLevelNavigationToTheSchemeCallsTheGameAndLoadsNothing)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/call.html", "<html><body><script>"
                                 "setTimeout(function(){ location.href = 'qfgame://buy/item?id=7&n=a%20b'; }, 50);"
                                 "</script></body></html>");
    WebView* webView = makeWebView();
    webView->setJavascriptInterfaceScheme("qfgame");
    webView->loadURL(server.url("/call.html"));
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:"); }));
    runFor(0.5);
    // The timer's call comes before the page's finish when it is due by then (a busy machine), after it
    // otherwise: both come once, after the start.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "start:" + server.url("/call.html"));
    std::vector<std::string> afterStart(events.begin() + 1, events.end());
    std::sort(afterStart.begin(), afterStart.end());
    const std::vector<std::string> expected = {"finish:" + server.url("/call.html"), "js:qfgame://buy/item?id=7&n=a%20b"};
    EXPECT_EQ(afterStart, expected);
    EXPECT_EQ(webView->getImpl()->getWrapper()->uiWebView()->currentURL(), server.url("/call.html"));
}

// A page that calls the game while it loads, from its inline script, its onload or a timer its onload
// sets at once: the call comes before the page's did-finish, so a view removed at did-finish (a page
// shown for its answer) has heard it.
TEST_F(WebViewTest, ACallMadeWhileThePageLoadsComesBeforeItsFinish)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const struct {
        const char* name;
        const char* page;
    } cases[] = {
        {"its inline script", "<html><body><script>location.href = 'qfgame://score?v=12';</script>"
                              "<p>Statistics</p><img src='/missing.png'></body></html>"},
        {"its onload", "<html><body onload=\"location.href = 'qfgame://score?v=12'\">"
                       "<p>Statistics</p><img src='/missing.png'></body></html>"},
        {"a load listener", "<html><body><script>window.addEventListener('load', function () {"
                            " location.href = 'qfgame://score?v=12'; });</script><p>Statistics</p></body></html>"},
        {"a timer its onload sets", "<html><body onload=\"setTimeout(function () {"
                                    " location.href = 'qfgame://score?v=12'; }, 0)\"><p>Statistics</p></body></html>"},
    };
    // The finish and a call from a timer race in the page's web process: each page loads a few times.
    constexpr int kLoadsEach = 4;
    for (int load = 0; load < kLoadsEach * static_cast<int>(std::size(cases)); ++load) {
        const auto& row = cases[load % std::size(cases)];
        SCOPED_TRACE(row.name);
        const std::string path = "/early-" + std::to_string(load) + ".html";
        server.setPage(path, row.page);
        events.clear();
        WebView* webView = makeWebView();
        webView->setJavascriptInterfaceScheme("qfgame");
        webView->setOnDidFinishLoading([this](WebView* view, const std::string& url) {
            events.push_back("finish:" + url);
            view->removeFromParent();
        });
        webView->loadURL(server.url(path));
        ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("finish:"); }));
        runFor(0.5);
        const std::vector<std::string> expected = {"start:" + server.url(path), "js:qfgame://score?v=12",
                                                   "finish:" + server.url(path)};
        EXPECT_EQ(events, expected);
    }
}

TEST_F(WebViewTest, AFramesNavigationToTheSchemeNeverReachesTheGame)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    // Two frames try (one by script, one by its source), then the top-level page says it is done.
    server.setPage("/frames.html",
                   "<html><body>"
                   "<iframe srcdoc=\"<script>location.href='qfgame://from-frame'</script>\"></iframe>"
                   "<iframe src='qfgame://frame-source'></iframe>"
                   "<script>setTimeout(function(){ location.href = 'qfgame://done'; }, 700);</script>"
                   "</body></html>");
    WebView* webView = makeWebView();
    webView->setJavascriptInterfaceScheme("qfgame");
    webView->loadURL(server.url("/frames.html"));
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:"); }));
    runFor(0.5);
    std::vector<std::string> calls;
    for (const std::string& event : events) {
        if (event.rfind("js:", 0) == 0) {
            calls.push_back(event);
        }
    }
    EXPECT_EQ(calls, std::vector<std::string>{"js:qfgame://done"});
}

TEST_F(WebViewTest, AnotherViewsSchemeIsNotThisViewsAndItsNavigationFails)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* game = makeWebView();
    game->setJavascriptInterfaceScheme("qfgame");
    WebView* other = makeWebView();
    other->loadURL("qfgame://buy?id=7");
    ASSERT_TRUE(waitForEnd());
    runFor(0.3);
    EXPECT_EQ(events, (std::vector<std::string>{"start:qfgame://buy?id=7", "fail:qfgame://buy?id=7"}));
    // The view that set the scheme still hears its own page.
    events.clear();
    game->loadHTMLString("<script>setTimeout(function(){ location.href = 'qfgame://mine'; }, 50);</script>", "");
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:"); }));
    // The page's finish may follow its call in the same turn.
    EXPECT_TRUE(hasEventStartingWith("js:qfgame://mine")) << ::testing::PrintToString(events);
}

TEST_F(WebViewTest, WithoutASchemeEveryNavigationIsAskedAbout)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    webView->loadHTMLString("<script>setTimeout(function(){ location.href = 'qfgame://x'; }, 50);</script>", "");
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("start:qfgame://x"); }));
    EXPECT_FALSE(hasEventStartingWith("js:"));
}

TEST_F(WebViewTest, ScriptRunInThePageCanCallTheGame)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/titled.html", "<html><head><title>Shop</title></head><body></body></html>");
    WebView* webView = makeWebView();
    webView->setJavascriptInterfaceScheme("qfgame");
    webView->loadURL(server.url("/titled.html"));
    ASSERT_TRUE(waitForEnd());
    webView->evaluateJS("location.href = 'qfgame://title/' + document.title;");
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:"); }));
    EXPECT_EQ(events.back(), "js:qfgame://title/Shop");
}

TEST_F(WebViewTest, HtmlTextLoadsAgainstItsBaseURL)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    WebView* webView = makeWebView();
    webView->setJavascriptInterfaceScheme("qfgame");
    webView->loadHTMLString("<script>setTimeout(function(){ location.href = 'qfgame://base?' + document.baseURI; }, 50);"
                            "</script>",
                            "/tmp/dir with space");
    ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:"); }));
    // The page's finish may follow its call in the same turn.
    EXPECT_NE(std::find(events.begin(), events.end(), "js:qfgame://base?file:///tmp/dir%20with%20space/"), events.end())
        << ::testing::PrintToString(events);
}

TEST_F(WebViewTest, BaseURLsGetASchemeAndAreEscaped)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "file:///bundle/"},
        {"/abs/page", "file:///abs/page/"},
        {"/abs/folder/", "file:///abs/folder/"},
        {"rel dir/sub", "file:///bundle/rel%20dir/sub/"},
        {"/a#b?c%d", "file:///a%23b%3Fc%25d/"},
        {"http://example.com/shop/", "http://example.com/shop/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay::WebOverlayView::resolveBaseURL(c.text, "/bundle"), c.expected) << c.text;
    }
}

TEST_F(WebViewTest, BundleFilesLoadAndAMissingOneFailsWithoutAFileURL)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    {
        std::ofstream page(processFolder() + "webview_page.html");
        page << kPlainPage;
    }
    FileUtils::getInstance()->addSearchPath(processFolder());
    WebView* webView = makeWebView();
    webView->loadFile("webview_page.html");
    ASSERT_TRUE(waitForEnd());
    const std::string fileUrl = "file://" + processFolder() + "webview_page.html";
    EXPECT_EQ(events, (std::vector<std::string>{"start:" + fileUrl, "finish:" + fileUrl}));

    events.clear();
    webView->loadFile("no_such_page.html");
    ASSERT_TRUE(waitForEnd());
    runFor(0.3);
    EXPECT_EQ(events, std::vector<std::string>{"fail:no_such_page.html"});
}

TEST_F(WebViewTest, GoingBackReturnsToThePreviousPage)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/first.html", kPlainPage);
    server.setPage("/second.html", kPlainPage);
    WebView* webView = makeWebView();
    EXPECT_FALSE(webView->canGoBack());
    webView->loadURL(server.url("/first.html"));
    ASSERT_TRUE(waitForEnd(0));
    EXPECT_FALSE(webView->canGoBack());
    webView->loadURL(server.url("/second.html"));
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
    webView->goBack();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(events.back(), "finish:" + server.url("/first.html"));
    EXPECT_TRUE(webView->canGoForward());
}

// A page's web process finds no accessibility bus where the machine has none, and says nothing of
// it: a game has no accessibility tree to offer through its pages.
TEST_F(WebViewTest, APagesWebProcessSaysNothingOfAMissingAccessibilityBus)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", "<html><body>quiet</body></html>");
    // The web processes write to the standard error they were started with.
    testing::internal::CaptureStderr();
    for (int page = 0; page < 2; ++page) {
        WebView* webView = makeWebView();
        webView->loadURL(server.url("/page.html"));
    }
    const bool finished = runUntil([&] {
        size_t finishes = 0;
        for (const std::string& event : events) {
            finishes += event.rfind("finish:", 0) == 0;
        }
        return finishes == 2;
    });
    runFor(0.5);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(errors.find("a11y"), std::string::npos) << errors;
}

} // namespace
} // namespace qf::test
