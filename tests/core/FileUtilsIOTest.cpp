/*
 * Exercises the file utilities against real files in a temporary folder: reading, zip extraction,
 * writing, renaming, listing and removal. Each test starts with a search path for bare names that
 * are read and a writable folder that relative changes must stay within. Most tests lay out files
 * directly, call the utilities, then check both the returned value and what is left on disk. Small
 * helpers read files back, build zip archives and alter their headers without going through the
 * code under test.
 */
#include "core/DiskFileUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qf::Data;
using qf::FileUtils;
using qf::test::DiskFileUtils;
using qf::test::TempDir;
using Status = FileUtils::Status;
using Paths = std::vector<std::string>;
namespace fs = std::filesystem;

// A file that cannot be opened also yields an empty string, so a test that expects empty content
// has to check existence separately.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    // symlink_status looks at the link itself, so a dangling link still counts as existing. The
    // error code overload keeps a failed lookup from throwing.
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

class FileUtilsIO : public testing::Test {
protected:
    void SetUp() override
    {
        files->setSearchPaths({dir.path() + "res"});
        files->setWritablePath(dir.path() + "docs/");
        // Relative writes need this folder in place, because writing a file does not create
        // missing parent folders.
        fs::create_directories(dir.path() + "docs");
    }
    // Drops the shared instance, so search paths, the writable path and redirections set by one
    // test do not reach the next.
    void TearDown() override { FileUtils::destroyInstance(); }

    DiskFileUtils* files = DiskFileUtils::install();
    TempDir dir;
};

TEST_F(FileUtilsIO, ReadsWholeFileWithEveryByte)
{
    // The explicit length of 5 keeps the embedded zero byte; without it the string would end after
    // "a". The zero, 0xff and newline would each expose text-style handling.
    const std::string bytes("a\0b\xff\n", 5);
    dir.write("res/data.bin", bytes);

    EXPECT_EQ(files->getStringFromFile("data.bin"), bytes);
    const Data data = files->getDataFromFile("data.bin");
    ASSERT_EQ(data.getSize(), 5);
    EXPECT_EQ(std::memcmp(data.getBytes(), bytes.data(), 5), 0);

    ssize_t size = -1;
    unsigned char* buffer = files->getFileData("data.bin", "rb", &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(size)), bytes);
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(buffer);
}

