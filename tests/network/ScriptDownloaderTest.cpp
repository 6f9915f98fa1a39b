// jsb.Downloader, jsb.loadRemoteImg, jsb.initRemoteImg and jsb.initTextureAsync as a game script
// uses them, against the download server.

#include "DownloadTestSupport.h"
#include "ScriptNetworkFixture.h"
#include "core/base/Configuration.h"
#include "core/events/EventDispatcher.h"
#include "renderer/TextureCache.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Every callback pushes what it got to "seen"; progress goes to "progress".
const char* const kRecordingDownloader = R"(
var seen = [], progress = [];
function recordingDownloader(hints) {
    var d = hints === undefined ? new jsb.Downloader() : new jsb.Downloader(hints);
    d.setOnTaskError(function (task, code, internal, message) {
        seen.push({end: 'error', id: task.identifier, code: code, internal: internal, message: message, self: this === d});
    });
    d.setOnTaskProgress(function (task, received, total, expected) {
        progress.push({id: task.identifier, received: received, total: total, expected: expected});
    });
    d.setOnFileTaskSuccess(function (task) {
        seen.push({end: 'success', id: task.identifier, url: task.requestURL, path: task.storagePath, self: this === d});
    });
    return d;
}
)";

class ScriptDownloaderTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        ASSERT_NE(server.port(), 0);
        eval(kRecordingDownloader);
    }
    std::string url(const std::string& route, const std::string& file) const { return quoted(server.url(route, file)); }
    std::string local(const std::string& name) const { return quoted(documents.path() + name); }

    DownloadServer server;
};

TEST_F(ScriptDownloaderTest, FileTasksDownloadWithProgressAndReportTheirTask)
{
    const std::string big = patternedBytes(300 * 1024);
    server.put("big.bin", big);
    server.put("small.txt", "small");
    eval("var d = recordingDownloader();"
         "var task = d.createDownloadFileTask(" + url("files", "big.bin") + ", " + local("big.bin") + ", 'big');"
         "d.createDownloadFileTask(" + url("files", "small.txt") + ", " + local("small.txt") + ");");
    EXPECT_EQ(json("task"), "{\"identifier\":\"big\",\"requestURL\":\"" + server.url("files", "big.bin")
                                + "\",\"storagePath\":\"" + documents.path() + "big.bin\"}");
    ASSERT_TRUE(waitFor("seen.length === 2")) << events();
    EXPECT_TRUE(readFile(documents.path() + "big.bin") == big);
    EXPECT_EQ(readFile(documents.path() + "small.txt"), "small");
    EXPECT_EQ(json("seen.map(function (e) { return e.end + ':' + e.id + ':' + e.self; }).sort()"),
              R"(["success::true","success:big:true"])");
    EXPECT_EQ(json("seen.filter(function (e) { return e.id === 'big'; })[0].path"),
              "\"" + documents.path() + "big.bin\"");

    // Progress counts up to the whole file, each step's bytes adding up to the running total.
    const std::string last = "progress.filter(function (p) { return p.id === 'big'; }).pop()";
    EXPECT_EQ(json(last + ".total"), std::to_string(big.size()));
    EXPECT_EQ(json(last + ".expected"), std::to_string(big.size()));
    EXPECT_EQ(json("progress.filter(function (p) { return p.id === 'big'; })"
                   ".reduce(function (sum, p) { return sum + p.received; }, 0)"),
              std::to_string(big.size()));
}

TEST_F(ScriptDownloaderTest, ErrorsReachTheErrorCallback)
{
    // An empty URL or storage path is refused inside the call, and no task comes back.
    eval("var d = recordingDownloader(); var none = d.createDownloadFileTask('', " + local("x") + ", 'empty');"
         "var inside = seen.length;");
    EXPECT_EQ(json("none"), "null");
    EXPECT_EQ(json("inside"), "1");
    EXPECT_EQ(json("seen[0]"), R"({"end":"error","id":"empty","code":-1,"internal":0,)"
                               R"("message":"URL or storage path is empty.","self":true})");

    eval("seen = []; d.createDownloadFileTask(" + url("files", "missing.txt") + ", " + local("missing.txt") + ", 'gone');");
    ASSERT_TRUE(waitFor("seen.length === 1")) << events();
    EXPECT_EQ(json("seen[0].code"), "-3");
    EXPECT_EQ(json("seen[0].message"), "\"Downloader: Failed to download " + server.url("files", "missing.txt")
                                           + " with status code (404)\"");
    EXPECT_FALSE(fileExists(documents.path() + "missing.txt"));

    // Credentials in the URL never reach the message.
    eval("seen = []; d.createDownloadFileTask('http://user:secret@127.0.0.1:" + std::to_string(server.port())
         + "/files/missing.txt', " + local("m.txt") + ", 'secret');");
    ASSERT_TRUE(waitFor("seen.length === 1")) << events();
    EXPECT_EQ(json("seen[0].message.indexOf('secret')"), "-1") << events();
}

