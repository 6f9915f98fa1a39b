#include "scripting/script-engine/ScriptLoader.h"

#include "core/files/FileUtils.h"
#include "platform/ios/MainBundle.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "script/ScriptRuntimeSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::test::captureOutput;
using qf::test::encryptScript;
using qf::test::makeZip;

const char* const kKey = "loader-test-key!";

// A bundle and a writable folder side by side in one temporary folder, a script machine with the
// global functions, the delegate and the test key.
class ScriptLoaderTest : public qf::test::ScriptMachineTest {
protected:
    void SetUp() override
    {
        root.write("bundle/.keep", "");
        root.write("docs/.keep", "");
        qf::MainBundle::setBundlePath(bundlePath());
        qf::FileUtils::destroyInstance();
        files = qf::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        files->setWritablePath(writablePath());
        jsb_set_xxtea_key(kKey);
        jsb_init_file_operation_delegate();
        startMachine({jsb_register_global_variables});
        eval("var ran = [];");
    }

    void TearDown() override
    {
        ScriptMachineTest::TearDown();
        qf::FileUtils::destroyInstance();
        qf::MainBundle::setBundlePath("");
    }

    std::string bundlePath() const { return root.path() + "bundle"; }
    std::string writablePath() const { return root.path() + "docs/"; }

    void ship(const std::string& name, const std::string& bytes) { root.write("bundle/" + name, bytes); }
    void shipEncrypted(const std::string& name, const std::string& plain, const std::string& key = kKey)
    {
        ship(name, encryptScript(plain, key));
    }

    static std::string marker(const std::string& name) { return "ran.push('" + name + "');"; }
    std::string ran() { return evalJson("ran"); }

    const se::ScriptEngine::FileOperationDelegate& delegate()
    {
        return se::ScriptEngine::getInstance()->getFileOperationDelegate();
    }

    qf::test::TempDir root;
    qf::FileUtils* files = nullptr;
};

TEST_F(ScriptLoaderTest, PlainScriptRuns)
{
    ship("main.js", marker("plain"));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

TEST_F(ScriptLoaderTest, EncryptedTwinIsPreferred)
{
    ship("main.js", marker("plain"));
    shipEncrypted("main.jsc", marker("encrypted"));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"encrypted\"]");
}

TEST_F(ScriptLoaderTest, ZippedScriptRunsItsEncryptEntryOnly)
{
    shipEncrypted("main.jsc", makeZip({{"other.js", marker("other")}, {"encrypt.js", marker("zipped")}}));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"zipped\"]");
}

TEST_F(ScriptLoaderTest, UndecryptableTwinsReportAndRunNothing)
{
    std::string damagedZip = makeZip({{"encrypt.js", std::string(4000, 'x') + marker("damaged")}});
    // Inside the deflated data of the only entry: the archive opens, the entry does not inflate.
    damagedZip[60] = static_cast<char>(damagedZip[60] ^ 0x5A);
    damagedZip[61] = static_cast<char>(damagedZip[61] ^ 0xA5);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"wrong key", encryptScript(marker("wrong key"), "another-key-0000")},
        {"empty file", ""},
        {"shorter than two words", "1234567"},
        {"archive without encrypt.js", encryptScript(makeZip({{"main.js", marker("no entry")}}), kKey)},
        {"damaged archive entry", encryptScript(damagedZip, kKey)},
    };
    for (const Case& c : cases) {
        ship("main.js", marker("plain"));
        ship("main.jsc", c.bytes);
        files->purgeCachedEntries();
        bool result = true;
        const std::string printed = captureOutput([&] { result = jsb_run_script("main.js"); });
        EXPECT_FALSE(result) << c.name;
        EXPECT_TRUE(contains(printed, "ScriptLoader.cpp, ")) << c.name << "\n" << printed;
        EXPECT_TRUE(contains(printed, "): Can't decrypt code for main.jsc\n")) << c.name << "\n" << printed;
        EXPECT_FALSE(contains(printed, kKey)) << c.name;
        EXPECT_EQ(ran(), "[]") << c.name;
    }
}

