// A store the game cannot write, as when its Documents folder and store belong to another user
// after one run with sudo, or its folder is read-only: the game reads every value, each write
// fails with its line, and nothing in the store is lost. The game runs as an unprivileged user in
// a child process, since the tests run as root, whom no permission stops.

#include "scripting/js-bindings/manual/LocalStorage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr uid_t kNobody = 65534;
// The child's exit statuses when it cannot play the game's part.
constexpr int kCannotDropRoot = 90;
constexpr int kCannotReachTheFolder = 91;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// In a child: sends its standard output to outputPath and becomes an unprivileged user (when the
// test runs as root) that can reach folder; where it cannot, the child exits with the status saying
// why.
void becomeAGameWithoutWriteAccess(const std::string& folder, const std::string& outputPath)
{
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, STDOUT_FILENO);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(kCannotDropRoot);
    }
    if (access(folder.c_str(), R_OK | X_OK) != 0) {
        _exit(kCannotReachTheFolder);
    }
}

// Why the test skips after its child exited with status, or "" when the child played its part.
std::string whyTheChildCouldNotPlay(int status, const std::string& temporaryFolder)
{
    switch (status) {
    case kCannotDropRoot:
        return "the test cannot run its child as an unprivileged user";
    case kCannotReachTheFolder:
        return "an unprivileged user cannot reach the temporary folder " + temporaryFolder;
    default:
        return "";
    }
}

// Runs the game's part in a child as an unprivileged user (when the test runs as root), with its
// standard output in outputPath and its temporary files in temporaryFolder (when given): it opens
// the store, prints what each key reads and tries each kind of write. The child's exit status.
int runGameWithoutWriteAccess(const std::string& folder, const std::string& store, const std::string& outputPath,
                              const std::vector<std::string>& keys = {"level", "name"},
                              const std::string& temporaryFolder = std::string())
{
    // No connection is carried across the fork.
    localStorageFree();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    becomeAGameWithoutWriteAccess(folder, outputPath);
    if (!temporaryFolder.empty()) {
        setenv("TMPDIR", temporaryFolder.c_str(), 1);
    }
    std::printf("opened: %s\n", localStorageInit(store) ? "yes" : "no");
    for (const std::string& key : keys) {
        std::string value;
        std::printf("%s=%s\n", key.c_str(), localStorageGetItem(key, &value) ? value.c_str() : "(null)");
    }
    localStorageSetItem("level", "99");
    localStorageRemoveItem("name");
    localStorageClear();
    localStorageFree();
    std::fflush(stdout);
    _exit(0);
}

// A store in write-ahead-log mode with two values, as the game leaves it.
sqlite3* makeStore(const std::string& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE data(key TEXT PRIMARY KEY,value TEXT);"
                           "INSERT INTO data VALUES('level','12'),('name','hero');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    return db;
}

// Every row of the store, as "key=value;" in key order.
std::string rowsOf(sqlite3* db)
{
    std::string rows;
    sqlite3_exec(
        db, "SELECT key, value FROM data ORDER BY key;",
        [](void* text, int, char** values, char**) {
            *static_cast<std::string*>(text) += std::string(values[0]) + "=" + values[1] + ";";
            return 0;
        },
        &rows, nullptr);
    return rows;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(LocalStorageReadOnlyTest, AStoreTheGameCannotWriteIsReadWhole)
{
    const struct {
        const char* what;
        mode_t storeMode;
        // Another game, which may write, has the store open with its last write still in the log.
        bool anotherGameHasItOpen;
    } cases[] = {
        {"a folder and store of another user", 0644, false},
        {"a folder the game cannot write, with a store it could", 0666, false},
        {"another user's game has the store open, its last write only in the log", 0444, true},
    };
    for (const auto& c : cases) {
        TempDir temporary;
        const std::string folder = temporary.path() + "Documents";
        const std::string store = folder + "/jsb.sqlite";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        sqlite3* other = makeStore(store);
        if (c.anotherGameHasItOpen) {
            sqlite3_exec(other, "PRAGMA wal_autocheckpoint=0; UPDATE data SET value='13' WHERE key='level';", nullptr,
                         nullptr, nullptr);
        } else {
            sqlite3_close(other);
            other = nullptr;
        }
        // The log and its index too, where the other game has them.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::string file = store + suffix;
            ASSERT_TRUE(chmod(file.c_str(), c.storeMode) == 0 || (*suffix && errno == ENOENT)) << file;
        }
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        ASSERT_EQ(chmod(temporary.path().c_str(), 0755), 0);

        const std::string outputPath = temporary.path() + "output.txt";
        const int status = runGameWithoutWriteAccess(folder, store, outputPath);
        chmod(folder.c_str(), 0755);
        if (const std::string why = whyTheChildCouldNotPlay(status, temporary.path()); !why.empty()) {
            sqlite3_close(other);
            GTEST_SKIP() << why;
        }
        const std::string output = contentsOf(outputPath);
        EXPECT_EQ(status, 0) << c.what << "\n" << output;
        const std::string level = c.anotherGameHasItOpen ? "13" : "12";
        EXPECT_TRUE(contains(output, "opened: yes\nlevel=" + level + "\nname=hero\n")) << c.what << "\n" << output;
        EXPECT_TRUE(contains(output, "localStorage: cannot write the store \"" + store + "\"")) << c.what << "\n"
                                                                                                << output;
        for (const char* call : {"setItem", "removeItem", "clear"}) {
            EXPECT_TRUE(contains(output, std::string("Error in localStorage.") + call
                                             + "(): attempt to write a readonly database\n"))
                << c.what << ": " << call << "\n"
                << output;
        }
        EXPECT_FALSE(contains(output, "rollback journal")) << c.what << "\n" << output;
        EXPECT_FALSE(contains(output, "Error initializing DB")) << c.what << "\n" << output;

        // Nothing was lost.
        if (!other) {
            ASSERT_EQ(sqlite3_open(store.c_str(), &other), SQLITE_OK);
        }
        EXPECT_EQ(rowsOf(other), "level=" + level + ";name=hero;") << c.what;
        sqlite3_close(other);
    }
}