TEST_F(ScriptDownloaderTest, ADroppedDownloaderReportsItsStalledTaskWhichResumesLater)
{
    const std::string bytes = patternedBytes(200 * 1024);
    server.put("resume.bin", bytes);
    // Own hints: the resume data keeps the suffix given, and a transfer that stalls for a second
    // fails. Nothing in script keeps the downloader once the function has returned: its task does.
    eval("(function () { var d = new jsb.Downloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 1,"
         "  tempFileNameSuffix: '.part'});"
         "  d.setOnTaskProgress(function (task, received, total) { progress.push({total: total}); });"
         "  d.setOnFileTaskSuccess(function () { seen.push('success'); });"
         "  d.setOnTaskError(function (task, code) { seen.push('error:' + code); });"
         "  d.createDownloadFileTask(" + url("stallonce/65536", "resume.bin") + ", " + local("resume.bin") + ", 'r');"
         "})();");
    ASSERT_TRUE(pumpUntil([this] {
        collectGarbage();
        return eval("seen.length > 0").toBoolean();
    })) << json("progress");
    EXPECT_EQ(events(), R"(["error:-3"])");
    EXPECT_EQ(json("progress.some(function (p) { return p.total >= 65536; })"), "true");
    // What came is kept as resume data.
    EXPECT_TRUE(fileExists(documents.path() + "resume.bin.part"));
    EXPECT_FALSE(fileExists(documents.path() + "resume.bin"));

    eval("seen = []; var again = recordingDownloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10,"
         "  tempFileNameSuffix: '.part'});"
         "again.createDownloadFileTask(" + url("stallonce/65536", "resume.bin") + ", " + local("resume.bin") + ", 'r');");
    ASSERT_TRUE(waitFor("seen.length === 1")) << events();
    EXPECT_EQ(json("seen[0].end"), "\"success\"");
    EXPECT_TRUE(readFile(documents.path() + "resume.bin") == bytes);
    const std::vector<std::string> log = server.requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("bytes=65536-"), std::string::npos) << log[1];
}

TEST_F(ScriptDownloaderTest, TheHintsLimitTheTransfersAtOnce)
{
    for (int i = 0; i < 5; ++i) {
        server.put("f" + std::to_string(i), "file " + std::to_string(i));
    }
    eval("var d = recordingDownloader({countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, tempFileNameSuffix: '.t'});"
         "for (var i = 0; i < 5; ++i) d.createDownloadFileTask(" + quoted(server.url("delay/150", "f")) + " + i, "
         + local("f") + " + i, 'f' + i);");
    ASSERT_TRUE(waitFor("seen.length === 5")) << events();
    EXPECT_LE(server.mostActiveRequests(), 2);
    EXPECT_EQ(readFile(documents.path() + "f4"), "file 4");
}

TEST_F(ScriptDownloaderTest, MissingHintsTakeTheirDefaults)
{
    server.put("a.txt", "file a");
    server.put("b.txt", "file b");
    eval("var d = recordingDownloader({timeoutInSeconds: 30});"
         "d.createDownloadFileTask(" + url("files", "a.txt") + ", " + local("a.txt") + ", 'a');"
         "var e = recordingDownloader({tempFileNameSuffix: undefined});"
         "e.createDownloadFileTask(" + url("files", "b.txt") + ", " + local("b.txt") + ", 'b');");
    ASSERT_TRUE(waitFor("seen.length === 2")) << events();
    EXPECT_EQ(json("seen.map(function (e) { return e.end + ':' + e.id; }).sort()"), R"(["success:a","success:b"])");
    EXPECT_EQ(readFile(documents.path() + "a.txt"), "file a");
    EXPECT_EQ(readFile(documents.path() + "b.txt"), "file b");
}

