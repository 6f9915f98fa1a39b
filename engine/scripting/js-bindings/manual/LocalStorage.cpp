#include "scripting/js-bindings/manual/LocalStorage.h"

#include "core/base/Log.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>

namespace {

struct Store {
    bool isOpen = false;
    sqlite3* db = nullptr;
    sqlite3_stmt* readOne = nullptr;
    sqlite3_stmt* writeOne = nullptr;
    sqlite3_stmt* deleteOne = nullptr;
    sqlite3_stmt* deleteAll = nullptr;
};

Store s_store;

// Games sharing a Documents folder share the store: a write waits this long for another game's
// write to end before it fails, so that neither loses what it writes.
constexpr int kBusyTimeoutMilliseconds = 5000;

// The store's own messages go to standard output, each with the reason SQLite gives, when it has one.
bool fail(const char* message)
{
    if (s_store.db && sqlite3_errcode(s_store.db) != SQLITE_OK) {
        std::printf("%s: %s\n", message, sqlite3_errmsg(s_store.db));
    } else {
        std::printf("%s\n", message);
    }
    std::fflush(stdout);
    return false;
}

// Whether the OR of a sequence of SQLite result codes stands for success.
bool succeeded(int codes)
{
    return codes == SQLITE_OK || codes == SQLITE_DONE;
}

int prepare(const char* sql, sqlite3_stmt** statement)
{
    return sqlite3_prepare_v2(s_store.db, sql, -1, statement, nullptr);
}

// Bound with its length, so the whole text is stored, NUL characters included.
int bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return SQLITE_TOOBIG;
    }
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The open's own line, once, with SQLite's reason and the file's path: every later call of a store
// that failed to open prints only its own line.
void failToOpen(const std::string& path)
{
    const char* reason = s_store.db ? sqlite3_errmsg(s_store.db) : sqlite3_errstr(SQLITE_NOMEM);
    std::printf("Error initializing DB: %s (\"%s\")\n", reason, path.c_str());
    std::fflush(stdout);
}

} // namespace

bool localStorageInit(const std::string& fullPath)
{
    if (s_store.isOpen) {
        return s_store.deleteAll != nullptr;
    }
    s_store.isOpen = true;
    const std::string path = fullPath.empty() ? ":memory:" : fullPath;
    int opened = sqlite3_open(path.c_str(), &s_store.db);
    if (opened != SQLITE_OK) {
        failToOpen(path);
        sqlite3_close(s_store.db);
        s_store.db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(s_store.db, kBusyTimeoutMilliseconds);
    // Write-ahead logging lets one game read while another writes. Where the file system cannot
    // share the log's index, SQLite keeps its rollback journal and the store works all the same.
    if (sqlite3_exec(s_store.db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qf::log("localStorage: the store keeps its rollback journal (%s)", sqlite3_errmsg(s_store.db));
    } else {
        // A commit appends to the log without waiting for the disk (the log is synced at each
        // checkpoint, and a game that crashes loses nothing it wrote). Syncing every commit held
        // the write lock so long on a slow disk that a second game writing steadily waited out
        // its busy timeout.
        sqlite3_exec(s_store.db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* create = nullptr;
    int codes = prepare("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", &create);
    codes |= sqlite3_step(create);
    codes |= sqlite3_finalize(create);
    if (!succeeded(codes)) {
        fail("Error in CREATE TABLE");
    }
    int prepared = prepare("SELECT value FROM data WHERE key=?;", &s_store.readOne);
    prepared |= prepare("REPLACE INTO data (key, value) VALUES (?,?);", &s_store.writeOne);
    prepared |= prepare("DELETE FROM data WHERE key=?;", &s_store.deleteOne);
    prepared |= prepare("DELETE FROM data;", &s_store.deleteAll);
    if (prepared != SQLITE_OK) {
        failToOpen(path);
        localStorageFree();
        s_store.isOpen = true;
        return false;
    }
    return true;
}

void localStorageFree()
{
    if (!s_store.isOpen) {
        return;
    }
    for (sqlite3_stmt* statement : {s_store.readOne, s_store.writeOne, s_store.deleteOne, s_store.deleteAll}) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(s_store.db);
    s_store = Store();
}

bool localStorageSetItem(const std::string& key, const std::string& value)
{
    sqlite3_stmt* statement = s_store.writeOne;
    if (!statement) {
        return fail("Error in localStorage.setItem()");
    }
    int codes = bindText(statement, 1, key);
    codes |= bindText(statement, 2, value);
    codes |= sqlite3_step(statement);
    codes |= sqlite3_reset(statement);
    return succeeded(codes) || fail("Error in localStorage.setItem()");
}

bool localStorageGetItem(const std::string& key, std::string* outValue)
{
    sqlite3_stmt* statement = s_store.readOne;
    if (!statement) {
        return fail("Error in localStorage.getItem()");
    }
    int codes = sqlite3_reset(statement);
    codes |= bindText(statement, 1, key);
    codes |= sqlite3_step(statement);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const bool found = text != nullptr;
    if (found) {
        outValue->assign(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    }
    // A statement left on its row would hold the read open, and the next write could not commit.
    sqlite3_reset(statement);
    if (codes != SQLITE_OK && codes != SQLITE_ROW && codes != SQLITE_DONE) {
        return fail("Error in localStorage.getItem()");
    }
    return found;
}

bool localStorageRemoveItem(const std::string& key)
{
    sqlite3_stmt* statement = s_store.deleteOne;
    if (!statement) {
        return fail("Error in localStorage.removeItem()");
    }
    int codes = bindText(statement, 1, key);
    codes |= sqlite3_step(statement);
    codes |= sqlite3_reset(statement);
    return succeeded(codes) || fail("Error in localStorage.removeItem()");
}

bool localStorageClear()
{
    sqlite3_stmt* statement = s_store.deleteAll;
    if (!statement) {
        return fail("Error in localStorage.clear()");
    }
    int codes = sqlite3_step(statement);
    codes |= sqlite3_reset(statement);
    return succeeded(codes) || fail("Error in localStorage.clear()");
}
