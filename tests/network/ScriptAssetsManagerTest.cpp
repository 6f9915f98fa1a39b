// qf.AssetsManager, qf.Manifest, qf.EventAssetsManager and qf.EventListenerAssetsManager as a game
// script drives an update, against the download server.

#include "AssetsUpdateFixture.h"
#include "ScriptNetworkFixture.h"
#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

// same.txt is equal in both lists, so an update from the old to the new one has two files to
// fetch: changed.txt and added.txt. The totals expected below rest on this.
const std::vector<AssetFile> kOldAssets = {{"same.txt", "same"}, {"changed.txt", "old"}};
const std::vector<AssetFile> kNewAssets = {{"same.txt", "same"}, {"changed.txt", "new"}, {"added.txt", "added"}};

// watch(am) records every event of the manager in "seen"; codes() lists their codes.
const char* const kWatcher = R"(
var seen = [], listeners = [];
function watch(am) {
    var listener = new qf.EventListenerAssetsManager();
    listener.init(am, function (e) {
        seen.push({code: e.getEventCode(), id: e.getAssetId(), message: e.getMessage(), same: e.getAssetsManagerEx() === am,
                   curle: e.getCURLECode(), percent: e.getPercent(), byFile: e.getPercentByFile(),
                   files: e.getDownloadedFiles() + '/' + e.getTotalFiles(), state: am.getState()});
    });
    qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);
    listeners.push(listener);
    return listener;
}
function codes() { return seen.map(function (e) { return e.code; }); }
function withCode(code) { return seen.filter(function (e) { return e.code === code; }); }
)";

// Event codes and states as script sees them.
enum Code { NEWER_VERSION = 3, NO_NEWER_VERSION = 4, ASSET_DONE = 6, ASSET_ERROR = 7, UPDATE_DONE = 8,
            UPDATE_INCOMPLETE = 9 };

// Runs each test as script code against a download server. The events a manager sends are gathered
// on the script side by watch, and the C++ side waits for a code to turn up and reads the results
// back as JSON text.
class ScriptAssetsManagerTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        // Needs the script environment that the base class has just set up.
        eval(kWatcher);
    }
    void TearDown() override
    {
        // The listeners sit in the director's shared dispatcher and would outlast the test. They
        // are removed while script can still run, so before the base class's TearDown.
        eval("listeners.forEach(function (l) { qf.Director.getInstance().getEventDispatcher().removeListener(l); });");
        ScriptNetworkTest::TearDown();
    }

    // The built-in project manifest of the given version, as a quoted script string.
    std::string builtIn(const std::string& version, const std::vector<AssetFile>& assets)
    {
        // Each call writes to the same file, so a second call in a test replaces the manifest of
        // the first.
        return quoted(documents.write("bundle/project.manifest", assetManifestJson(server, version, assets)));
    }
    std::string storage(const std::string& name = "assets") const
    {
        // Ends in a slash because the tests append file names to it, and because the manager
        // reports its storage path and search path in that form.
        return FileUtils::getInstance()->getWritablePath() + name + "/";
    }
    bool waitForCode(int code, double seconds = 20.0)
    {
        // Searches everything gathered so far, so a code from an earlier step would satisfy it at
        // once. Tests therefore empty "seen" before each new step that they wait for.
        return waitFor("codes().indexOf(" + std::to_string(code) + ") >= 0", seconds);
    }

    DownloadServer server;
};