TEST_F(ScriptDownloaderTest, BadHintsMakeNoDownloader)
{
    // Each with the line that says what is wrong.
    const std::pair<const char*, const char*> badHints[] = {
        {"{countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, tempFileNameSuffix: 7}",
         "argument 1 is not downloader hints: \"tempFileNameSuffix\" is not a string"},
        {"{countOfMaxProcessingTasks: '2', tempFileNameSuffix: '.t'}",
         "argument 1 is not downloader hints: \"countOfMaxProcessingTasks\" is not a number"},
        {"{timeoutInSeconds: null}", "argument 1 is not downloader hints: \"timeoutInSeconds\" is not a number"},
        {"{get countOfMaxProcessingTasks() { throw new Error('hostile'); }, timeoutInSeconds: 1, tempFileNameSuffix: '.t'}",
         "\"countOfMaxProcessingTasks\" is not a number"},
        {"42", "argument 1 is not downloader hints\n"},
        {"new Proxy({}, {get: function () { throw new Error('hostile'); }})", "argument 1 is not downloader hints"},
    };
    for (const auto& [hints, line] : badHints) {
        const std::string text = printed(std::string("var bad = new jsb.Downloader(") + hints + ");");
        EXPECT_TRUE(contains(text, "wrong number of arguments: 1\n")) << hints << "\n" << text;
        EXPECT_TRUE(contains(text, line)) << hints << "\n" << text;
        EXPECT_TRUE(contains(text, "Failed to invoke js_qf_network_Downloader_constructor")) << hints << "\n" << text;
        const std::string call = printed("bad.createDownloadFileTask('http://127.0.0.1:1/', 'x');");
        EXPECT_TRUE(contains(call, "js_qf_network_Downloader_createDownloadFileTask : Invalid Native Object")) << call;
    }
    const std::string two = printed("new jsb.Downloader({}, {});");
    EXPECT_TRUE(contains(two, "wrong number of arguments: 2\n")) << two;
}

TEST_F(ScriptDownloaderTest, OddCallsAndThrowingCallbacksFailCleanly)
{
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"d.setOnTaskError()", "wrong number of arguments: 0, was expecting 1"},
        {"d.setOnTaskProgress(1, 2)", "wrong number of arguments: 2, was expecting 1"},
        {"d.createDownloadFileTask('a')", "wrong number of arguments: 1, was expecting 3"},
        {"d.createDownloadFileTask('a', 'b', 'c', 'd')", "wrong number of arguments: 4, was expecting 3"},
        {"jsb.Downloader.prototype.setOnFileTaskSuccess.call({}, null)",
         "js_qf_network_Downloader_setOnFileTaskSuccess : Invalid Native Object"},
    };
    eval("var d = recordingDownloader();");
    for (const Case& entry : cases) {
        expectRefusal(entry.code, entry.message);
    }

    // A throwing callback is reported and disturbs nothing; null and non-functions remove one.
    server.put("a.txt", "a");
    eval("d.setOnTaskProgress(null); d.setOnFileTaskSuccess(function () { seen.push('thrown'); throw new Error('boom'); });"
         "d.createDownloadFileTask(" + url("files", "a.txt") + ", " + local("a.txt") + ", 'a');");
    ASSERT_TRUE(waitFor("seen.length === 1"));
    EXPECT_EQ(json("progress.length"), "0");
    EXPECT_EQ(readFile(documents.path() + "a.txt"), "a");
    eval("seen = []; d.setOnFileTaskSuccess(42); d.createDownloadFileTask(" + url("files", "a.txt") + ", "
         + local("b.txt") + ", 'b');");
    ASSERT_TRUE(pumpUntil([&] { return fileExists(documents.path() + "b.txt"); }));
    pumpFor(0.1);
    EXPECT_EQ(events(), "[]");
    // An argument whose conversion throws fails the call, not the script machine.
    eval("seen = [];");
    printed("d.createDownloadFileTask({toString: function () { throw new Error('x'); }}, " + local("c.txt") + ", 'c')");
    EXPECT_EQ(json("1 + 1"), "2");
    pumpFor(0.1);
    EXPECT_FALSE(fileExists(documents.path() + "c.txt"));
}

class ScriptRemoteImageTest : public ScriptNetworkTest {
protected:
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        Configuration::getInstance()->gatherGPUInfo(); // the texture size limit
        ASSERT_NE(server.port(), 0);
        server.put("image.png", readFile(writePng("remote.png", 4, 2)));
        server.put("text.txt", "not an image");
        writePng("local.png", 3, 5);
        documents.write("text.txt", "not an image");
        eval("var seen = []; function record(name) { return function (ok, tex) {"
             "  seen.push(name + ':' + ok + (tex ? ':' + (tex instanceof qf.Texture2D) + ':' + tex.getPixelsWide() : ''));"
             "}; }"
             "function blank() { return new qf.Texture2D(); }");
    }
    std::string url(const std::string& file) const { return quoted(server.url("files", file)); }

    DownloadServer server;
};