// A game that cannot write the store reads it while another game, which may, writes into it later:
// the reader opens first, when no other game has the store open (so it reads it without another
// game's locks), and then reads what the writer wrote, however the writer left it, never an error.
TEST(LocalStorageReadOnlyTest, AGameThatOpenedTheStoreFirstReadsWhatAnotherGameWritesLater)
{
    // Rows enough to move the store's pages about, each holding its number and this.
    constexpr int kRows = 300;
    const std::string filler(400, 'x');
    const struct {
        const char* what;
        // SQL of the writer after its rows, and whether it then closes the store.
        const char* after;
        bool closes;
    } cases[] = {
        {"the writer keeps the store open, its writes only in its log", "", false},
        {"the writer copies its log into the store and keeps it open", "PRAGMA wal_checkpoint(TRUNCATE);", false},
        {"the writer ends, its log copied into the store", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temporary;
        const std::string folder = temporary.path() + "Documents";
        const std::string store = folder + "/jsb.sqlite";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        sqlite3_close(makeStore(store));
        ASSERT_EQ(chmod(store.c_str(), 0644), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        ASSERT_EQ(chmod(temporary.path().c_str(), 0755), 0);

        int opened[2];
        int written[2];
        ASSERT_EQ(pipe(opened), 0);
        ASSERT_EQ(pipe(written), 0);
        const std::string outputPath = temporary.path() + "output.txt";
        localStorageFree();
        std::fflush(stdout);
        const pid_t reader = fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            becomeAGameWithoutWriteAccess(folder, outputPath);
            std::printf("opened: %s\n", localStorageInit(store) ? "yes" : "no");
            std::string value;
            std::printf("level=%s\n", localStorageGetItem("level", &value) ? value.c_str() : "(null)");
            std::fflush(stdout);
            char word = 0;
            if (write(opened[1], "o", 1) != 1 || read(written[0], &word, 1) != 1) {
                _exit(1);
            }
            for (const char* key : {"level", "name", "row0", "row150", "row299"}) {
                std::printf("%s=%s\n", key, localStorageGetItem(key, &value) ? value.c_str() : "(null)");
            }
            localStorageFree();
            std::fflush(stdout);
            _exit(0);
        }
        char word = 0;
        const bool readerOpened = read(opened[0], &word, 1) == 1;
        // The writer, another user's game (root here), which may write the store.
        sqlite3* writer = nullptr;
        if (readerOpened) {
            EXPECT_EQ(sqlite3_open(store.c_str(), &writer), SQLITE_OK);
            std::string sql = "PRAGMA wal_autocheckpoint=0; BEGIN; UPDATE data SET value='13' WHERE key='level';";
            for (int row = 0; row < kRows; ++row) {
                sql += "INSERT INTO data VALUES('row" + std::to_string(row) + "', '" + std::to_string(row) + filler
                       + "');";
            }
            EXPECT_EQ(sqlite3_exec(writer, (sql + "COMMIT;" + c.after).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(writer);
            if (c.closes) {
                sqlite3_close(writer);
                writer = nullptr;
            }
        }
        EXPECT_EQ(write(written[1], "w", 1), 1);
        int status = 0;
        waitpid(reader, &status, 0);
        sqlite3_close(writer);
        for (const int end : {opened[0], opened[1], written[0], written[1]}) {
            close(end);
        }
        chmod(folder.c_str(), 0755);
        const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (const std::string why = whyTheChildCouldNotPlay(exitStatus, temporary.path()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const std::string output = contentsOf(outputPath);
        EXPECT_EQ(exitStatus, 0) << output;
        EXPECT_TRUE(contains(output, "opened: yes\nlevel=12\n")) << output;
        EXPECT_TRUE(contains(output, "level=13\nname=hero\nrow0=0" + filler + "\nrow150=150" + filler + "\nrow299=299"
                                         + filler + "\n"))
            << output;
        EXPECT_FALSE(contains(output, "Error")) << output;
    }
}

// The store of makeStore, then a game killed after more saves: they are in its log alone, never
// copied into the store, and the log's index is gone with the game (a reboot, a cleaner of
// temporary files).
void makeStoreOfAKilledGame(const std::string& path, int saves)
{
    sqlite3_close(makeStore(path));
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        bool written = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int save = 0; save < saves; ++save) {
            const std::string sql = "REPLACE INTO data VALUES('save" + std::to_string(save) + "','value"
                                    + std::to_string(save) + "');";
            written = written && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        // Killed: the connection is never closed, so nothing is checkpointed.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(unlink((path + "-shm").c_str()), 0);
}

// The files of a folder, each with its owner.
std::map<std::string, uid_t> filesIn(const std::string& folder)
{
    std::map<std::string, uid_t> files;
    DIR* directory = opendir(folder.c_str());
    while (directory) {
        const dirent* entry = readdir(directory);
        if (!entry) {
            break;
        }
        const std::string name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." && stat((folder + "/" + name).c_str(), &info) == 0) {
            files[name] = info.st_uid;
        }
    }
    if (directory) {
        closedir(directory);
    }
    return files;
}

// A store the game cannot write gives every save it holds, those still in the log of a game killed
// before it copied them into the store included, and the game leaves no file of its own beside it
// (SQLite makes the log's index, and an empty log, for any reader that may write the folder; a game
// of the store's owner would then find them owned by another user), nor any private copy behind.
// Where no private copy can be made, the game says that the log's saves are not read.
TEST(LocalStorageReadOnlyTest, EverySaveIsReadAndNoFileIsLeftBesideTheStore)
{
    constexpr int kSaves = 40;
    const struct {
        const char* what;
        mode_t storeMode;
        mode_t folderMode;
        // Saves only in the log of a killed game, whose index is gone.
        bool killed;
        // Whether the game can make its private folder in the temporary folder.
        mode_t temporaryFolderMode;
    } cases[] = {
        {"a killed game's log, in a folder and store of another user", 0644, 0555, true, 0777},
        {"a killed game's log, in a folder the game cannot write, with a store it could", 0666, 0555, true, 0777},
        {"a killed game's log, of another user, in a folder the game can write", 0644, 0777, true, 0777},
        {"a store of another user, in a folder the game can write", 0644, 0777, false, 0777},
        {"a killed game's log, and a temporary folder the game cannot write", 0644, 0555, true, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temporary;
        const std::string folder = temporary.path() + "Documents";
        const std::string store = folder + "/jsb.sqlite";
        const std::string gameTemporary = temporary.path() + "tmp";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(gameTemporary.c_str(), 0755), 0);
        ASSERT_EQ(chmod(gameTemporary.c_str(), c.temporaryFolderMode), 0);
        const int saves = c.killed ? kSaves : 0;
        if (c.killed) {
            makeStoreOfAKilledGame(store, saves);
        } else {
            sqlite3_close(makeStore(store));
        }
        for (const char* suffix : {"", "-wal"}) {
            const std::string file = store + suffix;
            ASSERT_TRUE(chmod(file.c_str(), c.storeMode) == 0 || (*suffix && errno == ENOENT)) << file;
        }
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(chmod(temporary.path().c_str(), 0755), 0);
        const std::map<std::string, uid_t> filesBefore = filesIn(folder);

        std::vector<std::string> keys = {"level", "name"};
        for (int save = 0; save < saves; ++save) {
            keys.push_back("save" + std::to_string(save));
        }
        const std::string outputPath = temporary.path() + "output.txt";
        const int status = runGameWithoutWriteAccess(folder, store, outputPath, keys, gameTemporary);
        chmod(folder.c_str(), 0755);
        if (const std::string why = whyTheChildCouldNotPlay(status, temporary.path()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const std::string output = contentsOf(outputPath);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(contains(output, "opened: yes\nlevel=12\nname=hero\n")) << output;
        const bool copied = c.temporaryFolderMode == 0777;
        int read = 0;
        for (int save = 0; save < saves; ++save) {
            read += contains(output, "save" + std::to_string(save) + "=value" + std::to_string(save) + "\n") ? 1 : 0;
        }
        EXPECT_EQ(read, copied ? saves : 0) << output;
        EXPECT_TRUE(contains(output, "localStorage: cannot write the store \"" + store + "\"")) << output;
        EXPECT_TRUE(contains(output, "Error in localStorage.setItem(): attempt to write a readonly database\n"))
            << output;
        EXPECT_FALSE(contains(output, "Error initializing DB")) << output;
        EXPECT_EQ(contains(output, "localStorage: cannot read the log of the store \"" + store + "\" (no private "
                                   "temporary folder in " + gameTemporary + "); the values saved in it are not read\n"),
                  !copied)
            << output;

        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_TRUE(filesIn(gameTemporary).empty()) << "the private copy is left behind";

        // Nothing was lost.
        sqlite3* owner = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &owner), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(owner, "SELECT count(*) FROM data WHERE key LIKE 'save%';", -1, &count, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), saves);
        sqlite3_finalize(count);
        sqlite3_close(owner);
    }
}

} // namespace
} // namespace qf::test
