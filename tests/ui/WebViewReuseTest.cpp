// A removed web view's WebKit view serves the next view made, as a new one: the next view hears
// nothing of the old page (its late calls, its scripts, the end of its process), cannot go back to
// it, shows no address of it, and loads its own pages; nothing the old view set (its JS interface
// scheme, its zoom to fit, its history, which its page's own script cannot walk either) carries
// over, nor what its pages kept in session storage, which a live view of the same site keeps.

#include "ui/WebViewFixture.h"

#include "ui/UIWebViewWrapper.h"
#include "ui/WebViewImpl.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace qf::test {
namespace {

// Set on a removed view's WebKit view: a view that carries it was taken over.
const char* const kFormerPageMark = "qf-test-former-page";

void collectWebKitViews(GtkWidget* widget, std::vector<WebKitWebView*>* views)
{
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        views->push_back(WEBKIT_WEB_VIEW(widget));
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) {
        collectWebKitViews(GTK_WIDGET(child->data), views);
    }
    g_list_free(children);
}

// The WebKit view showing that address, or null.
WebKitWebView* webKitViewShowing(const std::string& url)
{
    std::vector<WebKitWebView*> views;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        collectWebKitViews(GTK_WIDGET(window->data), &views);
    }
    g_list_free(windows);
    const auto found = std::find_if(views.begin(), views.end(), [&](WebKitWebView* view) {
        return g_strcmp0(webkit_web_view_get_uri(view), url.c_str()) == 0;
    });
    return found == views.end() ? nullptr : *found;
}

class WebViewReuseTest : public WebViewTest {
public:
    using WebViewTest::hasEventStartingWith;
    using WebViewTest::runFor;
    using WebViewTest::runUntil;

protected:
    std::string currentURL(WebView* webView) const
    {
        return webView->getImpl()->getWrapper()->uiWebView()->currentURL();
    }

    // Loads the page and waits for its end; the ends heard before are counted in endsBefore.
    void load(WebView* webView, const std::string& path, size_t endsBefore)
    {
        webView->loadURL(server.url(path));
        ASSERT_TRUE(waitForEnd(endsBefore)) << path;
    }

    // Marks the WebKit view showing the address, removes its web view, and gives the view time to
    // be made ready for the next web view.
    void markAndRemove(WebView* webView, const std::string& url)
    {
        WebKitWebView* view = webKitViewShowing(url);
        ASSERT_NE(view, nullptr) << url;
        g_object_set_data(G_OBJECT(view), kFormerPageMark, GINT_TO_POINTER(1));
        webView->removeFromParent();
        webView->release();
        webViews.erase(std::remove(webViews.begin(), webViews.end(), webView), webViews.end());
        runFor(1.0);
    }

    static bool wasTakenOver(const std::string& url)
    {
        WebKitWebView* view = webKitViewShowing(url);
        return view && g_object_get_data(G_OBJECT(view), kFormerPageMark);
    }
};

TEST_F(WebViewReuseTest, TheNextViewHearsNothingOfTheRemovedPageAndCannotGoBackToIt)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/first.html", "<html><body>first</body></html>");
    // Calls the game, and starts a load of its own, once the view is gone.
    server.setPage("/late.html", "<html><body>late<script>"
                                 "setTimeout(function(){ location.href = 'qfgame://late'; }, 1500);"
                                 "setTimeout(function(){ location.href = '/first.html'; }, 1800);"
                                 "</script></body></html>");
    server.setPage("/own.html", "<html><body>own</body></html>");
    server.setPage("/next.html", "<html><body>next</body></html>");
    WebView* old = makeWebView();
    old->setJavascriptInterfaceScheme("qfgame");
    load(old, "/late.html", 0);
    load(old, "/first.html", 1);
    // Back to the page that calls late, with a page ahead of it.
    ASSERT_TRUE(old->canGoBack());
    old->goBack();
    ASSERT_TRUE(waitForEnd(2));
    ASSERT_TRUE(old->canGoForward());
    old->evaluateJS("setTimeout(function(){ location.href = 'qfgame://from-script'; }, 1600);");
    markAndRemove(old, server.url("/late.html"));

    events.clear();
    WebView* next = makeWebView();
    runFor(1.5);
    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_FALSE(next->canGoBack());
    EXPECT_FALSE(next->canGoForward());
    EXPECT_EQ(currentURL(next), "");
    // Nothing to reload or go back to yet.
    next->reload();
    next->goBack();
    runFor(0.5);
    EXPECT_EQ(events, std::vector<std::string>{});

    load(next, "/own.html", 0);
    const std::vector<std::string> ownLoad = {"start:" + server.url("/own.html"), "finish:" + server.url("/own.html")};
    EXPECT_EQ(events, ownLoad);
    EXPECT_TRUE(wasTakenOver(server.url("/own.html")));
    EXPECT_EQ(currentURL(next), server.url("/own.html"));
    EXPECT_FALSE(next->canGoBack());
    EXPECT_FALSE(next->canGoForward());
    next->goBack();
    runFor(0.5);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(currentURL(next), server.url("/own.html"));

    // Its own history works as a new view's.
    load(next, "/next.html", 1);
    ASSERT_TRUE(next->canGoBack());
    next->goBack();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_EQ(events.back(), "finish:" + server.url("/own.html"));
    EXPECT_FALSE(next->canGoBack());
    EXPECT_TRUE(next->canGoForward());
}