TEST_F(ScriptAssetsManagerTest, AScriptChecksAndUpdatesToTheNewVersion)
{
    publishAssets(server, "1.1", kNewAssets);
    eval("var am = new qf.AssetsManager(" + builtIn("1.0", kOldAssets) + ", 'assets'); watch(am);"
         "var first = [am.getState(), am.getLocalManifest().getVersion(), am.getRemoteManifest() !== null];"
         "am.checkUpdate();");
    // Taken before the check started: the state is 1, the local version is that of the built-in
    // manifest, and there is already a remote manifest object.
    EXPECT_EQ(json("first"), R"([1,"1.0",true])");
    EXPECT_EQ(json("am.getStoragePath()"), "\"" + storage() + "\"");
    ASSERT_TRUE(waitForCode(NEWER_VERSION)) << json("seen");
    EXPECT_EQ(json("am.getState()"), "8"); // UPDATE_AVAILABLE

    // Emptied so that the checks below see only the events of the update itself, not those of the
    // version check.
    eval("seen = []; am.update();");
    ASSERT_TRUE(waitForCode(UPDATE_DONE)) << json("seen");
    EXPECT_EQ(json("am.getState()"), "12"); // CURRENT_VERSION
    // Sorted, since downloads may finish in any order. same.txt is missing because it did not
    // change.
    EXPECT_EQ(json("withCode(6).map(function (e) { return e.id; }).sort()"), R"(["added.txt","changed.txt"])");
    EXPECT_EQ(json("seen.every(function (e) { return e.same; })"), "true");
    EXPECT_EQ(json("withCode(8)[0].files"), "\"2/2\"");
    // Both percentages are fractions from 0 to 1, not numbers up to 100.
    EXPECT_EQ(json("seen.every(function (e) { return e.percent >= 0 && e.percent <= 1 && e.byFile >= 0 && e.byFile <= 1; })"),
              "true");
    EXPECT_EQ(json("[am.getDownloadedFiles(), am.getTotalFiles(), am.isResuming(), am.getTotalBytes() >= 0]"),
              "[2,2,false,true]");
    // After the update the downloaded manifest has become the local one, and the storage folder
    // leads the search paths, so new files are found before the built-in ones.
    EXPECT_EQ(json("am.getLocalManifest().getVersion()"), "\"1.1\"");
    EXPECT_EQ(json("am.getLocalManifest().getSearchPaths()[0]"), "\"" + storage() + "\"");
    EXPECT_EQ(readFile(storage() + "files/changed.txt"), "new");
    EXPECT_EQ(readFile(storage() + "files/added.txt"), "added");
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().front(), storage());

    // retain and release leave the native reference count alone.
    EXPECT_EQ(json("[am.retain(), am.release(), am.release(), am.getLocalManifest().release(1, 2)]"),
              "[null,null,null,null]");
    // A new check asks the server again, which offers no newer version.
    eval("seen = []; am.checkUpdate();");
    ASSERT_TRUE(waitForCode(NO_NEWER_VERSION)) << json("seen");
    // Progress events may come in any number, so they are left out before the list is compared.
    EXPECT_EQ(json("codes().filter(function (code) { return code !== 5; })"), "[4]"); // PROGRESS aside
}

TEST_F(ScriptAssetsManagerTest, FailedAssetsEndThePassIncompleteAndAreRetriedFromScript)
{
    std::vector<AssetFile> assets = kNewAssets;
    // Element 1 is changed.txt. Its route answers 404 to the first request and delivers the file
    // to the next, which lets the retry succeed. The route is also the folder under the storage
    // path.
    assets[1].route = "once404";
    publishAssets(server, "1.1", assets);
    // update is called without checkUpdate before it, so it has to find the new version by itself.
    eval("var am = qf.AssetsManager.create(" + builtIn("1.0", kOldAssets) + ", 'assets'); watch(am); am.update();");
    ASSERT_TRUE(waitForCode(UPDATE_INCOMPLETE)) << json("seen");
    EXPECT_EQ(json("am.getState()"), "13"); // UPDATE_BROKEN
    EXPECT_EQ(json("withCode(7).map(function (e) { return e.id + ':' + e.curle + ':' + /status code \\(404\\)/.test(e.message); })"),
              R"(["changed.txt:-3:true"])");
    // The failed download must not leave a file at its final place.
    EXPECT_FALSE(fileExists(storage() + "once404/changed.txt"));

    eval("seen = []; am.downloadFailedAssets();");
    ASSERT_TRUE(waitForCode(UPDATE_DONE)) << json("seen");
    EXPECT_EQ(readFile(storage() + "once404/changed.txt"), "new");
    // The total is 1 now, not 2: a retry counts only the assets that failed, as added.txt was
    // already stored.
    EXPECT_EQ(json("[am.getState(), am.getTotalFiles()]"), "[12,1]");
}

