/*
 * Runs script files through the loader from a real folder tree and checks what was executed,
 * printed or thrown. The fixture builds a bundle and a writable folder, points the file singleton
 * at them, sets the key, installs the file delegate and only then starts the script machine. Test
 * scripts push names into the global array ran, so a test reads back which files ran and in what
 * order. The tests enter by three ways: jsb_run_script as the engine does, require from inside a
 * script, and the delegate's callbacks directly. Since file, key and engine state is global, SetUp
 * builds it anew and TearDown takes the machine, file singleton and bundle path down again.
 */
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

// Exactly sixteen characters, the number of key bytes that count, so no part of it is ignored.
const char* const kKey = "loader-test-key!";

// A bundle and a writable folder side by side in one temporary folder, a script machine with the
// global functions, the delegate and the test key.
class ScriptLoaderTest : public qf::test::ScriptMachineTest {
protected:
    // Order matters: the bundle path is set before the file singleton is created again, and the
    // paths, key and delegate are in place before the machine starts and any script can be read.
    void SetUp() override
    {
        // Writing a placeholder file makes the folder exist, even for tests that put nothing else
        // into it.
        root.write("bundle/.keep", "");
        root.write("docs/.keep", "");
        qf::MainBundle::setBundlePath(bundlePath());
        // The singleton outlives a single test; dropping it keeps search paths and cached lookups
        // of an earlier test out of this one.
        qf::FileUtils::destroyInstance();
        files = qf::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        files->setWritablePath(writablePath());
        jsb_set_xxtea_key(kKey);
        jsb_init_file_operation_delegate();
        startMachine({jsb_register_global_variables});
        // The shared log of the tests. It lives in the script machine, so a test that replaces the
        // machine must declare it again.
        eval("var ran = [];");
    }

    void TearDown() override
    {
        // The script machine goes first, while the file singleton its delegate reads through still
        // exists.
        ScriptMachineTest::TearDown();
        qf::FileUtils::destroyInstance();
        qf::MainBundle::setBundlePath("");
    }

    // Has no slash at the end, while writablePath() has one. Tests therefore write bundlePath() +
    // "/main.jsc" but writablePath() + "update/".
    std::string bundlePath() const { return root.path() + "bundle"; }
    std::string writablePath() const { return root.path() + "docs/"; }

    void ship(const std::string& name, const std::string& bytes) { root.write("bundle/" + name, bytes); }
    // Passing another key than the fixture's gives a file that the loader can find but not
    // decrypt.
    void shipEncrypted(const std::string& name, const std::string& plain, const std::string& key = kKey)
    {
        ship(name, encryptScript(plain, key));
    }

    // The name is pasted between single quotes without escaping, so it must hold no quote,
    // backslash or line end. For example marker("plain") gives ran.push('plain');
    static std::string marker(const std::string& name) { return "ran.push('" + name + "');"; }
    // What a require call threw: [message, the file the error names, its line], or "no error".
    static std::string requireError(const std::string& call)
    {
        // The result is JSON text, so success reads as "no error" with its quotes. An error
        // without a line gives 0, because undefined | 0 is 0, and one without a file gives an
        // empty string.
        return evalJson("(function () { try { " + call + "; return 'no error'; } catch (e) {"
                        " return [String(e.message), String(e.sourceURL || ''), e.line | 0]; } })()");
    }
    // Reads the log as JSON without clearing it. Tests that loop over cases in one machine reset
    // it themselves when a case may push something.
    std::string ran() { return evalJson("ran"); }

    const se::ScriptEngine::FileOperationDelegate& delegate()
    {
        // Asks for the engine on each call rather than keeping it, because a test may destroy the
        // engine and go on with a new one.
        return se::ScriptEngine::getInstance()->getFileOperationDelegate();
    }

    qf::test::TempDir root;
    // Borrowed from the singleton: destroyInstance() in TearDown ends its life, so the fixture
    // must not delete it.
    qf::FileUtils* files = nullptr;
};

TEST_F(ScriptLoaderTest, PlainScriptRuns)
{
    ship("main.js", marker("plain"));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

// The caller asks for main.js although main.jsc is what runs: the encrypted name is derived by the
// loader and not given by scripts.
TEST_F(ScriptLoaderTest, EncryptedTwinIsPreferred)
{
    ship("main.js", marker("plain"));
    shipEncrypted("main.jsc", marker("encrypted"));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"encrypted\"]");
}