TEST_F(FileUtilsIO, ContentsStatusNamesTheFailure)
{
    dir.write("res/ok.txt", "ok");
    fs::create_directories(dir.path() + "res/folder");
    // The file is found under its normal path but opened at a target that does not exist. That
    // separates OpenFailed from NotExists.
    files->redirectedPath = dir.path() + "res/ok.txt";
    files->redirectTarget = dir.path() + "nowhere/ok.txt";
    dir.write("res/other.txt", "other");

    const std::pair<std::string, Status> cases[] = {
        {"", Status::NotExists},
        {"missing.txt", Status::NotExists},
        {"ok.txt", Status::OpenFailed},
        {dir.path() + "res/folder", Status::ReadFailed},
        {"other.txt", Status::OK},
    };
    for (const auto& [name, expected] : cases) {
        // The old text shows how far a call got: it survives when nothing was opened, is emptied
        // when reading fails, and is replaced on success.
        std::string text = "stale";
        qf::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(files->getContents(name, &buffer), expected) << name;
        EXPECT_EQ(text, expected == Status::OK ? "other" : expected == Status::ReadFailed ? "" : "stale")
            << name;
    }
    EXPECT_EQ(files->getStringFromFile(dir.path() + "res/folder"), "");
    // The non-zero start value proves that a failed read sets the size to 0.
    ssize_t size = 7;
    EXPECT_EQ(files->getFileData("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsIO, EmptyFileIsReadAsEmpty)
{
    dir.write("res/empty", "");
    std::string text;
    qf::ResizableBufferAdapter<std::string> buffer(&text);
    EXPECT_EQ(files->getContents("empty", &buffer), Status::OK);
    EXPECT_TRUE(text.empty());
    // An empty file gives null data and a null buffer, just as a missing one does. Only the status
    // from getContents tells the two apart.
    EXPECT_TRUE(files->getDataFromFile("empty").isNull());
    ssize_t size = 9;
    EXPECT_EQ(files->getFileData("empty", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsIO, BufferThatCannotGrowFailsTheRead)
{
    class RefusingBuffer : public qf::ResizableBuffer {
    public:
        // Refusing every resize leaves the reader no room to store bytes, which must be reported
        // as a failed read instead of writing through the null buffer.
        bool resize(size_t) override { return false; }
        void* buffer() const override { return nullptr; }
    };
    dir.write("res/big.txt", "some bytes");
    RefusingBuffer buffer;
    EXPECT_EQ(files->getContents("big.txt", &buffer), Status::ReadFailed);
}

// Writes an archive with the given entries and returns its path, so the call can be used inline.
// Method 0 stores the bytes as they are; Z_DEFLATED compresses them.
std::string makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                    int method)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                            method == 0 ? 0 : Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}

// Rewrites the uncompressed size in every local and central header of the archive.
void forgeUncompressedSize(const std::string& path, uint32_t size)
{
    std::string bytes = readAll(path);
    // The offsets are where the uncompressed size sits after each signature: 22 bytes into a local
    // header and 24 into a central one, which has an extra two-byte version field.
    const std::pair<std::string, size_t> headers[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
    for (const auto& [signature, offset] : headers) {
        // The scan takes any matching bytes for a header, so entry contents must not contain these
        // signatures.
        for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
            for (int i = 0; i < 4; ++i) {
                // Zip stores numbers with the low byte first, so a size of 1000 (0x3e8) is written
                // as e8 03 00 00.
                bytes[at + offset + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
            }
        }
    }
    // The temporary stream is flushed and closed at the end of this statement, so the archive is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(FileUtilsIO, ReadsOneZipEntryByExactName)
{
    const std::string body(3000, 'z');
    const std::string archive =
        makeZip(dir.path() + "pack.zip", {{"dir/Entry.txt", body}, {"empty", ""}}, Z_DEFLATED);
    ssize_t size = -1;
    unsigned char* bytes = files->getFileDataFromZip(archive, "dir/Entry.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), body);
    std::free(bytes);

    bytes = files->getFileDataFromZip(archive, "empty", &size);
    // Unlike an empty plain file, an empty entry yields a non-null buffer with size 0, so null
    // always means failure in this test.
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0);
    std::free(bytes);

    const std::string garbage = dir.write("garbage.zip", std::string(200, 'G'));
    // The cases are a name differing only in case, an absent entry, an empty archive path, a
    // missing archive and a file that is not a zip.
    const std::pair<std::string, std::string> failures[] = {
        {archive, "dir/entry.txt"}, {archive, "missing"}, {"", "dir/Entry.txt"},
        {dir.path() + "none.zip", "x"}, {garbage, "x"},
    };
    for (const auto& [zipPath, entry] : failures) {
        size = 5;
        EXPECT_EQ(files->getFileDataFromZip(zipPath, entry, &size), nullptr) << zipPath << " " << entry;
        EXPECT_EQ(size, 0);
    }
}

TEST_F(FileUtilsIO, ZipEntryWithForgedSizeIsRefused)
{
    // The entry really holds 100 stored bytes. The forged sizes claim fewer, more, and the largest
    // signed 32-bit value, and each mismatch must be refused.
    for (const uint32_t forged : {10u, 1000u, 0x7fffffffu}) {
        const std::string archive = makeZip(dir.path() + "forged.zip", {{"e", std::string(100, 'e')}}, 0);
        forgeUncompressedSize(archive, forged);
        ssize_t size = 5;
        EXPECT_EQ(files->getFileDataFromZip(archive, "e", &size), nullptr) << forged;
        EXPECT_EQ(size, 0);
        fs::remove(archive);
    }
}

TEST_F(FileUtilsIO, WritesCreateOrTruncateAndReportFailures)
{
    const std::string path = dir.path() + "out.txt";
    EXPECT_TRUE(files->writeStringToFile("long first text", path));
    // The second text is shorter than the first, so any leftover tail would show if the file were
    // not truncated.
    EXPECT_TRUE(files->writeStringToFile("short", path));
    EXPECT_EQ(readAll(path), "short");
    EXPECT_TRUE(files->writeStringToFile("", path));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readAll(path), "");

    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("\0\1\2"), 3);
    EXPECT_TRUE(files->writeDataToFile(data, path));
    EXPECT_EQ(readAll(path), std::string("\0\1\2", 3));

    EXPECT_FALSE(files->writeStringToFile("x", dir.path() + "no/such/folder/out.txt"));
    // The file opens but no byte can be stored: the write must not claim success.
    EXPECT_FALSE(files->writeStringToFile("x", "/dev/full"));
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. Buffered output
    // may report that only when it is flushed.
    EXPECT_FALSE(files->writeDataToFile(data, "/dev/full"));
}

TEST_F(FileUtilsIO, RelativeChangesStayInsideWritablePath)
{
    const std::string docs = dir.path() + "docs/";
    EXPECT_TRUE(files->writeStringToFile("in", "save.txt"));
    EXPECT_EQ(readAll(docs + "save.txt"), "in");
    // No folder "a" exists, so the path must be folded as text before use; the file system itself
    // could not step through "a/..".
    EXPECT_TRUE(files->writeStringToFile("in", "a/../folded.txt"));
    EXPECT_TRUE(exists(docs + "folded.txt"));
    EXPECT_TRUE(files->createDirectory("levels/one"));
    EXPECT_TRUE(files->isDirectoryExistInternal(docs + "levels/one"));
    EXPECT_TRUE(files->renameFile("save.txt", "levels/save.txt"));
    EXPECT_TRUE(exists(docs + "levels/save.txt"));
    EXPECT_TRUE(files->removeFile("levels/save.txt"));
    // The folder still contains "one", so removal has to include what is inside.
    EXPECT_TRUE(files->removeDirectory("levels"));
    EXPECT_FALSE(exists(docs + "levels"));

    const std::string outside = dir.write("outside.txt", "keep");
    fs::create_directories(dir.path() + "outdir");
    // Each attempt names something outside the writable folder, or the folder itself. For example,
    // "a/../../outside.txt" folds to "../outside.txt", and "x/.." folds to the writable folder.
    const std::pair<const char*, std::function<bool()>> escapes[] = {
        {"write", [&] { return files->writeStringToFile("x", "../outside.txt"); }},
        {"write folded", [&] { return files->writeStringToFile("x", "a/../../outside.txt"); }},
        {"write data", [&] { return files->writeDataToFile(Data(), "../outside.txt"); }},
        {"remove", [&] { return files->removeFile("../outside.txt"); }},
        {"rename from", [&] { return files->renameFile("../outside.txt", "stolen.txt"); }},
        {"rename to", [&] { return files->renameFile("folded.txt", "../outside.txt"); }},
        {"rename in folder", [&] { return files->renameFile("../", "outside.txt", "moved.txt"); }},
        {"create", [&] { return files->createDirectory("../made"); }},
        {"remove dir", [&] { return files->removeDirectory("../outdir"); }},
        {"remove writable", [&] { return files->removeDirectory("."); }},
        {"remove writable folded", [&] { return files->removeDirectory("x/.."); }},
    };
    for (const auto& [name, attempt] : escapes) {
        EXPECT_FALSE(attempt()) << name;
    }
    EXPECT_EQ(readAll(outside), "keep");
    EXPECT_TRUE(exists(dir.path() + "outdir"));
    EXPECT_FALSE(exists(dir.path() + "made"));
    // The refused rename must also leave its source in place.
    EXPECT_TRUE(exists(docs + "folded.txt"));

    // Absolute paths are the game's own choice.
    EXPECT_TRUE(files->writeStringToFile("y", outside));
    EXPECT_EQ(readAll(outside), "y");

    // With no writable folder set, a relative path has no base, so the write is refused and does
    // not land in the current directory.
    files->setWritablePath("");
    EXPECT_FALSE(files->writeStringToFile("x", "nowhere.txt"));
}

TEST_F(FileUtilsIO, ExtensionIsLowerCasedTailFromLastDot)
{
    // The last dot is sought in the whole path, not just the file name, so "dir.v2/readme" gives
    // ".v2/readme". A path without a dot gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"Photo.PNG", ".png"}, {"archive.tar.gz", ".gz"}, {"noext", ""},
        {"dir.v2/readme", ".v2/readme"}, {"", ""}, {"trailing.", "."},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(files->getFileExtension(path), extension) << path;
    }
}

TEST_F(FileUtilsIO, ExistenceAndSize)
{
    const std::string file = dir.write("res/five.txt", "12345");
    EXPECT_TRUE(files->isFileExist("five.txt"));
    EXPECT_TRUE(files->isFileExist(file));
    EXPECT_FALSE(files->isFileExist("six.txt"));
    EXPECT_FALSE(files->isFileExist(dir.path() + "six.txt"));

    EXPECT_EQ(files->getFileSize("five.txt"), 5);
    EXPECT_EQ(files->getFileSize(file), 5);
    // A relative name that is not found reports 0, the same as an empty file, while a missing
    // absolute path reports -1.
    EXPECT_EQ(files->getFileSize("six.txt"), 0);
    EXPECT_EQ(files->getFileSize(dir.path() + "six.txt"), -1);
}

TEST_F(FileUtilsIO, RenameJoinsFolderAndNamesAsGiven)
{
    const std::string folder = dir.path() + "dir";
    dir.write("dir/a", "A");
    dir.write("dira", "outer");
    dir.write("dir/b", "old b");
    // The target already exists and is replaced by the renamed file.
    EXPECT_TRUE(files->renameFile(folder + "/", "a", "b"));
    EXPECT_EQ(readAll(folder + "/b"), "A");
    // Folder and name are joined without adding a separator, so "dir" plus "a" means the sibling
    // file "dira", which becomes "dirb".
    EXPECT_TRUE(files->renameFile(folder, "a", "b"));
    EXPECT_EQ(readAll(folder + "b"), "outer");
    EXPECT_FALSE(files->renameFile(folder + "/", "a", "c"));
}

TEST_F(FileUtilsIO, RemoveFileRemovesFilesAndEmptyFolders)
{
    const std::string file = dir.write("gone.txt", "x");
    fs::create_directories(dir.path() + "empty");
    dir.write("full/x", "x");
    EXPECT_TRUE(files->removeFile(file));
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(files->removeFile(dir.path() + "empty"));
    // A folder with contents is refused here; removing a whole tree is left to removeDirectory.
    EXPECT_FALSE(files->removeFile(dir.path() + "full"));
    EXPECT_FALSE(files->removeFile(file));
    EXPECT_FALSE(files->removeFile(""));
}

TEST_F(FileUtilsIO, ListsEntriesWithFullPaths)
{
    dir.write("list/x", "x");
    dir.write("list/y/inner", "i");
    dir.write("list/y/deeper/z", "z");
    dir.write("list/.hidden", "h");
    const std::string base = dir.path() + "list";

    Paths listed = files->listFiles(base + "//");
    // Directory order is not fixed, so the list is sorted before comparing.
    std::sort(listed.begin(), listed.end());
    // Extra trailing slashes collapse to one, folders end in a slash, and the "." and ".." entries
    // are included along with hidden files.
    EXPECT_EQ(listed, (Paths{base + "/../", base + "/./", base + "/.hidden", base + "/x", base + "/y/"}));

    Paths all;
    files->listFilesRecursively(base, &all);
    Paths sorted = all;
    std::sort(sorted.begin(), sorted.end());
    // The recursive listing leaves out "." and ".." as well as the hidden file.
    EXPECT_EQ(sorted, (Paths{base + "/x", base + "/y/", base + "/y/deeper/", base + "/y/deeper/z", base + "/y/inner"}));
    const auto position = [&all](const std::string& path) { return std::find(all.begin(), all.end(), path); };
    // Positions are taken from the unsorted list, since the rule is that a folder comes before its
    // contents.
    EXPECT_LT(position(base + "/y/"), position(base + "/y/inner"));
    EXPECT_LT(position(base + "/y/deeper/"), position(base + "/y/deeper/z"));

    Paths appended{"kept"};
    files->listFilesRecursively(base + "/y/deeper", &appended);
    // Results are added after what the vector already holds, so callers must clear it themselves
    // if they reuse it.
    EXPECT_EQ(appended, (Paths{"kept", base + "/y/deeper/z"}));
    EXPECT_TRUE(files->listFiles(dir.path() + "missing").empty());
}

TEST_F(FileUtilsIO, RecursiveListingDoesNotFollowLinkCycles)
{
    dir.write("loop/a/file", "f");
    // Both links lead back to an ancestor, so following them would never end. They are listed as
    // folders with a trailing slash but not entered.
    fs::create_directory_symlink(dir.path() + "loop", dir.path() + "loop/a/back");
    fs::create_directory_symlink(dir.path() + "loop", dir.path() + "loop/a/again");
    Paths all;
    files->listFilesRecursively(dir.path() + "loop", &all);
    std::sort(all.begin(), all.end());
    const std::string base = dir.path() + "loop/a/";
    EXPECT_EQ(all, (Paths{base, base + "again/", base + "back/", base + "file"}));
}

TEST_F(FileUtilsIO, CreatesNestedFoldersAndRemovesTrees)
{
    const std::string nested = dir.path() + "made/one/two";
    EXPECT_TRUE(files->createDirectory(nested));
    EXPECT_TRUE(files->isDirectoryExistInternal(nested));
    // Creating a folder that already exists counts as success, with or without a trailing slash.
    EXPECT_TRUE(files->createDirectory(nested + "/"));

    dir.write("blocked", "file");
    EXPECT_FALSE(files->createDirectory(dir.path() + "blocked"));
    // A plain file cannot serve as a parent folder, so creation below it fails too.
    EXPECT_FALSE(files->createDirectory(dir.path() + "blocked/below"));

    dir.write("made/one/file", "f");
    // The tree to be removed contains a link to a folder outside it. Removal must delete the link
    // and leave its target's contents alone.
    fs::create_directory_symlink(dir.path() + "res", dir.path() + "made/link");
    dir.write("res/kept", "k");
    EXPECT_TRUE(files->removeDirectory(dir.path() + "made"));
    EXPECT_FALSE(exists(dir.path() + "made"));
    EXPECT_TRUE(exists(dir.path() + "res/kept"));
    EXPECT_FALSE(files->removeDirectory(dir.path() + "made"));
    EXPECT_FALSE(files->removeDirectory(""));
}

} // namespace