TEST_F(ScriptAssetsManagerTest, TheVerifyCallbackDecidesAndFailsSafely)
{
    std::vector<AssetFile> assets = kNewAssets;
    // The two files cross each other: added.txt has a wrong md5 but is accepted by the callback,
    // while changed.txt has the right one and is refused.
    assets[2].md5 = md5Hex("something else"); // the callback, not the md5, decides
    publishAssets(server, "1.1", assets);
    // For each file the callback notes its name, its path, the length of its md5 (32 hex digits),
    // the compressed flag, the type of the size and the download state.
    eval("var am = new qf.AssetsManager(" + builtIn("1.0", kOldAssets) + ", 'assets'); watch(am); var asked = [];"
         "am.setVerifyCallback(function (path, asset) {"
         "  asked.push(path.slice(path.lastIndexOf('/') + 1) + ':' + asset.path + ':' + asset.md5.length + ':' +"
         "            asset.compressed + ':' + typeof asset.size + ':' + asset.downloadState);"
         "  return asset.path !== 'files/changed.txt'; });"
         "am.update();");
    ASSERT_TRUE(waitForCode(UPDATE_INCOMPLETE)) << json("seen");
    // same.txt does not appear, as only downloaded files are put to the callback. The list is
    // sorted because the order of the calls is not fixed.
    EXPECT_EQ(json("asked.sort()"), R"(["added.txt:files/added.txt:32:false:number:1",)"
                                    R"("changed.txt:files/changed.txt:32:false:number:1"])");
    EXPECT_EQ(json("withCode(7).map(function (e) { return e.id + ':' + e.message; })"),
              R"(["changed.txt:Asset file verification failed after downloaded"])");
    EXPECT_EQ(json("withCode(6).map(function (e) { return e.id; })"), R"(["added.txt"])");

    // A callback that throws or answers nothing refuses the file; null removes the callback.
    const char* const refusing[] = {"function () { throw new Error('hostile'); }", "function () {}"};
    for (const char* verify : refusing) {
        // Emptying "seen" matters here, or the incomplete event of the round before would end the
        // wait at once. changed.txt is the one asset still failing, so each round reports one
        // error.
        eval(std::string("seen = []; am.setVerifyCallback(") + verify + "); am.downloadFailedAssets();");
        ASSERT_TRUE(waitForCode(UPDATE_INCOMPLETE)) << verify << json("seen");
        EXPECT_EQ(json("withCode(7).length"), "1") << verify;
    }
    // With the callback gone the same file, whose md5 is right, is accepted and the update can
    // finish.
    eval("seen = []; am.setVerifyCallback(null); am.downloadFailedAssets();");
    ASSERT_TRUE(waitForCode(UPDATE_DONE)) << json("seen");
    EXPECT_EQ(readFile(storage() + "files/changed.txt"), "new");
}

TEST_F(ScriptAssetsManagerTest, AScriptComparesTheVersions)
{
    // Server and built-in manifest both have version 1.0, so only the script's comparison can make
    // the remote one count as newer: its -1 puts the local version below the remote.
    publishAssets(server, "1.0", kOldAssets);
    const std::string manifest = builtIn("1.0", kOldAssets);
    eval("var compared = []; var am = new qf.AssetsManager(" + manifest + ", 'a',"
         " function (a, b) { compared.push(a + '|' + b); return -1; }); watch(am); am.checkUpdate();");
    ASSERT_TRUE(waitForCode(NEWER_VERSION)) << json("seen");
    // Only the first call is looked at, so the test does not depend on how often the versions are
    // compared.
    EXPECT_EQ(json("compared[0]"), "\"1.0|1.0\"");

    // An answer that is no number is logged and counts as 0 (equal).
    eval("seen = []; var other = new qf.AssetsManager(" + manifest + ", 'b'); watch(other);"
         "other.setVersionCompareHandle(function () { return '1'; });");
    // The wait belongs inside the captured block, since the comparison runs, and logs its
    // complaint, while frames are pumped.
    const std::string text = output([this] {
        eval("other.checkUpdate();");
        waitForCode(NO_NEWER_VERSION);
    });
    // Checked apart from the wait, whose result is not used inside the lambda.
    EXPECT_EQ(json("codes().indexOf(3)"), "-1") << json("seen");
    EXPECT_TRUE(contains(text, "lambda function : Error processing return value with type int")) << text;
}