TEST_F(ScriptLoaderTest, ZippedScriptRunsItsEncryptEntryOnly)
{
    // The archive is built first and encrypted as a whole. The unwanted entry comes first, so a
    // loader that simply took the first entry would log "other" and fail.
    shipEncrypted("main.jsc", makeZip({{"other.js", marker("other")}, {"encrypt.js", marker("zipped")}}));
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"zipped\"]");
}

// A plain main.js lies beside each bad main.jsc. The loader must fail instead of falling back to
// it, so the log has to stay empty.
TEST_F(ScriptLoaderTest, UndecryptableTwinsReportAndRunNothing)
{
    // A local zip header takes thirty bytes and the name encrypt.js ten more, so without an extra
    // field the compressed data starts at byte 40. Byte 60 is then inside the data, and the header
    // and the directory at the end stay intact.
    std::string damagedZip = makeZip({{"encrypt.js", std::string(4000, 'x') + marker("damaged")}});
    // Inside the deflated data of the only entry: the archive opens, the entry does not inflate.
    damagedZip[60] = static_cast<char>(damagedZip[60] ^ 0x5A);
    // XOR with a value other than zero changes the byte whatever it was, so the damage does not
    // depend on how the data was compressed.
    damagedZip[61] = static_cast<char>(damagedZip[61] ^ 0xA5);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row fails at a different step: the wrong key and the two short files in decryption, the
    // last two after it, when the archive is opened or its entry inflated. The third row has seven
    // bytes, one less than the two four-byte words that XXTEA needs at least.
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
        // The same two names are rewritten for each case, so nothing remembered about them from
        // the case before may answer.
        files->purgeCachedEntries();
        // Starts as the opposite of the expected value, so the check below also fails if the call
        // never sets it.
        bool result = true;
        const std::string printed = captureOutput([&] { result = jsb_run_script("main.js"); });
        EXPECT_FALSE(result) << c.name;
        EXPECT_TRUE(contains(printed, "ScriptLoader.cpp, ")) << c.name << "\n" << printed;
        EXPECT_TRUE(contains(printed, "): Can't decrypt code for main.jsc\n")) << c.name << "\n" << printed;
        // The message may name the file but must not carry the key into the log.
        EXPECT_FALSE(contains(printed, kKey)) << c.name;
        EXPECT_EQ(ran(), "[]") << c.name;
    }
}

// Differs from the damaged entry above: there the bytes are still recognised as an archive and a
// decryption error is reported. Here the end record is cut, so the decrypted bytes go to the
// script machine as text and fail there.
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
    // A syntax error is found before anything runs, so its log is empty. A thrown error comes
    // while running, so the push before it keeps its effect although the call returns false.
    const Case cases[] = {
        {"missing.js", "ScriptEngine::runScript script missing.js, buffer is empty!", "[]"},
        {"syntax.js", "SyntaxError", "[]"},
        {"throws.js", "boom", "[\"before\"]"},
        {"latin1.js", "latin1.js is not valid UTF-8 at line 1, byte 14", "[]"},
    };
    for (const Case& c : cases) {
        // The cases share one machine, and throws.js leaves an entry behind that would otherwise
        // show up in the next case.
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
    // The length is given because the text holds zero bytes, at which a plain conversion from a C
    // string would stop. The 1 taken off is the terminator that the compiler adds.
    const std::string script(text, sizeof(text) - 1);
    ship("plain.js", script);
    shipEncrypted("encrypted.jsc", script);
    EXPECT_TRUE(jsb_run_script("plain.js"));
    EXPECT_TRUE(jsb_run_script("encrypted.js"));
    // Cut at its first zero byte, the script would end inside a string literal and not parse. The
    // length 3 counts a, the zero byte and b, and "after" shows that the zero byte in the comment
    // ends nothing either.
    EXPECT_EQ(ran(), "[3,\"after\",3,\"after\"]");
}