// The next view's page sees a history of its own pages only: history.length counts them, and its
// own history.back() or history.go() never reaches the removed pages.
TEST_F(WebViewReuseTest, TheNextViewsPageCannotWalkItsHistoryBackIntoTheRemovedPages)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/removed-1.html", "<html><body>removed 1</body></html>");
    server.setPage("/removed-2.html", "<html><body>removed 2<script>"
                                      "setTimeout(function(){ location.href = 'qfgame://removed-page-ran'; }, 200);"
                                      "</script></body></html>");
    server.setPage("/own.html", "<html><body>own</body></html>");
    const struct {
        const char* name;
        const char* script;
        // What the page reports of its history, through the scheme ("" for nothing).
        const char* report;
    } cases[] = {
        {"history.length", "location.href = 'qfgame://length/' + history.length;", "qfgame://length/1"},
        {"history.back()", "history.back();", ""},
        {"history.go(-2)", "history.go(-2);", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        events.clear();
        WebView* old = makeWebView();
        old->setJavascriptInterfaceScheme("qfgame");
        load(old, "/removed-1.html", 0);
        load(old, "/removed-2.html", 1);
        ASSERT_TRUE(runUntil([&] { return hasEventStartingWith("js:qfgame://removed-page-ran"); }));
        markAndRemove(old, server.url("/removed-2.html"));

        events.clear();
        WebView* next = makeWebView();
        next->setJavascriptInterfaceScheme("qfgame");
        load(next, "/own.html", 0);
        ASSERT_TRUE(wasTakenOver(server.url("/own.html"))) << "the removed page's view served the next";
        const size_t requestsBefore = server.requests().size();
        events.clear();
        next->evaluateJS(row.script);
        runFor(1.5);
        std::vector<std::string> expected;
        if (*row.report) {
            expected.push_back(std::string("js:") + row.report);
        }
        EXPECT_EQ(events, expected);
        EXPECT_EQ(server.requests().size(), requestsBefore) << "no removed page was loaded again";
        EXPECT_EQ(currentURL(next), server.url("/own.html"));
        next->removeFromParent();
        next->release();
        webViews.erase(std::remove(webViews.begin(), webViews.end(), next), webViews.end());
        runFor(1.0);
    }
}

struct CarriedOverCase {
    const char* name;
    // What the old view does to its page, once loaded.
    std::function<void(experimental::ui::WebView*)> setOld;
    // What the next view's page must show, once it loaded a page of kWidePage.
    std::function<void(WebViewReuseTest&, experimental::ui::WebView*, WebKitWebView*)> check;
};

const char* const kWidePage = "<html><body style='margin:0'><div style='width:2000px;height:50px'>wide</div>"
                              "<script>setTimeout(function(){ location.href = 'qfgame://x'; }, 100);</script>"
                              "</body></html>";

TEST_F(WebViewReuseTest, NothingTheOldViewSetCarriesOver)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const std::vector<CarriedOverCase> cases = {
        {"the JS interface scheme",
         [](WebView* old) { old->setJavascriptInterfaceScheme("qfgame"); },
         [](WebViewReuseTest& test, WebView*, WebKitWebView*) {
             // Asked about as any navigation, never a call to the game.
             EXPECT_TRUE(test.runUntil([&] { return test.hasEventStartingWith("start:qfgame://x"); }, 10.0));
             EXPECT_FALSE(test.hasEventStartingWith("js:"));
         }},
        {"the zoom to fit",
         [](WebView* old) { old->setScalesPageToFit(true); },
         [](WebViewReuseTest& test, WebView*, WebKitWebView* view) {
             test.runFor(0.5);
             EXPECT_EQ(webkit_web_view_get_zoom_level(view), 1.0);
         }},
        {"the history",
         [](WebView* old) { old->loadHTMLString("<p>second</p>", "http://127.0.0.1/"); },
         [](WebViewReuseTest&, WebView* next, WebKitWebView*) { EXPECT_FALSE(next->canGoBack()); }},
    };
    for (const CarriedOverCase& carried : cases) {
        SCOPED_TRACE(carried.name);
        const std::string oldPath = "/old-" + std::to_string(&carried - cases.data()) + ".html";
        const std::string newPath = "/new-" + std::to_string(&carried - cases.data()) + ".html";
        server.setPage(oldPath, kWidePage);
        server.setPage(newPath, kWidePage);
        events.clear();
        WebView* old = makeWebView();
        load(old, oldPath, 0);
        carried.setOld(old);
        runFor(1.0);
        markAndRemove(old, currentURL(old));

        events.clear();
        WebView* next = makeWebView();
        load(next, newPath, 0);
        WebKitWebView* view = webKitViewShowing(server.url(newPath));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(g_object_get_data(G_OBJECT(view), kFormerPageMark));
        carried.check(*this, next, view);
        next->removeFromParent();
        next->release();
        webViews.erase(std::remove(webViews.begin(), webViews.end(), next), webViews.end());
        runFor(1.0);
    }
}