TEST_F(ScriptAssetsManagerTest, ManifestsFromScript)
{
    // One search path leads out of the manifest's root and one stays inside, to show that the
    // first is dropped.
    const std::string json_ = R"({"version": "2.3", "packageUrl": "http://h/", "searchPaths": ["../out", "ok/"], )"
                              R"("assets": {"a.txt": {"md5": "00"}}})";
    eval("var m = new qf.Manifest(" + quoted(json_) + ", '/root/');");
    EXPECT_EQ(json("[m.isLoaded(), m.isVersionLoaded(), m.getVersion(), m.getPackageUrl(), m.getManifestRoot()]"),
              R"([true,true,"2.3","http://h/","/root/"])");
    EXPECT_EQ(json("m.getSearchPaths().some(function (p) { return p.indexOf('..') >= 0; })"), "false");
    // The root itself comes first, although the manifest does not list it.
    EXPECT_EQ(json("m.getSearchPaths()[0]"), "\"/root/\"");
    eval("m.setUpdating(true);");
    EXPECT_EQ(json("m.isUpdating()"), "true");

    // A manifest without arguments and one whose file is missing both exist as objects, only
    // unloaded; neither throws.
    EXPECT_EQ(json("[new qf.Manifest().isLoaded(), new qf.Manifest('missing.manifest').isLoaded()]"), "[false,false]");
    eval("var p = new qf.Manifest(); p.parseJSONString(" + quoted(json_) + ", '/r/');");
    EXPECT_EQ(json("p.getVersion()"), "\"2.3\"");
    // With an empty manifest path the manager has no manifests and stays in state 0 until
    // loadLocalManifest gives it one.
    eval("var am = new qf.AssetsManager('', 'assets');");
    EXPECT_EQ(json("[am.getLocalManifest(), am.getRemoteManifest(), am.getState()]"), "[null,null,0]");
    EXPECT_EQ(json("am.loadLocalManifest(" + builtIn("1.0", kOldAssets) + ")"), "true");
    EXPECT_EQ(json("am.getLocalManifest().getVersion()"), "\"1.0\"");
    eval("var event = new qf.EventAssetsManager('name', am, 5);");
    EXPECT_EQ(json("[event.getEventCode(), event.getAssetsManagerEx() === am, event.getEventName(), event.getMessage()]"),
              R"([5,true,"name",""])");
    // An event without a manager still answers, with 0.
    EXPECT_EQ(json("new qf.EventAssetsManager('n', null, 7).getPercent()"), "0");
    // Something that is no function is accepted as the callback; a listener is made all the same.
    EXPECT_EQ(json("qf.EventListenerAssetsManager.create(am, 42) instanceof qf.EventListenerCustom"), "true");
}

TEST_F(ScriptAssetsManagerTest, HostileArgumentsFailCleanly)
{
    struct Case {
        const char* code;
        const char* message;
    };
    // Three kinds of misuse: a wrong number of arguments, arguments of a wrong type, and a method
    // called on an object of another class. The newline after a count pins the end of the message,
    // which tells it from the form that goes on with ", was expecting 1". loadLocalManifest with
    // two arguments of the wrong types is also reported as a wrong number.
    const Case cases[] = {
        {"new qf.AssetsManager('x')", "wrong number of arguments: 1\n"},
        {"new qf.AssetsManager('x', 'y', function () {}, 4)", "wrong number of arguments: 4\n"},
        {"new qf.Manifest(1, 2, 3)", "wrong number of arguments: 3\n"},
        {"new qf.EventAssetsManager('e', am)",
         "js_qf_extension_EventAssetsManagerEx_constructor : Error processing arguments"},
        {"new qf.EventAssetsManager('e', new qf.Node(), 1)",
         "js_qf_extension_EventAssetsManagerEx_constructor : Error processing arguments"},
        {"am.loadLocalManifest('a', 'b', 'c')", "wrong number of arguments: 3\n"},
        {"am.loadLocalManifest(new qf.Node(), 'x')", "wrong number of arguments: 2\n"},
        {"am.loadRemoteManifest({})", "js_qf_extension_AssetsManagerEx_loadRemoteManifest : Error processing arguments"},
        {"am.setMaxConcurrentTask()", "wrong number of arguments: 0, was expecting 1"},
        {"am.setMaxConcurrentTask('many')", "js_qf_extension_AssetsManagerEx_setMaxConcurrentTask : Error processing arguments"},
        {"qf.AssetsManager.prototype.update.call(new qf.Manifest())",
         "js_qf_extension_AssetsManagerEx_update : Invalid Native Object"},
        {"qf.EventListenerAssetsManager.prototype.init.call(am, am, null)",
         "js_qf_extension_EventListenerAssetsManagerEx_init : Invalid Native Object"},
    };
    // Comes before the loop because many of the cases use "am".
    eval("var am = new qf.AssetsManager('', 'assets');");
    for (const Case& entry : cases) {
        // void discards the value of the expression, so only the refusal matters.
        expectRefusal("void (" + std::string(entry.code) + ")", entry.message);
    }
    // Nothing was made of what was refused, and the manager is unchanged.
    EXPECT_EQ(json("[am.getState(), am.getMaxConcurrentTask()]"), "[0,32]");
}

} // namespace
} // namespace qf::test
