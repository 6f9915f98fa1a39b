// What a game's web pages store (cookies, local storage) stays with that game: it lives in folders
// under the game's Documents folder, a later run of the game reads it, and another game, given
// another Documents folder, never does. A Documents folder that cannot hold it (something other than
// a folder where one of WebKit's folders goes among it, before the first page or at any later one)
// leaves the pages keeping nothing, said in one line naming why, and the game runs on.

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
        // Something placed under the Documents folder where WebKit keeps a kind of the pages' data:
        // a file, or what the command makes of the path given as its last argument.
        const char* fileAt = nullptr;
        std::vector<std::string> makeThing = {};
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
        {"a file where WebKit makes IndexedDB's own folder", "Documents", false,
         "WebView/data/databases/indexeddb/v1\" cannot be made: Not a directory (it holds IndexedDB)",
         "WebView/data/databases/indexeddb/v1"},
        {"a dangling link where WebKit makes IndexedDB's own folder", "Documents", false,
         "WebView/data/databases/indexeddb/v1\" cannot be made", "WebView/data/databases/indexeddb/v1",
         {"ln", "-s", "/nonexistent/quillfen-test"}},
        {"a FIFO where WebKit makes IndexedDB's own folder", "Documents", false,
         "WebView/data/databases/indexeddb/v1\" cannot be made", "WebView/data/databases/indexeddb/v1",
         {"mkfifo"}},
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
        if (row.fileAt && row.makeThing.empty()) {
            folder.write(std::string(row.documents) + "/" + row.fileAt, "a file where a folder goes");
        } else if (row.fileAt) {
            const std::string at = folder.write(std::string(row.documents) + "/" + row.fileAt, "");
            std::filesystem::remove(at);
            std::vector<std::string> make = row.makeThing;
            make.push_back(at);
            ASSERT_EQ(runCommand(make).exitStatus, 0) << row.name;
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

// A game that stored data through its pages, then finds one of WebKit's folders gone and something
// else in its place (the game's own files, a cleaner, the player), shows its next page, in the same
// run or after __restartVM(): WebKit's folders are looked at again before every page, so the game runs
// on, its next pages keeping nothing (one line says why, naming the folder), local storage and
// IndexedDB working for them as usual.
TEST(WebViewPageDataTest, AFolderReplacedAfterTheFirstPageLeavesTheNextPagesKeepingNothing)
{
    ASSERT_TRUE(ensureXDisplay()) << "no X server for WebKit (Xvfb)";
    SKIP_UNLESS_WEB_PAGES_SHOW();
    const struct {
        const char* folder;
        const char* holds;
    } folders[] = {
        {"WebView/data/mediakeys", "media keys, bound into the page sandbox"},
        {"WebView/data/databases/indexeddb/v1", "IndexedDB"},
        {"WebView/data/localstorage", "local storage"},
    };
    for (const auto& broken : folders) {
        for (const bool restart : {false, true}) {
            for (const bool window : {false, true}) {
                SCOPED_TRACE(std::string(broken.folder) + (restart ? ", restarted" : "") + (window ? ", in a window" : ""));
                TempDir folder;
                folder.write(
                    "bundle/main.js",
                    std::string("var files = qf.FileUtils.getInstance(), docs = files.getWritablePath();\n"
                                "var broken = '") + broken.folder + "', restart = " + (restart ? "true" : "false") + ";\n"
                    "var scene = new qf.Scene();\n"
                    "scene.init();\n"
                    "qf.Director.getInstance().runWithScene(scene);\n"
                    "function page(then) {\n"
                    "  var view = qfui.WebView.create();\n"
                    "  view.setContentSize(200, 100);\n"
                    "  view.setJavascriptInterfaceScheme('qfgame');\n"
                    "  view.setOnJSCallback(function (sender, url) {\n"
                    "    log('the page said ' + url); view.removeFromParent(); then();\n"
                    "  });\n"
                    "  view.setOnDidFailLoading(function (sender, url) { log('web view failed ' + url); close(); });\n"
                    "  view.loadHTMLString(\"<html><body><script>localStorage.setItem('k', 'v');"
                    "var open = indexedDB.open('game', 1);"
                    "open.onupgradeneeded = function () { open.result.createObjectStore('s'); };"
                    "open.onerror = function () { location.href = 'qfgame://no-indexeddb'; };"
                    "open.onsuccess = function () {"
                    "  var write = open.result.transaction('s', 'readwrite');"
                    "  write.objectStore('s').put('v', 'k');"
                    "  write.oncomplete = function () { location.href = 'qfgame://stored/' + localStorage.getItem('k'); };"
                    "};</script></body></html>\", 'http://game.invalid/');\n"
                    "  scene.addChild(view);\n"
                    "}\n"
                    "function breakFolder() {\n"
                    "  files.removeDirectory(docs + broken + '/');\n"
                    "  files.writeStringToFile('a file where a folder was', docs + broken);\n"
                    "  sys.localStorage.setItem('broken', 'yes');\n"
                    "}\n"
                    "if (sys.localStorage.getItem('broken')) {\n"
                    "  page(close);\n"
                    "} else {\n"
                    "  page(function () { breakFolder(); if (restart) { __restartVM(); } else { page(close); } });\n"
                    "}\n");
                std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--timeout", "90"};
                if (!window) {
                    arguments.push_back("--headless");
                }
                const GameRun run = runGame(folder, arguments);
                EXPECT_EQ(run.exitStatus, 0) << run.output;
                size_t stored = 0;
                for (size_t at = run.output.find("the page said qfgame://stored/v"); at != std::string::npos;
                     at = run.output.find("the page said qfgame://stored/v", at + 1)) {
                    ++stored;
                }
                EXPECT_EQ(stored, 2u) << run.output;
                const std::string line = "WebView: web pages keep no data beyond this run";
                EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
                EXPECT_EQ(run.output.find(line), run.output.rfind(line)) << "said once\n" << run.output;
                EXPECT_NE(run.output.find(std::string(broken.folder)), std::string::npos) << run.output;
                EXPECT_NE(run.output.find(std::string("(it holds ") + broken.holds + ")"), std::string::npos)
                    << run.output;
            }
        }
    }
}

} // namespace
} // namespace qf::test
