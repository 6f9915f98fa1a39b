// What a game's web pages store (cookies, local storage) stays with that game: it lives in folders
// under the game's Documents folder, a later run of the game reads it, and another game, given
// another Documents folder, never does. A Documents folder that cannot hold it (a file where one of
// WebKit's folders goes among it) leaves the pages keeping nothing, said in one line naming why, and
// the game runs on.

#include "platform/GameProcess.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "ui/WebViewTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

// Runs the command to its end; its exit status (-1 when a signal ended it) and its output.
GameRun runCommand(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gint status = 0;
    GameRun run;
    // Standard error joins standard output, as the game's lines go to both.
    const GSpawnChildSetupFunc joinErrorToOutput = [](gpointer) { dup2(STDOUT_FILENO, STDERR_FILENO); };
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, joinErrorToOutput, nullptr, &output, nullptr,
                     &status, nullptr)) {
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.output = output ? output : "";
    g_free(output);
    return run;
}

// Whether a mount namespace of its own can be had here, in which a folder can be mounted read-only.
bool canMountPrivately()
{
    return runCommand({"unshare", "-m", "true"}).exitStatus == 0;
}

TEST(WebViewPageDataTest, ADocumentsFolderThatCannotHoldPageDataLeavesThePagesKeepingNothing)
{
    ASSERT_TRUE(ensureXDisplay()) << "no X server for WebKit (Xvfb)";
    SKIP_UNLESS_WEB_PAGES_SHOW();
    LocalHttpServer server;
    ASSERT_TRUE(server.isRunning());
    server.setPage("/store.html", "<html><body><script>localStorage.setItem('k', 'v');"
                                  "location.href = 'qfgame://stored/' + localStorage.getItem('k');</script></body></html>");
    const struct {
        const char* name;
        // The Documents folder, in the test's folder.
        const char* documents;
        // Mounted read-only (in a mount namespace of the game's own) before the game starts.
        bool readOnly;
        const char* why;
        // A file placed under the Documents folder, where WebKit keeps a kind of the pages' data.
        const char* fileAt = nullptr;
    } cases[] = {
        {"under a regular file", "file/Documents", false, "Not a directory"},
        {"read-only", "Documents", true, "Read-only file system"},
        {"a file where the page sandbox binds a folder", "Documents", false,
         "WebView/data/mediakeys/v1\" cannot be made: Not a directory", "WebView/data/mediakeys"},
        {"a file where local storage goes", "Documents", false,
         "WebView/data/localstorage\" cannot be made: Not a directory (it holds local storage)",
         "WebView/data/localstorage"},
        {"a file where IndexedDB goes", "Documents", false,
         "WebView/data/databases/indexeddb\" cannot be made: Not a directory", "WebView/data/databases"},
        {"a file where the sites' storage goes", "Documents", false,
         "WebView/data/storage\" cannot be made: Not a directory", "WebView/data/storage"},
        {"a file where the HTTP cache goes", "Documents", false,
         "WebView/cache/WebKitCache\" cannot be made: Not a directory", "WebView/cache/WebKitCache"},
        {"a file where the Cache API's caches go", "Documents", false,
         "WebView/cache/CacheStorage\" cannot be made: Not a directory", "WebView/cache/CacheStorage"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.readOnly && !canMountPrivately()) {
            std::printf("[  SKIPPED ] %s: no mount namespace can be made here\n", row.name);
            continue;
        }
        TempDir folder;
        folder.write("file", "a file where a folder was meant");
        folder.write("bundle/main.js", pageGame(server.url("/store.html")));
        const std::string documents = folder.path() + row.documents;
        if (row.fileAt) {
            folder.write(std::string(row.documents) + "/" + row.fileAt, "a file where a folder goes");
        }
        std::vector<std::string> command = {QF_QUILLFEN_EXECUTABLE, "--bundle", folder.path() + "bundle",
                                            "--documents", documents, "--headless", "--timeout", "60"};
        if (row.readOnly) {
            std::filesystem::create_directories(documents);
            command.insert(command.begin(), {"unshare", "-m", "sh", "-c",
                                             "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""
                                             " && shift && exec \"$@\"",
                                             "sh", documents});
        }
        const GameRun run = runCommand(command);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("the page said qfgame://stored/v"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("WebView: web pages keep no data beyond this run"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(row.why), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace qf::test
