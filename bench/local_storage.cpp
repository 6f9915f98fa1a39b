// sys.localStorage from script: setItem and getItem of 10,000 keys, against the same writes and
// reads through bare SQLite prepared statements (bind, step, reset) on a database of the same shape
// and journal mode (write-ahead log) in the same folder. Compare the per-call times of one run
// (items_per_second): the script path adds the call from script and two string conversions to the
// same SQLite work. Every write commits on its own, so both sides are bound by the file system's
// syncs.

#include "core/base/ScriptEngineManager.h"
#include "jsb_module_register.h"
#include "platform/ios/MainBundle.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "scripting/script-engine/SeApi.h"
#include "scripting/script-engine/ScriptingCore.h"
#include "support/TempDir.h"

#include "BenchDirector.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Four benchmarks share one fixture, which fills two SQLite files with the same keys, starts the
// script engine and prepares the bare statements before timing begins. Each benchmark hands
// measure() a lambda that handles all kKeys keys in one iteration, so a time per call is the
// iteration's time divided by 10,000. The script side enters the engine once per iteration and
// loops inside the script. Writes replace rows that exist already with the same values, so the
// tables keep their size and the reads do not depend on which benchmarks ran before.
constexpr int kKeys = 10000;

// Has to give the same text as 'key' + i in the script functions, for example key7 for 7, since
// getAll() looks up by that text what fill() stored under these keys.
std::string keyOf(int i)
{
    return "key" + std::to_string(i);
}

std::string valueOf(int i)
{
    return "value of key " + std::to_string(i);
}

class StorageFixture {
public:
    // The order matters: the paths are set before the engine starts, the vectors are complete
    // before fill() reads them, and both files are filled and closed before the engine starts and
    // openBare() opens its connection. A failure leaves ok false, and measure() then skips the
    // benchmark.
    StorageFixture()
    {
        ok = makeBenchDirector(qf::Size(960, 640)) != nullptr;
        if (!ok) {
            return;
        }
        // The file names below are appended to folder.path() as they are, so the path has to end
        // with a separator.
        qf::MainBundle::setBundlePath(QF_SAMPLE_BUNDLE_DIR);
        qf::MainBundle::setDocumentsPath(folder.path());
        for (int i = 0; i < kKeys; ++i) {
            keys.push_back(keyOf(i));
            values.push_back(valueOf(i));
        }
        // Both stores start with every key, so that the reads can run on their own.
        ok = fill(folder.path() + "jsb.sqlite") && fill(folder.path() + "bare.sqlite");
        qf::ScriptEngineManager::getInstance()->setScriptEngine(ScriptingCore::getInstance());
        jsb_init_file_operation_delegate();
        jsb_register_all_modules();
        engine = se::ScriptEngine::getInstance();
        // The chain stops at the first failure: the engine is not started on stores that could not
        // be filled, and the bare database is opened last. In getAll() the comparison adds 1 for a
        // key that was found and 0 for a missing one.
        ok = ok && engine->start()
             && engine->evalString("function setAll(n) { var ls = sys.localStorage;"
                                   "  for (var i = 0; i < n; ++i) ls.setItem('key' + i, 'value of key ' + i); }"
                                   "function getAll(n) { var ls = sys.localStorage, found = 0;"
                                   "  for (var i = 0; i < n; ++i) found += ls.getItem('key' + i) !== null;"
                                   "  return found; }")
             && openBare();
    }

    ~StorageFixture()
    {
        // Statements go before their connection, because sqlite3_close() refuses to close while
        // one is unfinalized. Both calls accept null, so a setup that stopped halfway is cleaned
        // up the same way. The folder member is destroyed only after this body, when the bare
        // database is closed.
        for (sqlite3_stmt* statement : {write, read}) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }

    // The table of the store with every key, written in one transaction.
    bool fill(const std::string& path)
    {
        sqlite3* store = nullptr;
        sqlite3_stmt* insert = nullptr;
        bool filled = sqlite3_open(path.c_str(), &store) == SQLITE_OK
                      && sqlite3_exec(store, "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT); BEGIN;",
                                      nullptr, nullptr, nullptr)
                             == SQLITE_OK
                      && sqlite3_prepare_v2(store, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &insert, nullptr)
                             == SQLITE_OK;
        // The first failed step or reset ends the loop and skips the COMMIT; closing the
        // connection then rolls the open transaction back. The single transaction means one commit
        // for all the rows instead of 10,000.
        for (int i = 0; filled && i < kKeys; ++i) {
            sqlite3_bind_text(insert, 1, keys[i].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, values[i].c_str(), -1, SQLITE_TRANSIENT);
            filled = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        filled = filled && sqlite3_exec(store, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(store);
        return filled;
    }

    // Fills db, write and read in turn. If a later call fails, the handles opened so far stay in
    // the members for the destructor to release.
    bool openBare()
    {
        const std::string path = folder.path() + "bare.sqlite";
        return sqlite3_open(path.c_str(), &db) == SQLITE_OK
               && sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) == SQLITE_OK
               && sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?,?);", -1, &write, nullptr)
                      == SQLITE_OK
               && sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key=?;", -1, &read, nullptr) == SQLITE_OK;
    }

    // The script's loop over n keys; its result.
    double runScript(const char* loop, int n)
    {
        se::Value result;
        const std::string code = std::string(loop) + "(" + std::to_string(n) + ")";
        engine->evalString(code.c_str(), -1, &result);
        return result.isNumber() ? result.toNumber() : 0;
    }

    // No transaction is open here, so each step commits by itself. The reset makes the statement
    // ready for the next bind, which SQLite rejects on a statement still in progress.
    void bareSet(const std::string& key, const std::string& value)
    {
        sqlite3_bind_text(write, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(write);
        sqlite3_reset(write);
    }

    // Returns false and leaves value untouched when there is no row or the column is NULL.
    bool bareGet(const std::string& key, std::string* value)
    {
        sqlite3_reset(read);
        sqlite3_bind_text(read, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(read) == SQLITE_ROW && sqlite3_column_text(read, 0);
        // The text belongs to the statement and is valid only until the reset below, so it is
        // copied first. That reset also ends the read, which would otherwise keep its snapshot of
        // the database open.
        if (found) {
            *value = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
        }
        sqlite3_reset(read);
        return found;
    }

    qf::test::TempDir folder;
    bool ok = false;
    // Borrowed from se::ScriptEngine::getInstance(); the destructor does not release it.
    se::ScriptEngine* engine = nullptr;
    sqlite3* db = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_stmt* read = nullptr;
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

// Built on the first call, from whichever benchmark runs first, and kept until the program exits.
// measure() calls it ahead of the timed loop, so the setup is not part of a result.
StorageFixture& fixture()
{
    static StorageFixture instance;
    return instance;
}

template <typename Run>
void measure(benchmark::State& state, Run run)
{
    StorageFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine or the bare database could not start");
        return;
    }
    for (auto _ : state) {
        run(f);
    }
    // One iteration counts as 10,000 items, so an iteration of 2 s shows as 5,000 items per
    // second, or 0.2 ms per call.
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_ScriptSetItem(benchmark::State& state)
{
    measure(state, [](StorageFixture& f) { f.runScript("setAll", kKeys); });
}
BENCHMARK(BM_ScriptSetItem)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareSetItem(benchmark::State& state)
{
    measure(state, [](StorageFixture& f) {
        for (int i = 0; i < kKeys; ++i) {
            f.bareSet(f.keys[i], f.values[i]);
        }
    });
}
BENCHMARK(BM_BareSetItem)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScriptGetItem(benchmark::State& state)
{
    // Captures state by reference so that a wrong count marks the benchmark as failed instead of
    // reporting a time for incomplete reads.
    measure(state, [&](StorageFixture& f) {
        if (f.runScript("getAll", kKeys) != kKeys) {
            state.SkipWithError("a key was missing");
        }
    });
}
BENCHMARK(BM_ScriptGetItem)->Unit(benchmark::kMillisecond);

void BM_BareGetItem(benchmark::State& state)
{
    measure(state, [&](StorageFixture& f) {
        std::string value;
        int found = 0;
        for (int i = 0; i < kKeys; ++i) {
            found += f.bareGet(f.keys[i], &value);
        }
        if (found != kKeys) {
            state.SkipWithError("a key was missing");
        }
    });
}
BENCHMARK(BM_BareGetItem)->Unit(benchmark::kMillisecond);

} // namespace