TEST_F(ScriptRemoteImageTest, LoadRemoteImgCachesTheTextureAndAnswersFromTheCacheAfterwards)
{
    eval("jsb.loadRemoteImg(" + url("image.png") + ", record('first')); var early = seen.length;");
    EXPECT_EQ(json("early"), "0");
    ASSERT_TRUE(waitFor("seen.length === 1"));
    EXPECT_EQ(events(), R"(["first:true:true:4"])");
    eval("jsb.loadRemoteImg(" + url("image.png") + ", record('cached')); var inside = seen.length;");
    EXPECT_EQ(json("inside"), "2");
    EXPECT_EQ(json("seen[1]"), "\"cached:true:true:4\"");
    EXPECT_EQ(server.requestLog().size(), 1u);
    director->getTextureCache()->removeTextureForKey(server.url("files", "image.png"));

    // An empty URL answers inside the call; an error page or a text is no image.
    eval("seen = []; jsb.loadRemoteImg('', record('empty')); var inside = seen.length;");
    EXPECT_EQ(json("inside"), "1");
    eval("jsb.loadRemoteImg(" + url("missing.png") + ", record('404')); jsb.loadRemoteImg(" + url("text.txt")
         + ", record('text'));");
    ASSERT_TRUE(waitFor("seen.length === 3"));
    EXPECT_EQ(json("seen.sort()"), R"(["404:false","empty:false","text:false"])");
}

TEST_F(ScriptRemoteImageTest, InitRemoteImgReinitialisesTheGivenTexture)
{
    eval("var tex = blank(); jsb.initRemoteImg(tex, " + url("image.png") + ", function (ok) { seen.push(ok); });");
    ASSERT_TRUE(waitFor("seen.length === 1"));
    EXPECT_EQ(events(), "[true]");
    EXPECT_EQ(json("tex.getPixelsWide() + 'x' + tex.getPixelsHigh()"), "\"4x2\"");
    EXPECT_EQ(director->getTextureCache()->getTextureForKey(server.url("files", "image.png")), nullptr);

    eval("seen = []; jsb.initRemoteImg(tex, " + url("text.txt") + ", function (ok) { seen.push(ok); });"
         "jsb.initRemoteImg(null, " + url("image.png") + ", function (ok) { seen.push('null:' + ok); });");
    ASSERT_TRUE(waitFor("seen.length === 2"));
    EXPECT_EQ(json("seen.sort()"), R"([false,"null:false"])");
    EXPECT_EQ(json("tex.getPixelsWide()"), "4");
}

TEST_F(ScriptRemoteImageTest, InitTextureAsyncAnswersOnALaterFrame)
{
    eval("var tex = blank(); jsb.initTextureAsync(tex, " + quoted(documents.path() + "local.png")
         + ", function (ok) { seen.push('local:' + ok + ':' + (this === undefined || this === globalThis)); });"
         "jsb.initTextureAsync(blank(), 'missing.png', function (ok) { seen.push('missing:' + ok); });"
         "jsb.initTextureAsync(blank(), " + quoted(documents.path() + "text.txt")
         + ", function (ok) { seen.push('text:' + ok); }); var inside = seen.length;");
    EXPECT_EQ(json("inside"), "0");
    ASSERT_TRUE(waitFor("seen.length === 3"));
    EXPECT_EQ(events(), R"(["local:true:true","missing:false","text:false"])");
    EXPECT_EQ(json("tex.getPixelsWide() + 'x' + tex.getPixelsHigh()"), "\"3x5\"");

    // A director reset ends the worker; the next call makes a new one.
    director->getEventDispatcher()->dispatchCustomEvent(Director::EVENT_RESET);
    eval("seen = []; jsb.initTextureAsync(tex, " + quoted(documents.path() + "local.png")
         + ", function (ok) { seen.push(ok); });");
    ASSERT_TRUE(waitFor("seen.length === 1"));
    EXPECT_EQ(events(), "[true]");
}

TEST_F(ScriptRemoteImageTest, HostileArgumentsFailCleanly)
{
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"jsb.loadRemoteImg('x')", "wrong number of arguments: 1, was expecting 2"},
        {"jsb.initRemoteImg(blank(), 'x')", "wrong number of arguments: 2, was expecting 3"},
        {"jsb.initTextureAsync()", "wrong number of arguments: 0, was expecting 3"},
        {"jsb.initRemoteImg({}, 'x', function () {})", "Converting 'texture' failed!"},
        {"jsb.initTextureAsync(new qf.Node(), 'x', function () {})", "Converting 'texture' failed!"},
        {"jsb.initTextureAsync(42, 'x', function () {})", "Converting 'texture' failed!"},
    };
    for (const Case& entry : cases) {
        expectRefusal(entry.code, entry.message);
        expectRefusal(entry.code, "[ERROR] Failed to invoke js_qf_extension_");
    }
    // A callback that is no function, or that throws, is harmless.
    eval("jsb.loadRemoteImg('', 42); jsb.initTextureAsync(blank(), 'missing.png', undefined);"
         "jsb.initTextureAsync(blank(), 'missing.png', function () { seen.push('threw'); throw new Error('boom'); });");
    ASSERT_TRUE(waitFor("seen.length === 1"));
    pumpFor(0.1);
    EXPECT_EQ(events(), R"(["threw"])");
}

} // namespace
} // namespace qf::test
