// What a game's web pages store (cookies, local storage) stays with that game: it lives in folders
// under the game's Documents folder, a later run of the game reads it, and another game, given
// another Documents folder, never does.

#include "platform/GameProcess.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "ui/WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace qf::test {
namespace {

// A game whose web view loads the URL and, once the page calls the game, logs the call and ends.
std::string pageGame(const std::string& url)
{
    return "var scene = new qf.Scene();\n"
           "scene.init();\n"
           "var page = qfui.WebView.create();\n"
           "page.setContentSize(200, 100);\n"
           "page.setJavascriptInterfaceScheme('qfgame');\n"
           "page.setOnJSCallback(function (sender, url) { log('the page said ' + url); close(); });\n"
           "page.setOnDidFailLoading(function (sender, url) { log('web view failed ' + url); close(); });\n"
           "page.loadURL('" + url + "');\n"
           "scene.addChild(page);\n"
           "qf.Director.getInstance().runWithScene(scene);\n";
}

// Runs the game headless with its Documents folder in folder, and gives what its page said.
std::string runPage(const TempDir& folder, const std::string& url, const TempDir& dataHome)
{
    folder.write("bundle/main.js", pageGame(url));
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "60"},
                                {{"XDG_DATA_HOME", dataHome.path().c_str()}});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const size_t said = run.output.find("the page said ");
    return said == std::string::npos ? run.output : run.output.substr(said + 14, run.output.find('\n', said) - said - 14);
}

TEST(WebViewPageDataTest, EachGamesPagesKeepTheirDataInItsDocumentsFolder)
{
    ASSERT_TRUE(ensureXDisplay()) << "no X server for WebKit (Xvfb)";
    SKIP_UNLESS_WEB_PAGES_SHOW();
    LocalHttpServer server;
    ASSERT_TRUE(server.isRunning());
    server.setPage("/write.html", "<html><body><script>localStorage.setItem('k', 'L1');"
                                  "document.cookie = 'secret=C1; max-age=3600';"
                                  "location.href = 'qfgame://written';</script></body></html>");
    server.setPage("/read.html", "<html><body><script>location.href = 'qfgame://read/' +"
                                 " (localStorage.getItem('k') || 'none') + '/' + (document.cookie || 'none');"
                                 "</script></body></html>");
    // Where WebKit keeps what no game folder holds: shared by every game run here.
    TempDir dataHome;
    TempDir game;
    TempDir otherGame;

    EXPECT_EQ(runPage(game, server.url("/write.html"), dataHome), "qfgame://written");
    EXPECT_TRUE(std::filesystem::is_directory(game.path() + "Documents/WebView/data"));
    EXPECT_EQ(runPage(game, server.url("/read.html"), dataHome), "qfgame://read/L1/secret=C1")
        << "a later run of the game reads what its pages stored";
    EXPECT_EQ(runPage(otherGame, server.url("/read.html"), dataHome), "qfgame://read/none/none")
        << "another game's pages read nothing of it";
}

} // namespace
} // namespace qf::test
