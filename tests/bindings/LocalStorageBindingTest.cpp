// sys.localStorage: strings in and out, a file in the documents folder that outlives the script
// engine and the process, and failures that are reported instead of crashing.

#include "bindings/BindingsFixture.h"

#include "scripting/js-bindings/manual/LocalStorage.h"

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf::test {
namespace {

// Tests the store behind sys.localStorage on two levels: from script on a running engine, and
// through the native localStorage functions. Those functions take no handle, so they share one
// store per process; a test that wants another file frees the current one first. Starting the
// engine opens the store in the documents folder, so tests that change the folder stop the engine,
// change it, register the modules again and start. Raw SQLite connections and a forked child play
// other users of a file.
class LocalStorageBindingTest : public BindingsTest {
protected:
    // Registration comes after cleanup and before start, the order kept by each test here that
    // restarts the engine. Script globals do not survive it; only what is in the file does.
    void restartScriptEngine()
    {
        output([] { se::ScriptEngine::getInstance()->cleanup(); });
        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
    }

    // Has to name the file the binding opens, since tests look for it on disk and open a second
    // connection to it.
    std::string databasePath() const { return documents.path() + "/jsb.sqlite"; }
};

// False for any failure of stat, such as a folder that cannot be searched, and not only for a
// missing file.
bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(LocalStorageBindingTest, ValuesAreStringsAndMissingKeysAreNull)
{
    // Keys and values are turned into strings as script does it: 1 becomes "1", true becomes
    // "true" and the key {} becomes "[object Object]". The second write to 'b' replaces the first.
    eval("var ls = sys.localStorage; ls.setItem('a', 1); ls.setItem('b', 'x'); ls.setItem('b', 'y');"
         "ls.setItem('nul', 'before\\0after'); ls.setItem({}, true);");
    EXPECT_EQ(json("[ls.getItem('a'), ls.getItem('b'), ls.getItem('never'), ls.getItem('nul'),"
                   " ls.getItem('[object Object]')]"),
              "[\"1\",\"y\",null,\"before\\u0000after\",\"true\"]");
    eval("ls.removeItem('a');");
    EXPECT_EQ(json("[ls.getItem('a'), ls.getItem('b')]"), "[null,\"y\"]");
    eval("ls.clear();");
    EXPECT_EQ(json("[ls.getItem('b'), ls.getItem('nul')]"), "[null,null]");
}

// Keys and values are stored and read whole: keys that differ only after a NUL are rows of their
// own, neither is the key cut at its NUL, and a value keeps what follows its NUL.
TEST_F(LocalStorageBindingTest, KeysAndValuesKeepTheirNulCharacters)
{
    // The doubled backslash in C++ reaches the script as \0, which is a NUL character there.
    eval("var ls = sys.localStorage; ls.setItem('a\\0x', 'first'); ls.setItem('a\\0y', 'second');"
         "ls.setItem('v', 'a\\0b'); ls.setItem('\\0', '\\0'); ls.setItem('', '');");
    EXPECT_EQ(json("[ls.getItem('a\\0x'), ls.getItem('a\\0y'), ls.getItem('a'), ls.getItem('v'), ls.getItem('\\0'),"
                   " ls.getItem('')]"),
              "[\"first\",\"second\",null,\"a\\u0000b\",\"\\u0000\",\"\"]");
    // Removing 'a' matches no row. It must not take 'a\0y', which would be the same key if it were
    // cut at its NUL.
    eval("ls.removeItem('a\\0x'); ls.removeItem('a');");
    EXPECT_EQ(json("[ls.getItem('a\\0x'), ls.getItem('a\\0y')]"), "[null,\"second\"]");
}

TEST_F(LocalStorageBindingTest, KeysAndValuesNeverChangeAStatement)
{
    // If the text were pasted into a statement, its quote would close the literal and the DELETE
    // would empty the table. That 'keep' survives and the text reads back unchanged shows it is
    // treated as data. The key given to removeItem would likewise match every row if pasted in.
    const char* hostile = "x'); DELETE FROM data; --";
    eval(std::string("sys.localStorage.setItem('keep', 'me'); sys.localStorage.setItem(\"") + hostile + "\", \""
         + hostile + "\"); sys.localStorage.removeItem(\"' OR 1=1 --\");");
    EXPECT_EQ(json(std::string("[sys.localStorage.getItem('keep'), sys.localStorage.getItem(\"") + hostile + "\")]"),
              std::string("[\"me\",\"") + hostile + "\"]");
}

TEST_F(LocalStorageBindingTest, CallsCheckTheirArgumentCount)
{
    // Both too few and too many arguments are refused.
    for (const char* call : {"getItem('a', 'b')", "getItem()", "setItem('a')", "removeItem()", "clear(1)"}) {
        const std::string text = printed(std::string("globalThis.r = sys.localStorage.") + call + ";");
        // The message is matched in pieces, so what stands between the file name and the text is
        // not pinned down.
        EXPECT_TRUE(contains(text, "jsb_qf_manual.cpp, ")) << call << "\n" << text;
        EXPECT_TRUE(contains(text, "): Invalid number of arguments")) << call;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke")) << call;
        EXPECT_EQ(json("r"), "undefined") << call;
    }
}

TEST_F(LocalStorageBindingTest, ValuesOutliveARestartOfTheScriptEngine)
{
    // Leaves a global that still refers to the store object when the engine is cleaned up. The
    // number 12 comes back as the string "12".
    eval("sys.other = 1; sys.localStorage.setItem('level', 12); globalThis.before = sys.localStorage;");
    restartScriptEngine();
    EXPECT_TRUE(fileExists(databasePath()));
    EXPECT_EQ(json("sys.localStorage.getItem('level')"), "\"12\"");
    // A second round shows that the reopened store takes writes too: 13 replaces 12 and outlives
    // another restart.
    eval("sys.localStorage.setItem('level', 13);");
    restartScriptEngine();
    EXPECT_EQ(json("sys.localStorage.getItem('level')"), "\"13\"");
}

TEST_F(LocalStorageBindingTest, AGlobalSysKeepsItsOtherPropertiesAndGetsAFreshStore)
{
    output([] { se::ScriptEngine::getInstance()->cleanup(); });
    jsb_register_all_modules();
    // Added before start so that a global sys already exists when the bindings install
    // localStorage. Its mine must stay, while the string 'old' must give way to the real store.
    se::ScriptEngine::getInstance()->addAfterInitHook([] {
        se::ScriptEngine::getInstance()->evalString("var sys = {mine: 1, localStorage: 'old'};");
    });
    output([] { se::ScriptEngine::getInstance()->start(); });
    EXPECT_EQ(json("[sys.mine, typeof sys.localStorage.getItem]"), "[1,\"function\"]");
}

TEST_F(LocalStorageBindingTest, WritesSurviveTheProcessBeingKilledBetweenThem)
{
    const std::string path = documents.path() + "/killed.sqlite";
    // No connection is carried across the fork.
    localStorageFree();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child checks nothing itself; the parent judges by reading the file. SIGKILL ends it
        // with no chance to close the store, so both writes must already be in its files.
        localStorageInit(path);
        localStorageSetItem("first", "1");
        localStorageSetItem("second", "2");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child died by a signal, since an ordinary exit would not test this.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(localStorageInit(path));
    std::string first;
    std::string second;
    EXPECT_TRUE(localStorageGetItem("first", &first));
    EXPECT_TRUE(localStorageGetItem("second", &second));
    EXPECT_EQ(first + second, "12");
    localStorageFree();
}

TEST_F(LocalStorageBindingTest, AStoreThatCannotOpenReportsEveryCallAndNeverCrashes)
{
    // Closes the store opened when the engine started, so the calls below work on the path given
    // here.
    localStorageFree();
    std::string value;
    const std::string text = output([&] {
        // SQLite can create a missing database file but not the folders above it, so this open
        // fails.
        EXPECT_FALSE(localStorageInit(documents.path() + "/missing/folder/jsb.sqlite"));
        EXPECT_FALSE(localStorageSetItem("a", "b"));
        EXPECT_FALSE(localStorageGetItem("a", &value));
        EXPECT_FALSE(localStorageRemoveItem("a"));
        EXPECT_FALSE(localStorageClear());
    });
    for (const char* line : {"Error initializing DB", "Error in localStorage.setItem()", "Error in localStorage.getItem()",
                             "Error in localStorage.removeItem()", "Error in localStorage.clear()"}) {
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
    }
    // A store that failed to open keeps no journal of any kind.
    EXPECT_FALSE(contains(text, "journal")) << text;
    localStorageFree();
    // SQLite may not look at a file's content until it first reads it, so a successful
    // sqlite3_open alone would not reveal this one. The init must still answer false.
    std::ofstream(documents.path() + "/not-a-database") << "this is not SQLite";
    const std::string garbage = output([&] {
        EXPECT_FALSE(localStorageInit(documents.path() + "/not-a-database"));
        EXPECT_FALSE(localStorageSetItem("a", "b"));
    });
    EXPECT_TRUE(contains(garbage, "Error initializing DB: file is not a database")) << garbage;
    EXPECT_FALSE(contains(garbage, "journal")) << garbage;
    localStorageFree();
}

// A write that fails in a store that opened says why in its own line: here another connection
// holds the file's write lock longer than a write waits, or has taken the table away.
TEST_F(LocalStorageBindingTest, AFailedWriteSaysWhyInItsLine)
{
    // The order matters: the second case drops the table for good, so the lock case has to run
    // first.
    const struct {
        const char* otherConnectionRuns;
        const char* line;
    } cases[] = {
        {"BEGIN EXCLUSIVE;", "Error in localStorage.setItem(): database is locked\n"},
        {"DROP TABLE data;", "Error in localStorage.setItem(): no such table: data\n"},
    };
    for (const auto& c : cases) {
        sqlite3* other = nullptr;
        // A second connection to the file that the running engine's store has open.
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.otherConnectionRuns, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        const std::string text = printed("sys.localStorage.setItem('a', 'b');");
        EXPECT_TRUE(contains(text, c.line)) << c.otherConnectionRuns << "\n" << text;
        // Ends the exclusive transaction of the first case. In the second none is open, so the
        // statement fails and its result is ignored.
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
}

// A Documents folder that cannot be made (here: under a plain file) leaves the store unopened. The
// open says so once, with SQLite's reason and the file's path; each call after it prints its own
// line and answers as always (undefined, and null for getItem); nothing is kept.
TEST_F(LocalStorageBindingTest, AFailedOpenSaysWhyAndWhereOnce)
{
    output([] { se::ScriptEngine::getInstance()->cleanup(); });
    std::ofstream(documents.path() + "/plain-file") << "not a folder";
    MainBundle::setDocumentsPath(documents.path() + "/plain-file/Documents");
    // The next getInstance builds a new object, which takes up the documents path set above. This
    // must happen before the engine starts, because the start opens the store.
    FileUtils::destroyInstance();
    const std::string path = FileUtils::getInstance()->getWritablePath() + "/jsb.sqlite";
    jsb_register_all_modules();
    // The output of the start and of the later calls is captured apart, so the reason and path can
    // be required in the first and ruled out in the second.
    const std::string opening = output([] { se::ScriptEngine::getInstance()->start(); });
    const std::string calls = printed("globalThis.answers = [sys.localStorage.setItem('a', 'b'),"
                                      " sys.localStorage.getItem('a'), sys.localStorage.removeItem('a'),"
                                      " sys.localStorage.clear()];");
    EXPECT_TRUE(contains(opening, "Error initializing DB: unable to open database file (\"" + path + "\")"))
        << opening;
    EXPECT_EQ(json("answers"), "[null,null,null,null]"); // undefined becomes null in a JSON array
    // Tells undefined from null, which the JSON array above shows alike.
    EXPECT_EQ(json("[typeof answers[0], answers[1] === null, typeof answers[2], typeof answers[3]]"),
              "[\"undefined\",true,\"undefined\",\"undefined\"]");
    // The line break right after the brackets rules out a reason on these lines.
    for (const char* line : {"Error in localStorage.setItem()\n", "Error in localStorage.getItem()\n",
                             "Error in localStorage.removeItem()\n", "Error in localStorage.clear()\n"}) {
        EXPECT_TRUE(contains(calls, line)) << line << calls;
    }
    EXPECT_FALSE(contains(calls, path)) << calls;
    EXPECT_FALSE(contains(calls, "unable to open")) << calls;
}

TEST_F(LocalStorageBindingTest, WithoutAWritableFolderValuesStayInMemory)
{
    output([] { se::ScriptEngine::getInstance()->cleanup(); });
    MainBundle::setDocumentsPath("");
    FileUtils::destroyInstance();
    jsb_register_all_modules();
    output([] { se::ScriptEngine::getInstance()->start(); });
    eval("sys.localStorage.setItem('a', 'b');");
    EXPECT_EQ(json("sys.localStorage.getItem('a')"), "\"b\"");
    // Joining a missing folder with the file name would put the store in the root of the file
    // system, so both spellings of that path are checked.
    EXPECT_FALSE(fileExists("/jsb.sqlite"));
    EXPECT_FALSE(fileExists("//jsb.sqlite"));
}

} // namespace
} // namespace qf::test