TEST_F(ScriptLoaderTest, DelegateSeesTheEncryptedTwin)
{
    // Eighteen bytes: ten for the statement, one zero byte and seven for the comment. The explicit
    // length keeps the part after the zero byte in the expected values too.
    shipEncrypted("main.jsc", std::string("var a = 1;\0// tail", 18));
    ASSERT_TRUE(delegate().isValid());
    // The existence check takes the name literally, so main.js is not there. The calls that read
    // or resolve a path turn the same name into main.jsc.
    EXPECT_FALSE(delegate().onCheckFileExist("main.js"));
    EXPECT_TRUE(delegate().onCheckFileExist("main.jsc"));
    EXPECT_EQ(delegate().onGetStringFromFile("main.js"), std::string("var a = 1;\0// tail", 18));
    EXPECT_EQ(delegate().onGetFullPath("main.js"), bundlePath() + "/main.jsc");

    std::string received;
    // The bytes are copied inside the callback, and the value is checked right after the call,
    // which requires the callback to run before onGetDataFromFile returns.
    delegate().onGetDataFromFile("main.js", [&received](const unsigned char* bytes, unsigned long length) {
        received.assign(reinterpret_cast<const char*>(bytes), length);
    });
    EXPECT_EQ(received, std::string("var a = 1;\0// tail", 18));
}

// The data callback tells two failures apart: for a file that does not exist it is called with a
// null pointer, for one that cannot be decrypted it is not called at all. The string form gives an
// empty string for both.
TEST_F(ScriptLoaderTest, DelegateReadsPlainFilesAndReportsFailures)
{
    ship("plain.js", "plain text");
    EXPECT_EQ(delegate().onGetFullPath("plain.js"), bundlePath() + "/plain.js");
    EXPECT_EQ(delegate().onGetStringFromFile("plain.js"), "plain text");
    EXPECT_EQ(delegate().onGetStringFromFile("none.js"), "");
    EXPECT_EQ(delegate().onGetFullPath("none.js"), "");

    std::vector<std::string> received;
    const auto collect = [&received](const unsigned char* bytes, unsigned long length) {
        // Null gets a text of its own, since a string must not be built from a null pointer and an
        // empty string would look like an empty file.
        received.emplace_back(bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "<null>");
    };
    delegate().onGetDataFromFile("plain.js", collect);
    delegate().onGetDataFromFile("none.js", collect);
    EXPECT_EQ(received, (std::vector<std::string>{"plain text", "<null>"}));

    shipEncrypted("bad.jsc", "text", "another-key-0000");
    received.clear();
    // Starts with some text so that the empty result below is known to come from the call.
    std::string text = "unchanged";
    const std::string printed = captureOutput([&] {
        delegate().onGetDataFromFile("bad.js", collect);
        text = delegate().onGetStringFromFile("bad.js");
    });
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(text, "");
    EXPECT_EQ(qf::test::ScriptMachineTest::contains(printed, "Can't decrypt code for bad.jsc"), true) << printed;
}

// The extension starts at the last dot of the whole path, even when that dot belongs to a folder:
// data.old/main becomes data.jsc. Without a dot, or with the only dot at the very start, .jsc is
// appended, so .js becomes .js.jsc.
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
        // Each file contains its own name, so the text read back tells which file the loader
        // opened.
        shipEncrypted(c.byteCodeFile, c.byteCodeFile);
        files->purgeCachedEntries();
        EXPECT_EQ(delegate().onGetStringFromFile(c.scriptPath), c.byteCodeFile) << c.scriptPath;
    }
}