TEST_F(ScriptLoaderTest, BrokenArchiveHeaderIsTakenAsScriptText)
{
    std::string archive = makeZip({{"encrypt.js", marker("zipped")}});
    archive.resize(archive.size() - 10); // no end record: not an archive any more
    shipEncrypted("main.jsc", archive);
    bool result = true;
    captureOutput([&] { result = jsb_run_script("main.js"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(ran(), "[]");
}

TEST_F(ScriptLoaderTest, MissingAndBrokenScriptsFail)
{
    ship("syntax.js", "ran.push('syntax';");
    ship("throws.js", marker("before") + " throw new Error('boom');");
    ship("latin1.js", marker("caf\xe9"));
    struct Case {
        const char* path;
        const char* printed;
        const char* ran;
    };
    const Case cases[] = {
        {"missing.js", "ScriptEngine::runScript script missing.js, buffer is empty!", "[]"},
        {"syntax.js", "SyntaxError", "[]"},
        {"throws.js", "boom", "[\"before\"]"},
        {"latin1.js", "latin1.js is not valid UTF-8 at line 1, byte 14", "[]"},
    };
    for (const Case& c : cases) {
        eval("ran = [];");
        bool result = true;
        const std::string printed = captureOutput([&] { result = jsb_run_script(c.path); });
        EXPECT_FALSE(result) << c.path;
        EXPECT_TRUE(contains(printed, c.printed)) << c.path << "\n" << printed;
        EXPECT_EQ(ran(), c.ran) << c.path;
    }
}

TEST_F(ScriptLoaderTest, ScriptsWithNulBytesRunWhole)
{
    const char text[] = "ran.push('a\0b'.length); /*\0*/ ran.push('after');";
    const std::string script(text, sizeof(text) - 1);
    ship("plain.js", script);
    shipEncrypted("encrypted.jsc", script);
    EXPECT_TRUE(jsb_run_script("plain.js"));
    EXPECT_TRUE(jsb_run_script("encrypted.js"));
    EXPECT_EQ(ran(), "[3,\"after\",3,\"after\"]");
}

TEST_F(ScriptLoaderTest, DelegateSeesTheEncryptedTwin)
{
    shipEncrypted("main.jsc", std::string("var a = 1;\0// tail", 18));
    ASSERT_TRUE(delegate().isValid());
    EXPECT_FALSE(delegate().onCheckFileExist("main.js"));
    EXPECT_TRUE(delegate().onCheckFileExist("main.jsc"));
    EXPECT_EQ(delegate().onGetStringFromFile("main.js"), std::string("var a = 1;\0// tail", 18));
    EXPECT_EQ(delegate().onGetFullPath("main.js"), bundlePath() + "/main.jsc");

    std::string received;
    delegate().onGetDataFromFile("main.js", [&received](const unsigned char* bytes, unsigned long length) {
        received.assign(reinterpret_cast<const char*>(bytes), length);
    });
    EXPECT_EQ(received, std::string("var a = 1;\0// tail", 18));
}

TEST_F(ScriptLoaderTest, DelegateReadsPlainFilesAndReportsFailures)
{
    ship("plain.js", "plain text");
    EXPECT_EQ(delegate().onGetFullPath("plain.js"), bundlePath() + "/plain.js");
    EXPECT_EQ(delegate().onGetStringFromFile("plain.js"), "plain text");
    EXPECT_EQ(delegate().onGetStringFromFile("none.js"), "");
    EXPECT_EQ(delegate().onGetFullPath("none.js"), "");

    std::vector<std::string> received;
    const auto collect = [&received](const unsigned char* bytes, unsigned long length) {
        received.emplace_back(bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "<null>");
    };
    delegate().onGetDataFromFile("plain.js", collect);
    delegate().onGetDataFromFile("none.js", collect);
    EXPECT_EQ(received, (std::vector<std::string>{"plain text", "<null>"}));

    shipEncrypted("bad.jsc", "text", "another-key-0000");
    received.clear();
    std::string text = "unchanged";
    const std::string printed = captureOutput([&] {
        delegate().onGetDataFromFile("bad.js", collect);
        text = delegate().onGetStringFromFile("bad.js");
    });
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(text, "");
    EXPECT_EQ(qf::test::ScriptMachineTest::contains(printed, "Can't decrypt code for bad.jsc"), true) << printed;
}

TEST_F(ScriptLoaderTest, ByteCodePathReplacesTheLastExtension)
{
    struct Case {
        const char* scriptPath;
        const char* byteCodeFile;
    };
    const Case cases[] = {
        {"script/jsb_boot.js", "script/jsb_boot.jsc"},
        {"data.old/main", "data.jsc"},
        {"readme", "readme.jsc"},
        {".js", ".js.jsc"},
    };
    for (const Case& c : cases) {
        shipEncrypted(c.byteCodeFile, c.byteCodeFile);
        files->purgeCachedEntries();
        EXPECT_EQ(delegate().onGetStringFromFile(c.scriptPath), c.byteCodeFile) << c.scriptPath;
    }
}

TEST_F(ScriptLoaderTest, KeyChangesApplyToLaterReads)
{
    shipEncrypted("main.jsc", "text", "second-key-00000");
    captureOutput([&] { EXPECT_EQ(delegate().onGetStringFromFile("main.js"), ""); });
    jsb_set_xxtea_key("second-key-00000");
    EXPECT_EQ(delegate().onGetStringFromFile("main.js"), "text");

    // An empty key decrypts under sixteen zero bytes; only the first sixteen bytes of a key count.
    shipEncrypted("zero.jsc", "zero", std::string(16, '\0'));
    jsb_set_xxtea_key("");
    EXPECT_EQ(delegate().onGetStringFromFile("zero.js"), "zero");
    jsb_set_xxtea_key("second-key-00000 and more");
    EXPECT_EQ(delegate().onGetStringFromFile("main.js"), "text");
}

TEST_F(ScriptLoaderTest, SecondInitKeepsTheDelegate)
{
    ship("main.js", marker("plain"));
    jsb_init_file_operation_delegate();
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

TEST_F(ScriptLoaderTest, ReplacedScriptEngineGetsTheDelegateAgain)
{
    ship("main.js", marker("plain"));
    se::ScriptEngine::destroyInstance();
    ASSERT_FALSE(delegate().isValid());
    jsb_init_file_operation_delegate();
    EXPECT_TRUE(delegate().isValid());
    startMachine({jsb_register_global_variables});
    eval("var ran = [];");
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

TEST_F(ScriptLoaderTest, RequireRunsTheFileEachTimeAndGivesUndefined)
{
    ship("counter.js", "var count = (typeof count === 'number' ? count : 0) + 1; 'last value';");
    EXPECT_EQ(evalJson("[require('counter.js'), require('counter.js'), count]"), "[null,null,2]");
}

TEST_F(ScriptLoaderTest, FailedRequireGivesUndefinedWithTheFailedCallLine)
{
    ship("counter.js", "var count = 1;");
    ship("latin1.js", "var count = '\xe9';");
    for (const char* call : {"require('missing.js')", "require()", "require(5)", "require('latin1.js')"}) {
        std::string result;
        const std::string printed = captureOutput([&] { result = evalJson(call); });
        EXPECT_EQ(result, "undefined") << call;
        EXPECT_TRUE(contains(printed, "[ERROR] Failed to invoke require, location: ")) << call << "\n" << printed;
    }
}

TEST_F(ScriptLoaderTest, PathsClimbingOutOfBundleAndWritableAreaAreRefused)
{
    root.write("outside.js", marker("outside"));
    root.write("docs/sub/inside.js", marker("inside"));
    files->addSearchPath(writablePath() + "sub/");

    std::string result;
    const std::string printed = captureOutput([&] { result = evalJson("require('../../outside.js')"); });
    EXPECT_EQ(result, "undefined");
    EXPECT_TRUE(contains(printed, "../../outside.js is refused")) << printed;
    EXPECT_TRUE(contains(printed, "[ERROR] Failed to invoke require, location: ")) << printed;
    EXPECT_EQ(ran(), "[]");
    EXPECT_FALSE(jsb_run_script("../../outside.js"));

    // Climbing that stays inside the writable area is an ordinary path.
    EXPECT_TRUE(jsb_run_script("../sub/inside.js"));
    EXPECT_EQ(ran(), "[\"inside\"]");
}

} // namespace
