#include "scripting/js-bindings/manual/LocalStorage.h"

#include "core/base/Log.h"
#include "scripting/js-bindings/manual/LocalStorageCopy.h"
#include "scripting/js-bindings/manual/LocalStorageFiles.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Store {
    bool isOpen = false;
    sqlite3* db = nullptr;
    sqlite3_stmt* readOne = nullptr;
    sqlite3_stmt* writeOne = nullptr;
    sqlite3_stmt* deleteOne = nullptr;
    sqlite3_stmt* deleteAll = nullptr;
    // A store the game cannot write, read without another game's locks (as it stands, or from a
    // private copy): its path, and its files as they were when it was opened.
    std::string unlockedPath;
    LocalStorageFiles filesRead;
};

Store s_store;
// The private copy a store the game cannot write is read from, when it has one.
LocalStorageCopy s_copy;

// Games sharing a Documents folder share the store: a write waits this long for another game's
// write to end before it fails, so that neither loses what it writes.
constexpr int kBusyTimeoutMilliseconds = 5000;
// How often a read of a store read without locks starts again when another game changes its files
// while it reads, before it answers with what it read the last time.
constexpr int kReadAttempts = 3;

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

// How the store keeps its journal, as the switch to write-ahead logging left it.
enum class Journal {
    WriteAheadLog,
    Rollback,
    // Not even read: SQLite's reason is on the connection.
    Unreadable,
};

// Write-ahead logging lets one game read while another writes. Where the file system cannot share
// the log's index, SQLite keeps its rollback journal and the store works all the same; reason then
// holds why, when SQLite gave one.
Journal useWriteAheadLog(std::string* reason)
{
    sqlite3_stmt* pragma = nullptr;
    int codes = prepare("PRAGMA journal_mode=WAL;", &pragma);
    const int stepped = codes == SQLITE_OK ? sqlite3_step(pragma) : codes;
    const auto* mode = stepped == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(pragma, 0)) : nullptr;
    const bool writeAheadLog = mode && std::strcmp(mode, "wal") == 0;
    if (!mode) {
        *reason = sqlite3_errmsg(s_store.db);
    }
    sqlite3_finalize(pragma);
    if (writeAheadLog) {
        // A commit appends to the log without waiting for the disk (the log is synced at each
        // checkpoint, and a game that crashes loses nothing it wrote). Syncing every commit held
        // the write lock so long on a slow disk that a second game writing steadily waited out
        // its busy timeout.
        sqlite3_exec(s_store.db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        return Journal::WriteAheadLog;
    }
    // The switch failed, or the store could not be read at all.
    return sqlite3_exec(s_store.db, "SELECT 1 FROM sqlite_master LIMIT 1;", nullptr, nullptr, nullptr) == SQLITE_OK
        ? Journal::Rollback
        : Journal::Unreadable;
}

// Whether SQLite could not read the store only because it cannot write beside it: a store in
// write-ahead-log mode needs the log's index next to the file, and makes it when nobody has the
// store open.
bool isUnwritableHere(const std::string& path)
{
    const int code = sqlite3_errcode(s_store.db);
    struct stat info {};
    return (code == SQLITE_READONLY || code == SQLITE_CANTOPEN) && ::stat(path.c_str(), &info) == 0
        && S_ISREG(info.st_mode);
}

// The size of the file at path in bytes; -1 when there is none.
off_t fileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The store's file as an SQLite URI that reads it as it stands, taking no locks and making no
// file beside it.
std::string immutableUri(const std::string& path)
{
    std::string uri = path[0] == '/' ? "file://" : "file:";
    for (const char character : path) {
        if (character == '%' || character == '?' || character == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(character));
            uri += escaped;
        } else {
            uri += character;
        }
    }
    return uri + "?immutable=1";
}

// A reason as the store's lines add it: " (reason)", or nothing.
std::string inParentheses(const std::string& reason)
{
    return reason.empty() ? reason : " (" + reason + ")";
}