TEST_F(ScriptLoaderTest, KeyChangesApplyToLaterReads)
{
    shipEncrypted("main.jsc", "text", "second-key-00000");
    // The capture only keeps the expected decryption message out of the test's output. The empty
    // result shows that the file cannot be read under the fixture's key.
    captureOutput([&] { EXPECT_EQ(delegate().onGetStringFromFile("main.js"), ""); });
    jsb_set_xxtea_key("second-key-00000");
    // The same file now reads without a new delegate or a purge: the key is looked up when a file
    // is read, and the earlier failure is not remembered.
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
    // SetUp has already installed the delegate, so this is the second call. It must leave a
    // working delegate in place.
    jsb_init_file_operation_delegate();
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

TEST_F(ScriptLoaderTest, ReplacedScriptEngineGetsTheDelegateAgain)
{
    ship("main.js", marker("plain"));
    se::ScriptEngine::destroyInstance();
    // The delegate belongs to the engine object, so the new engine starts without one. The test
    // stops here otherwise, as the rest would prove nothing.
    ASSERT_FALSE(delegate().isValid());
    jsb_init_file_operation_delegate();
    EXPECT_TRUE(delegate().isValid());
    startMachine({jsb_register_global_variables});
    // The globals of the old machine went away with it, the log included.
    eval("var ran = [];");
    EXPECT_TRUE(jsb_run_script("main.js"));
    EXPECT_EQ(ran(), "[\"plain\"]");
}

TEST_F(ScriptLoaderTest, RequireRunsTheFileEachTimeAndGivesUndefined)
{
    ship("counter.js", "var count = (typeof count === 'number' ? count : 0) + 1; 'last value';");
    // The elements are evaluated from left to right, so count is read after both runs and gives 2,
    // which shows that the file ran twice on the same global. JSON writes undefined in an array as
    // null, so the file's last value is not returned.
    EXPECT_EQ(evalJson("[require('counter.js'), require('counter.js'), count]"), "[null,null,2]");
}

struct FailedRequireCase {
    const char* call;
    const char* error;  // [message, file, line], or a part of the message when file is empty
    bool logged;        // the loader says why (the module's own errors are the caller's to report)
};

TEST_F(ScriptLoaderTest, FailedRequireThrowsInTheCallerNamingTheModule)
{
    ship("throws.js", "ran.push('throws');\nthrow new Error('broken module');\nran.push('never');");
    ship("syntax.js", "var fine = 1;\nvar = ;\n");
    ship("latin1.js", "var count = '\xe9';");
    ship("inner.js", "ran.push('inner');\nnull.property;");
    ship("outer.js", "ran.push('outer');\nrequire('inner.js');\nran.push('outer went on');");
    // Some rows give only a part of the JSON: "syntax.js",2] pins file and line but leaves the
    // wording of the message to the script machine.
    const FailedRequireCase cases[] = {
        {"require('throws.js')", R"(["broken module","throws.js",2])", false},
        {"require('syntax.js')", "syntax.js\",2]", false},
        {"require('outer.js')", "inner.js\",2]", false},
        {"require('missing.js')", "require: missing.js cannot be read (not found in the search paths)", true},
        {"require('latin1.js')", "require: latin1.js did not run", true},
        {"require()", "require: the path of a script file is expected", true},
        {"require(5)", "require: the path of a script file is expected", true},
    };
    for (const FailedRequireCase& c : cases) {
        std::string error;
        const std::string printed = captureOutput([&] { error = requireError(c.call); });
        EXPECT_TRUE(contains(error, c.error)) << c.call << ": " << error;
        EXPECT_EQ(contains(printed, c.error), c.logged) << c.call << ":\n" << printed;
        EXPECT_FALSE(contains(printed, "Failed to invoke require")) << c.call << ":\n" << printed;
    }
    // One entry for each file that got as far as its first line. syntax.js and latin1.js have
    // none, and neither "never" nor "outer went on" appears, because a failed require throws and
    // ends the script that called it.
    EXPECT_EQ(ran(), R"(["throws","outer","inner"])");

    // Uncaught, the module's error stops its caller and is reported where it was thrown.
    bool ok = true;
    const std::string printed = captureOutput(
        [&] { ok = se::ScriptEngine::getInstance()->evalString("require('throws.js'); ran.push('after');", -1,
                                                               nullptr, "caller.js"); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(contains(printed, "broken module, location: throws.js:2:")) << printed;
    EXPECT_FALSE(contains(ran(), "after"));
}

TEST_F(ScriptLoaderTest, ModulesRequiringEachOtherAreRefusedAtTheFirstRepeat)
{
    ship("a.js", "ran.push('a');\nrequire('b.js');");
    ship("b.js", "ran.push('b');\nrequire('a.js');");
    std::string error;
    const std::string printed = captureOutput([&] { error = requireError("require('a.js')"); });
    EXPECT_TRUE(contains(error, "require: a.js is already being loaded (a.js -> b.js -> a.js)")) << error;
    EXPECT_TRUE(contains(printed, "the cycle is refused")) << printed;
    EXPECT_EQ(ran(), R"(["a","b"])");
    // Nothing of the refused chain stays loading.
    eval("ran = [];");
    // Starting from the other file gives a chain that begins with b.js. Had a.js stayed marked as
    // loading after the refusal, the chain would show it in front, or b.js would be refused at
    // once.
    EXPECT_TRUE(contains(requireError("require('b.js')"), "(b.js -> a.js -> b.js)"));

    // A guard that stops the second visit is no cycle.
    ship("c.js", "var cLoaded = true;\nif (typeof dLoaded === 'undefined') require('d.js');");
    ship("d.js", "var dLoaded = true;\nif (typeof cLoaded === 'undefined') require('c.js');");
    // c.js sets its flag before it requires d.js, so d.js sees the flag and does not ask for c.js
    // again. Loading only fails on a real repeat, not because two files mention each other.
    EXPECT_EQ(requireError("require('c.js')"), "\"no error\"");
}

TEST_F(ScriptLoaderTest, AFileWithTopLevelLetConstAndClassRunsEachTimeItIsRequired)
{
    ship("shapes.js", "const SIDES = 4;\n"
                      "let made = 0;\n"
                      "class Square { sides() { return SIDES; } }\n"
                      "var loads = (typeof loads === 'number' ? loads : 0) + 1;\n"
                      "function makeSquare() { made++; return new Square(); }\n");
    // The first run declares at global level. Declaring the same const, let or class there again
    // would be a syntax error, so the second and third runs need a scope of their own.
    EXPECT_EQ(requireError("require('shapes.js')"), "\"no error\"");
    EXPECT_EQ(requireError("require('shapes.js')"), "\"no error\"");
    EXPECT_EQ(requireError("require('shapes.js')"), "\"no error\"");
    // var and function declarations are globals; so are the first run's let, const and class.
    EXPECT_EQ(evalJson("[loads, makeSquare().sides(), typeof Square, SIDES, made]"), "[3,4,\"function\",4,0]");

    // Later runs keep the file's strictness, and their errors name the file and line.
    ship("strict.js", "'use strict';\nconst K = 1;\nvar strictRuns = (strictRuns || []);\n"
                      "strictRuns.push((function () { return this === undefined; })());\n"
                      "if (strictRuns.length === 3) { throw new Error('third run'); }\n");
    EXPECT_EQ(requireError("require('strict.js')"), "\"no error\"");
    EXPECT_EQ(requireError("require('strict.js')"), "\"no error\"");
    // The throw stands on the fifth line of the file. Whatever is put around the text for a later
    // run must therefore add no line before it.
    EXPECT_EQ(requireError("require('strict.js')"), R"(["third run","strict.js",5])");
    // this is undefined in a plain function call only in strict code, so three times true shows
    // that the later runs stayed strict. The third entry is there because the push comes before
    // the throw.
    EXPECT_EQ(evalJson("strictRuns"), "[true,true,true]");
}

// A module an update changed: its name now finds the update's copy (in a folder put in front), which
// runs as a later run of the module, whatever its mode: its let, const and class are its own, and its
// top-level functions (async and generator ones too) replace the first run's.
TEST_F(ScriptLoaderTest, AModuleAnUpdateChangedRunsInAScopeOfItsOwnWhateverItsMode)
{
    // The start text is placed before otherwise equal declarations. It covers the ways a directive
    // can be preceded, and a byte-order mark without any directive, which must not be taken for
    // strict.
    struct Shape {
        const char* what;
        const char* start; // before the module's declarations
        bool strict;
    };
    const Shape shapes[] = {
        {"sloppy", "", false},
        {"strict", "'use strict';\n", true},
        {"strict after a byte-order mark", "\xEF\xBB\xBF'use strict';\n", true},
        {"strict after a comment", "// the module\n\"use strict\"\n", true},
        {"sloppy after a byte-order mark", "\xEF\xBB\xBF", false},
    };
    // Builds one version of a module. The id is part of each declared name because all shapes
    // share one global object; the version is what the functions return, so a call tells which run
    // it came from.
    const auto module = [](const Shape& shape, const std::string& id, int version) {
        const std::string v = std::to_string(version);
        return std::string(shape.start) + "const VERSION_" + id + " = " + v + ";\nlet made_" + id + " = 0;\nclass Thing_" + id +
               " { version() { return VERSION_" + id + "; } }\nfunction version_" + id + "() { made_" + id +
               "++; return new Thing_" + id + "().version(); }\nasync function later_" + id + "() { return " + v +
               "; }\nfunction* versions_" + id + "() { yield " + v + "; }\nfunction strict_" + id +
               "() { return (function () { return this === undefined; })(); }\n";
    };
    // In front of the bundle: a file written to this folder later hides the shipped one of the
    // same name.
    files->addSearchPath(writablePath() + "update/", true);
    int index = 0;
    for (const Shape& shape : shapes) {
        const std::string id = std::to_string(index++);
        const std::string name = "module" + id + ".js";
        ship(name, module(shape, id, 1));
        EXPECT_EQ(requireError("require('" + name + "')"), "\"no error\"") << shape.what;
        // Calls the functions through the global object, as other scripts would. The async one is
        // checked only for returning a promise, since its value would arrive after this
        // evaluation.
        const std::string read = "[version_" + id + "(), versions_" + id + "().next().value, strict_" + id +
                                 "(), later_" + id + "() instanceof Promise]";
        EXPECT_EQ(evalJson(read), std::string("[1,1,") + (shape.strict ? "true" : "false") + ",true]") << shape.what;

        // No cache is purged before the next require, so the name has to be looked up again and
        // must now lead to the new copy.
        root.write("docs/update/" + name, module(shape, id, 2));
        EXPECT_EQ(requireError("require('" + name + "')"), "\"no error\"") << shape.what;
        EXPECT_EQ(evalJson(read), std::string("[2,2,") + (shape.strict ? "true" : "false") + ",true]") << shape.what;
        // The first run's globals stay; what the module's functions read is its own run's.
        EXPECT_EQ(evalJson("VERSION_" + id), "1") << shape.what;
        // Overwrites the copy that has just run, so this time the path stays the same and only the
        // content changes.
        root.write("docs/update/" + name, module(shape, id, 3));
        EXPECT_EQ(requireError("require('" + name + "')"), "\"no error\"") << shape.what;
        EXPECT_EQ(evalJson("version_" + id + "()"), "3") << shape.what;
    }
}

// main.js, run by the engine at the start, is run again under its name by require (the update's
// main.js, once the update's folder is in front): that is a later run too.
TEST_F(ScriptLoaderTest, AScriptTheEngineRanIsALaterRunWhenRequiredUnderItsName)
{
    // The first run leaves START as a global constant, which the later runs can neither declare
    // again nor change.
    ship("main.js", "const START = 'bundle';\nfunction start() { return START; }\n");
    EXPECT_TRUE(jsb_run_script("main.js"));
    root.write("docs/update/main.js", "'use strict';\nconst START = 'update';\nfunction start() { return START; }\n");
    files->addSearchPath(writablePath() + "update/", true);
    // The leading ./ must not hide that this is the script the engine has run. Taken for a first
    // run, it would declare START globally a second time and fail.
    EXPECT_EQ(requireError("require('./main.js')"), "\"no error\"");
    EXPECT_EQ(evalJson("start()"), "\"update\"");
    // Run again by the engine, as after a restart in the same machine would not: in its own scope too.
    EXPECT_TRUE(jsb_run_script("main.js"));
    // START read from outside is still the constant of the first run, while start was replaced and
    // reads the START of its own run.
    EXPECT_EQ(evalJson("[START, start()]"), "[\"bundle\",\"update\"]");
}

// The first search path that holds the script or its encrypted twin decides; within one folder the
// encrypted twin comes first.
TEST_F(ScriptLoaderTest, TheFirstSearchPathHoldingEitherFormDecides)
{
    // The field runs holds folder and form of the file that must win, which is also the exact text
    // that file pushes, so it is compared with the log directly.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // folder ("bundle/" or "docs/update/") + form
        const char* runs;
    };
    const Case cases[] = {
        {"an update's plain script over the bundle's encrypted one", {{"bundle/", ".jsc"}, {"docs/update/", ".js"}},
         "docs/update/.js"},
        {"an update's encrypted script over the bundle's plain one", {{"bundle/", ".js"}, {"docs/update/", ".jsc"}},
         "docs/update/.jsc"},
        {"both forms in the update", {{"bundle/", ".jsc"}, {"docs/update/", ".js"}, {"docs/update/", ".jsc"}},
         "docs/update/.jsc"},
        {"both forms in the bundle only", {{"bundle/", ".js"}, {"bundle/", ".jsc"}}, "bundle/.jsc"},
    };
    files->addSearchPath(writablePath() + "update/", true);
    int index = 0;
    for (const Case& c : cases) {
        // A new base name for each case, so files left by earlier cases cannot take part.
        const std::string name = "form" + std::to_string(index++);
        for (const auto& [folder, form] : c.files) {
            const std::string text = marker(folder + form);
            root.write(folder + name + form, form == ".jsc" ? encryptScript(text, kKey) : text);
        }
        eval("ran = [];");
        // The script is loaded once by require and once by the engine. Both must choose the same
        // file, hence the same entry twice in the log.
        std::string printed = captureOutput([&] { EXPECT_EQ(requireError("require('" + name + ".js')"), "\"no error\""); });
        printed += captureOutput([&] { EXPECT_TRUE(jsb_run_script(name + ".js")); });
        EXPECT_EQ(ran(), "[\"" + std::string(c.runs) + "\",\"" + c.runs + "\"]") << c.what;
        const std::string runs(c.runs);
        // Splits after the last slash: "docs/update/.jsc" gives the folder "docs/update/" and the
        // rest ".jsc", which with the name form1 makes docs/update/form1.jsc.
        const std::string folder = runs.substr(0, runs.rfind('/') + 1);
        EXPECT_EQ(delegate().onGetFullPath(name + ".js"), root.path() + folder + name + runs.substr(folder.size()))
            << c.what;
        // A plain text that is no archive needs no word.
        EXPECT_FALSE(contains(printed, "ZipFile")) << c.what << "\n" << printed;
    }
}

// An empty file runs as a blank or comment-only one does: it declares nothing and throws nothing.
TEST_F(ScriptLoaderTest, EmptyBlankAndCommentOnlyFilesRun)
{
    const char* const texts[] = {"", "\n\n  \t", "// only a comment", "/* a comment */\n"};
    int index = 0;
    for (const char* text : texts) {
        const std::string name = "quiet" + std::to_string(index++) + ".js";
        ship(name, text);
        std::string error;
        const std::string printed = captureOutput([&] {
            error = requireError("require('" + name + "')");
            // Required twice because a later run is wrapped in a scope of its own. There a comment
            // without a line end must not swallow what is put after the text.
            error += requireError("require('" + name + "')");
        });
        EXPECT_EQ(error, "\"no error\"\"no error\"") << "[" << text << "]";
        EXPECT_EQ(printed, "") << "[" << text << "]";
    }
}

// A byte that is not UTF-8 is reported at the line the script machine counts, whatever ends the lines.
TEST_F(ScriptLoaderTest, InvalidUTF8IsReportedAtTheLineTheScriptMachineCounts)
{
    // The last two are the UTF-8 bytes of U+2028 and U+2029, which JavaScript also counts as line
    // ends. A carriage return followed by a line feed is one end; counted as two, the third line
    // would become the fifth.
    const char* const ends[] = {"\n", "\r", "\r\n", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    int index = 0;
    for (const char* end : ends) {
        const std::string name = "latin" + std::to_string(index++) + ".js";
        ship(name, std::string("var a = 1;") + end + "var b = 2;" + end + "var c = '\xe9';" + end);
        bool result = true;
        const std::string printed = captureOutput([&] { result = jsb_run_script(name); });
        EXPECT_FALSE(result);
        // Byte 10 is counted from the start of the line: nine bytes for var c = and the opening
        // quote, then the bad one.
        EXPECT_TRUE(contains(printed, name + " is not valid UTF-8 at line 3, byte 10")) << printed;
    }
}

TEST_F(ScriptLoaderTest, PathsOutsideTheBundleAndWritableAreaAreRefused)
{
    // The file exists and could run, so a failure below comes from the refusal and not from a
    // missing file.
    root.write("outside.js", marker("outside"));
    root.write("docs/sub/inside.js", marker("inside"));
    ship("shipped.js", marker("shipped"));
    // From this folder ../../ leads out of docs to the common root, where outside.js lies, while
    // ../sub/ only leaves the folder and comes back.
    files->addSearchPath(writablePath() + "sub/");

    for (const std::string& path : {std::string("../../outside.js"), root.path() + "outside.js"}) {
        std::string error;
        const std::string printed = captureOutput([&] { error = requireError("require('" + path + "')"); });
        const std::string refusal = "require: " + path + " is refused";
        EXPECT_TRUE(contains(error, refusal)) << error;
        EXPECT_TRUE(contains(printed, refusal)) << printed;
        EXPECT_FALSE(jsb_run_script(path)) << path;
    }
    EXPECT_EQ(ran(), "[]");

    // Climbing that stays inside the writable area is an ordinary path, and so is an absolute path
    // into the bundle or the writable area.
    EXPECT_TRUE(jsb_run_script("../sub/inside.js"));
    EXPECT_EQ(requireError("require('" + bundlePath() + "/shipped.js')"), "\"no error\"");
    EXPECT_EQ(requireError("require('" + writablePath() + "sub/inside.js')"), "\"no error\"");
    EXPECT_EQ(ran(), R"(["inside","shipped","inside"])");
}

} // namespace
