// qfui.WebView from script: the class and its functions, callbacks called with the web view as
// sender and `this`, what a should-start function's answer does, the JS interface scheme, and
// arguments that do not convert.

#include "ui/WebViewFixture.h"

#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"

namespace qf::test {
namespace {

// The script side keeps its own log, the global array events, apart from the C++ events the
// fixture fills. Tests set callbacks that push strings into it, run frames from C++, then read it
// back with json() or eventCount().
class WebViewScriptTest : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        // With the anchor at (0, 0) the position is the box's corner, so the view covers x 40 to
        // 240 and y 60 to 160. The w in the function is local: a test must assign the result to
        // its own global w for TearDown to find it.
        eval("var events = [];"
             "function makeWebView() {"
             "  var w = qfui.WebView.create();"
             "  w.setAnchorPoint(0, 0); w.setContentSize(200, 100); w.setPosition(40, 60);"
             "  scene.addChild(w);"
             "  return w;"
             "}");
    }

    void TearDown() override
    {
        // Runs while the base fixture is still up, and drops the globals that would keep script
        // objects alive. The typeof guard is needed because some tests never declare w, and naming
        // an undeclared variable would throw.
        eval("events = undefined; if (typeof w !== 'undefined') { w.removeFromParent(); w = undefined; }");
        WebViewTest::TearDown();
    }

    // Counts what script callbacks pushed, not the C++ events.
    int eventCount() { return eval("events.length").toInt32(); }
};

TEST_F(WebViewScriptTest, TheClassIsAWidgetWithItsFunctions)
{
    // Compares the direct prototype by identity, so a class slipped in between the two would fail
    // this.
    EXPECT_EQ(json("Object.getPrototypeOf(qfui.WebView.prototype) === qfui.Widget.prototype"), "true");
    EXPECT_EQ(json("typeof qfui.WebView.create"), "\"function\"");
    const char* const functions[] = {
        "setOnShouldStartLoading", "setOnDidFailLoading", "canGoBack", "loadHTMLString", "goForward", "goBack",
        "setScalesPageToFit", "getOnDidFailLoading", "loadFile", "loadURL", "setBounces", "evaluateJS",
        "setOnJSCallback", "getOnJSCallback", "canGoForward", "getOnShouldStartLoading", "stopLoading", "reload",
        "loadData", "setJavascriptInterfaceScheme", "setOnDidFinishLoading", "getOnDidFinishLoading"};
    for (const char* function : functions) {
        EXPECT_EQ(json(std::string("typeof qfui.WebView.prototype.") + function), "\"function\"") << function;
    }
    // The getters give nothing back, even with a callback set.
    eval("var w = qfui.WebView.create(); w.setOnJSCallback(function() {});");
    // Each value is mapped to its typeof first, because JSON writes undefined inside an array as
    // null and the two could not be told apart.
    EXPECT_EQ(json("[w.getOnJSCallback(), w.getOnDidFinishLoading(), w.getOnDidFailLoading(),"
                   " w.getOnShouldStartLoading()].map(function(v) { return typeof v; })"),
              "[\"undefined\",\"undefined\",\"undefined\",\"undefined\"]");
    EXPECT_EQ(json("w.canGoBack()"), "false");
}

TEST_F(WebViewScriptTest, OnlyCreateRunsTheWidgetsInit)
{
    eval("var made = new qfui.WebView(); var created = qfui.WebView.create();");
    // The raw pointers are good only while the script objects live, so the globals made and
    // created are cleared after the last use.
    auto* made = static_cast<WebView*>(eval("made").toObject()->getPrivateData());
    auto* created = static_cast<WebView*>(eval("created").toObject()->getPrivateData());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(created, nullptr);
    // The focus callback is the visible trace of init: the view from plain new lacks it, the one
    // from create() has it.
    EXPECT_FALSE(made->hasFocusChangedCallback());
    EXPECT_TRUE(created->hasFocusChangedCallback());
    eval("made = undefined; created = undefined;");
}

TEST_F(WebViewScriptTest, CallbacksGetTheWebViewAsSenderAndThis)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", "<html><body>page</body></html>");
    // Setting a callback twice must replace the first, so 'replaced' may not show up in the log.
    // The recorder returns true for the should-start call, where a false result would stop the
    // load.
    eval("var w = makeWebView();"
         "function record(kind) { return function(sender, url) {"
         "  events.push(kind + ':' + url + ':' + (sender === w) + ':' + (this === w)); return true; }; }"
         "w.setOnShouldStartLoading(record('start'));"
         "w.setOnDidFinishLoading(function() { events.push('replaced'); });"
         "w.setOnDidFinishLoading(record('finish'));"
         "w.setOnDidFailLoading(record('fail'));");
    eval("w.loadURL('" + server.url("/page.html") + "');");
    ASSERT_TRUE(runUntil([&] { return eventCount() >= 2; }));
    // Time for a repeated or stray callback to arrive, which the exact comparison below would then
    // catch.
    runFor(0.3);
    const std::string url = server.url("/page.html");
    EXPECT_EQ(json("events"), "[\"start:" + url + ":true:true\",\"finish:" + url + ":true:true\"]");
}