// Opens a connection that only reads, in place of the store's connection, and checks that it can
// read. A connection that cannot stays, for its reason.
bool openForReading(const std::string& name, int flags)
{
    sqlite3_close(s_store.db);
    s_store.db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &s_store.db, SQLITE_OPEN_READONLY | flags, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(s_store.db, kBusyTimeoutMilliseconds);
    return sqlite3_exec(s_store.db, "SELECT 1 FROM sqlite_master LIMIT 1;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The ways of reading a store the game cannot write, tried in this order; none makes a file beside
// it. Where another game has the store open, its log and the log's index lie beside it, and SQLite
// reads them with that game's locks. Where only the log is left (a game killed, its index gone),
// SQLite can read the log only with an index beside it: a private copy of the store and its log is
// read. Otherwise the file is read as it stands.
bool readBesideTheGameThatHasItOpen(const std::string& path)
{
    return fileSize(path + "-wal") >= 0 && fileSize(path + "-shm") >= 0 && openForReading(path, 0);
}

bool readAPrivateCopy(const std::string& path)
{
    if (fileSize(path + "-wal") <= 0) {
        return false;
    }
    std::string reason;
    if (s_copy.make(path, &reason)) {
        if (openForReading(s_copy.path(), 0)) {
            return true;
        }
        reason = sqlite3_errmsg(s_store.db);
        s_copy.remove();
    }
    qf::log("localStorage: cannot read the log of the store \"%s\"%s; the values saved in it are not read",
            path.c_str(), inParentheses(reason).c_str());
    return false;
}

bool readAsItStands(const std::string& path)
{
    return openForReading(immutableUri(path), SQLITE_OPEN_URI);
}

const struct {
    bool (*read)(const std::string& path);
    // Whether SQLite sees the other games' writes by their locks; otherwise the store's files are
    // watched for them.
    bool withLocks;
} kWaysToRead[] = {
    {readBesideTheGameThatHasItOpen, true},
    {readAPrivateCopy, false},
    {readAsItStands, false},
};

// Opens the store at path for reading, the first way that works.
bool openForReadingSomeWay(const std::string& path)
{
    // Taken before the open, so that a change made while it opens is seen at the first read.
    const LocalStorageFiles files = LocalStorageFiles::of(path);
    for (const auto& way : kWaysToRead) {
        if (way.read(path)) {
            s_store.unlockedPath = way.withLocks ? std::string() : path;
            s_store.filesRead = files;
            return true;
        }
    }
    return false;
}

// A store the game cannot write (a read-only folder, a folder and file of another user) is opened
// for reading, with one line that says so; why is SQLite's reason, when it gave one.
bool openUnwritable(const std::string& path, const std::string& why)
{
    if (!openForReadingSomeWay(path)) {
        return false;
    }
    qf::log("localStorage: cannot write the store \"%s\"%s; its values are read, and every write fails", path.c_str(),
            inParentheses(why).c_str());
    return true;
}

// Opens the database at path. A store the game cannot write is read without a file made beside it
// (a game of another user would find it owned by this one): SQLite opens a file it cannot write for
// reading, and then, or when it cannot read the store without writing beside it, the store is
// opened by openUnwritable instead.
bool openStore(const std::string& path, bool inMemory)
{
    if (sqlite3_open(path.c_str(), &s_store.db) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(s_store.db, kBusyTimeoutMilliseconds);
    if (inMemory) {
        return true;
    }
    if (sqlite3_db_readonly(s_store.db, "main") == 1) {
        // SQLite opened the file for reading, as it does one it may not write.
        return openUnwritable(path, sqlite3_errstr(SQLITE_READONLY));
    }
    std::string reason;
    const Journal journal = useWriteAheadLog(&reason);
    if (journal == Journal::Unreadable) {
        return isUnwritableHere(path) && openUnwritable(path, reason);
    }
    if (journal == Journal::Rollback) {
        qf::log("localStorage: the store keeps its rollback journal%s", inParentheses(reason).c_str());
    }
    return true;
}

bool prepareStatements()
{
    int prepared = prepare("SELECT value FROM data WHERE key=?;", &s_store.readOne);
    prepared |= prepare("REPLACE INTO data (key, value) VALUES (?,?);", &s_store.writeOne);
    prepared |= prepare("DELETE FROM data WHERE key=?;", &s_store.deleteOne);
    prepared |= prepare("DELETE FROM data;", &s_store.deleteAll);
    return prepared == SQLITE_OK;
}

void finalizeStatements()
{
    for (sqlite3_stmt** statement : {&s_store.readOne, &s_store.writeOne, &s_store.deleteOne, &s_store.deleteAll}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

// A store read without locks is opened again once its files changed: another game wrote into it
// (or began or ended writing), which SQLite cannot see without locks, and the pages it holds may no
// longer be the store's. Where it cannot be opened again, it fails every call from then on.
void followOtherGames()
{
    if (s_store.unlockedPath.empty() || LocalStorageFiles::of(s_store.unlockedPath) == s_store.filesRead) {
        return;
    }
    const std::string path = s_store.unlockedPath;
    finalizeStatements();
    s_copy.remove();
    if (!openForReadingSomeWay(path) || !prepareStatements()) {
        failToOpen(path);
        finalizeStatements();
        s_store.unlockedPath.clear();
    }
}

// Whether a read just made may have seen another game's write half done: the files of a store read
// without locks changed while it read.
bool readWhileChanged()
{
    return !s_store.unlockedPath.empty() && LocalStorageFiles::of(s_store.unlockedPath) != s_store.filesRead;
}

} // namespace

bool localStorageInit(const std::string& fullPath)
{
    if (s_store.isOpen) {
        return s_store.deleteAll != nullptr;
    }
    s_store.isOpen = true;
    const std::string path = fullPath.empty() ? ":memory:" : fullPath;
    if (!openStore(path, fullPath.empty())) {
        failToOpen(path);
        sqlite3_close(s_store.db);
        s_store.db = nullptr;
        return false;
    }
    sqlite3_stmt* create = nullptr;
    int codes = prepare("CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY,value TEXT);", &create);
    codes |= sqlite3_step(create);
    codes |= sqlite3_finalize(create);
    if (!succeeded(codes)) {
        fail("Error in CREATE TABLE");
    }
    if (!prepareStatements()) {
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
    finalizeStatements();
    sqlite3_close(s_store.db);
    s_store = Store();
    s_copy.remove();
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
    int codes = SQLITE_OK;
    bool found = false;
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        followOtherGames();
        sqlite3_stmt* statement = s_store.readOne;
        if (!statement) {
            return fail("Error in localStorage.getItem()");
        }
        codes = sqlite3_reset(statement);
        codes |= bindText(statement, 1, key);
        codes |= sqlite3_step(statement);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        found = text != nullptr;
        if (found) {
            outValue->assign(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        }
        // A statement left on its row would hold the read open, and the next write could not commit.
        sqlite3_reset(statement);
        if (!readWhileChanged()) {
            break;
        }
    }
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