const char* const kSetSession = "<html><body><script>sessionStorage.setItem('s', 'S');</script>set</body></html>";
const char* const kReadSession =
    "<html><body><script>location.href = 'qfgame://read/' + (sessionStorage.getItem('s') || 'none');</script>"
    "</body></html>";

TEST_F(WebViewReuseTest, ARemovedPagesSessionStorageReachesNoOtherView)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    // 127.0.0.1 and localhost are two sites to WebKit.
    const std::string other = "http://localhost:" + std::to_string(server.port());
    server.setPage("/set.html", kSetSession);
    server.setPage("/read.html", kReadSession);
    server.setPage("/plain.html", "<html><body>plain</body></html>");
    server.setPage("/frame.html", "<html><body><iframe src='" + other + "/set.html'></iframe></body></html>");
    const std::string fileBase = processFolder() + "session/";
    const struct {
        const char* name;
        std::vector<std::string> oldPages; // URLs, or "file:" + HTML loaded against fileBase
        std::string nextPage;
    } cases[] = {
        {"the site it showed last", {server.url("/set.html")}, server.url("/read.html")},
        {"a site it showed before", {other + "/set.html", server.url("/plain.html")}, other + "/read.html"},
        {"the site of one of its frames", {server.url("/frame.html")}, other + "/read.html"},
        {"a page from a file", {std::string("file:") + kSetSession}, std::string("file:") + kReadSession},
    };
    const auto load = [&](WebView* webView, const std::string& page) {
        const size_t ends = std::count_if(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("finish:", 0) == 0 || event.rfind("js:", 0) == 0;
        });
        if (page.rfind("file:", 0) == 0) {
            webView->loadHTMLString(page.substr(5), fileBase);
        } else {
            webView->loadURL(page);
        }
        ASSERT_TRUE(waitForEnd(ends)) << page;
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        events.clear();
        WebView* old = makeWebView();
        for (const std::string& page : row.oldPages) {
            load(old, page);
        }
        runFor(0.5);
        const auto shownURL = [&](const std::string& page) {
            return page.rfind("file:", 0) == 0 ? "file://" + fileBase : page;
        };
        markAndRemove(old, shownURL(row.oldPages.back()));

        events.clear();
        WebView* next = makeWebView();
        next->setJavascriptInterfaceScheme("qfgame");
        load(next, row.nextPage);
        EXPECT_TRUE(hasEventStartingWith("js:qfgame://read/none")) << ::testing::PrintToString(events);
        EXPECT_TRUE(wasTakenOver(shownURL(row.nextPage))) << "the removed page's view served the next";
        next->removeFromParent();
        next->release();
        webViews.erase(std::remove(webViews.begin(), webViews.end(), next), webViews.end());
        runFor(1.0);
    }
}

// A view of a site stays beside the removed one: the next view starts with nothing of the removed
// page's, and the live view keeps what it stored.
TEST_F(WebViewReuseTest, ALiveViewOfTheSameSiteKeepsItsSessionStorage)
{
    SKIP_UNLESS_WEB_PAGES_SHOW();
    server.setPage("/set.html", kSetSession);
    server.setPage("/set-live.html",
                   "<html><body><script>sessionStorage.setItem('s', 'L');</script>live</body></html>");
    server.setPage("/read.html", kReadSession);
    WebView* live = makeWebView();
    live->setJavascriptInterfaceScheme("qfgame");
    load(live, "/set-live.html", 0);
    WebView* old = makeWebView();
    load(old, "/set.html", 1);
    runFor(0.5);
    markAndRemove(old, server.url("/set.html"));

    events.clear();
    WebView* next = makeWebView();
    next->setJavascriptInterfaceScheme("qfgame");
    load(next, "/read.html", 0);
    EXPECT_TRUE(hasEventStartingWith("js:qfgame://read/none")) << ::testing::PrintToString(events);
    live->evaluateJS("location.href = 'qfgame://live/' + sessionStorage.getItem('s');");
    EXPECT_TRUE(runUntil([&] { return hasEventStartingWith("js:qfgame://live/"); }, 10.0));
    EXPECT_TRUE(hasEventStartingWith("js:qfgame://live/L")) << ::testing::PrintToString(events);
}

} // namespace
} // namespace qf::test