TEST_F(WebViewScriptTest, AShouldStartFunctionAnswersThroughItsResultsTruth)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/page.html", "<html><body>page</body></html>");
    struct Case {
        const char* callback;
        bool loads;
    };
    // No result, 0 and a thrown error all refuse the load, while a non-empty string allows it.
    // null and 42 are not functions, so nothing is asked and the page loads.
    const Case cases[] = {
        {"function() { events.push('asked'); }", false},
        {"function() { events.push('asked'); return 0; }", false},
        {"function() { events.push('asked'); throw new Error('refused'); }", false},
        {"function() { events.push('asked'); return 'yes'; }", true},
        {"null", true},
        {"42", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        eval("events = []; var w = makeWebView(); w.setOnShouldStartLoading(" + std::string(c.callback)
             + "); w.setOnDidFinishLoading(function() { events.push('finished'); });");
        const size_t requestsBefore = server.requests().size();
        output([&] { eval("w.loadURL('" + server.url("/page.html") + "');"); });
        if (c.loads) {
            // Waits for 'finished' rather than for a count, since 'asked' may come first.
            ASSERT_TRUE(runUntil([&] { return json("events.indexOf('finished') >= 0") == "true"; }));
            EXPECT_EQ(server.requests().size(), requestsBefore + 1);
        } else {
            ASSERT_TRUE(runUntil([&] { return eventCount() > 0; }));
            // The question comes before any request, so the refused load gets time in which it
            // would reach the server or finish if it went on.
            output([&] { runFor(0.7); });
            EXPECT_EQ(json("events"), "[\"asked\"]");
            EXPECT_EQ(server.requests().size(), requestsBefore);
        }
        // The next case overwrites w, and TearDown removes only the last one.
        eval("w.removeFromParent();");
    }
}

TEST_F(WebViewScriptTest, APageCallsTheGameThroughItsScheme)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    eval("var w = makeWebView(); w.setJavascriptInterfaceScheme('qfgame');"
         "w.setOnShouldStartLoading(function(sender, url) { events.push('start:' + url); return true; });"
         "w.setOnJSCallback(function(sender, url) { events.push('js:' + url + ':' + (sender === w)); });"
         "w.loadHTMLString(\"<script>setTimeout(function(){ location.href = 'qfgame://level?n=3'; }, 50);</script>\","
         " '');");
    ASSERT_TRUE(runUntil([&] { return json("events.some(function(e) { return e.indexOf('js:') === 0; })") == "true"; }));
    // The page's own load also logs a start event, which the filter drops. One entry left means
    // the scheme's address went to the JS callback without the should-start function being asked.
    EXPECT_EQ(json("events.filter(function(e) { return e.indexOf('qfgame') >= 0; })"), "[\"js:qfgame://level?n=3:true\"]");
}

TEST_F(WebViewScriptTest, ArgumentsThatDoNotFitAreRefused)
{
    eval("var w = new qfui.WebView();");
    const std::string wrongCount = printed("w.loadURL();");
    EXPECT_TRUE(contains(wrongCount, "wrong number of arguments: 0, was expecting 1")) << wrongCount;
    const std::string notData = printed("w.loadData('text', 'text/html', 'utf-8', '');");
    EXPECT_TRUE(contains(notData, "js_qf_experimental_webView_WebView_loadData : Error processing arguments")) << notData;
    // Data is taken as bytes, and sets the native view up as every load does.
    const std::string data = printed("w.loadData(new Uint8Array([60, 98, 62]), 'text/html', 'utf-8', '');");
    EXPECT_FALSE(contains(data, "ERROR")) << data;
    auto* webView = static_cast<WebView*>(eval("w").toObject()->getPrivateData());
    ASSERT_NE(webView, nullptr);
    EXPECT_NE(webView->getImpl()->getWrapper()->uiWebView(), nullptr);
}

TEST_F(WebViewScriptTest, EveryLoadOfAViewWithoutAPageYetSetsItUpAndReportsItsEnd)
{
    // Three views that were never drawn (so have no page yet) load at the same moment, each by
    // another call; each reports the end of its load: finished where WebKit shows pages, failed
    // (with a log line) where it cannot.
    const std::string said = printed(
        "var ends = [];"
        "function loaded(name) {"
        "  var w = qfui.WebView.create();"
        "  w.setOnDidFinishLoading(function(sender, url) { ends.push(name + ' finished'); });"
        "  w.setOnDidFailLoading(function(sender, url) { ends.push(name + ' failed'); });"
        "  return w;"
        "}"
        "var page = '<html><body>page</body></html>';"
        "var bytes = new Uint8Array(page.split('').map(function(c) { return c.charCodeAt(0); }));"
        "var views = [loaded('data'), loaded('html'), loaded('url')];"
        "views[0].loadData(bytes, 'text/html', 'utf-8', '');"
        "views[1].loadHTMLString(page, '');"
        "views[2].loadURL('data:text/html,' + encodeURIComponent(page));");
    ASSERT_TRUE(runUntil([&] { return json("ends.length") == "3"; })) << json("ends");
    // A view reporting its end twice would make a fourth entry here.
    runFor(0.3);
    // This test is not skipped where pages cannot show: an empty reason means they can, and any
    // other expects failures.
    const std::string outcome = whyWebPagesCannotShow().empty() ? "finished" : "failed";
    // Sorted, because the three loads may end in any order.
    EXPECT_EQ(json("ends.sort()"),
              "[\"data " + outcome + "\",\"html " + outcome + "\",\"url " + outcome + "\"]");
    if (outcome == "failed") {
        EXPECT_TRUE(contains(said, "WebView: loading")) << said;
    }
    // The global array kept the views reachable until their ends came; TearDown does not clear it.
    eval("views = undefined;");
}

} // namespace
} // namespace qf::test
