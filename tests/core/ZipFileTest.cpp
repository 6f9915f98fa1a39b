/*
 * Checks qf::ZipFile against archives that minizip writes and that are then held as strings. Some
 * tests patch header fields or entry data at their byte offsets before the reader sees them. The
 * reads go mostly through one helper that gathers the bytes, the size and the printed text. That
 * helper captures standard output, and googletest allows one capture at a time, so a test must end
 * its own capture before calling it. The inflation limit is shared by the whole process and is put
 * back by a guard object.
 */
#include "core/files/ZipFile.h"
#include "core/files/ZipUtils.h"
#include "core/AddressSpaceLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::string contents;
};

// An archive written by minizip's own writer; method Z_DEFLATED or 0 (stored).
std::string makeArchive(const std::vector<Entry>& entries, int method = Z_DEFLATED)
{
    const qf::test::TempDir dir;
    const std::string path = dir.path() + "fixture.zip";
    zipFile writer = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(writer, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip(writer, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      method ? Z_BEST_COMPRESSION : 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(writer, entry.contents.data(), static_cast<unsigned>(entry.contents.size())),
                  ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    }
    // Closing writes the central directory, so the file can be read back as an archive only after
    // this.
    EXPECT_EQ(zipClose(writer, nullptr), ZIP_OK);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t readLittle32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Starts from the highest byte, so 50 4b 03 04 reads as 0x04034b50. The cast keeps a byte
        // above 127 from spreading its sign over the higher bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

uint16_t readLittle16(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void writeLittle32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // Overwrites four bytes and keeps the string's length, so offsets found earlier stay
        // valid.
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// Offsets of one entry's central-directory record and local header.
struct EntryLayout {
    size_t central;
    size_t local;
};

EntryLayout findEntry(const std::string& archive, const std::string& name)
{
    // A central record has 46 fixed bytes followed by the name. The name's length is at 28 and the
    // offset of the local header at 42. A signature that turns up by chance in entry data is
    // passed over unless the name matches too, and of two entries with one name the first is
    // returned.
    for (size_t at = archive.find("PK\1\2"); at != std::string::npos; at = archive.find("PK\1\2", at + 1)) {
        if (archive.compare(at + 46, readLittle16(archive, at + 28), name) == 0) {
            return {at, readLittle32(archive, at + 42)};
        }
    }
    // This marks the test as failed but does not stop it, so the caller carries on with offsets of
    // zero.
    ADD_FAILURE() << "no entry " << name;
    return {0, 0};
}

// Makes both headers of an entry announce another uncompressed size, keeping them coherent.
std::string withAnnouncedSize(std::string archive, const std::string& name, uint32_t size)
{
    const EntryLayout layout = findEntry(archive, name);
    // The uncompressed size is at 24 in the central record but at 22 in the local header. Both
    // must change, or the reader could refuse the entry because the headers disagree and never get
    // to its contents.
    writeLittle32(archive, layout.central + 24, size);
    writeLittle32(archive, layout.local + 22, size);
    return archive;
}

std::string withDamagedData(std::string archive, const std::string& name)
{
    const EntryLayout layout = findEntry(archive, name);
    // The data follows the 30 fixed bytes, the name and the extra field of the local header. Both
    // lengths are taken from that header because the central record may carry an extra field of
    // another length.
    const size_t dataStart =
        layout.local + 30 + readLittle16(archive, layout.local + 26) + readLittle16(archive, layout.local + 28);
    const uint32_t compressedSize = readLittle32(archive, layout.central + 20);
    // Starts a quarter of the way in and changes every fifth byte. Stored, the 5003 bytes of
    // a/b.txt are hit from 1250 on, in 751 places. The XOR value is not zero, so each byte touched
    // really differs.
    for (size_t i = dataStart + compressedSize / 4; i < dataStart + compressedSize; i += 5) {
        archive[i] = static_cast<char>(archive[i] ^ 0x55);
    }
    return archive;
}

struct ZipFileDeleter {
    void operator()(qf::ZipFile* zip) const { delete zip; }
};
using ZipFilePtr = std::unique_ptr<qf::ZipFile, ZipFileDeleter>;

ZipFilePtr open(const std::string& archive)
{
    // The reader is given a pointer into the string. Every test declares the string before the
    // reader, so the bytes outlive it whether or not it copies them; keep that order.
    return ZipFilePtr(qf::ZipFile::createWithBuffer(archive.data(), archive.size()));
}

struct Read {
    bool found = false;
    std::string contents;
    // Differs from the 0 that a failed read must set, so a size left untouched shows up.
    ssize_t size = -1;
    std::string logged;
};

Read readEntry(qf::ZipFile& zip, const std::string& name)
{
    Read read;
    testing::internal::CaptureStdout();
    unsigned char* bytes = zip.getFileData(name, &read.size);
    read.logged = testing::internal::GetCapturedStdout();
    // The pointer decides, not the size: an empty entry comes back non-null with size 0, a missing
    // one null with size 0.
    read.found = bytes != nullptr;
    if (bytes) {
        // Taken by size, so zero bytes inside an entry are kept.
        read.contents.assign(reinterpret_cast<char*>(bytes), static_cast<size_t>(read.size));
        std::free(bytes);
    }
    return read;
}

// Sets the limit for one scope. The destructor restores it even when a failed ASSERT leaves the
// test early, so later tests do not inherit it.
class InflationLimit {
public:
    // The old limit is stored in the initialiser, before the body overwrites it.
    explicit InflationLimit(size_t bytes) : _saved(qf::ZipUtils::getMaxInflatedSize())
    {
        qf::ZipUtils::setMaxInflatedSize(bytes);
    }
    ~InflationLimit() { qf::ZipUtils::setMaxInflatedSize(_saved); }

private:
    size_t _saved;
};

// Tests refer to the first two entries by index, so their order matters. The second is 5003 bytes
// long, and the last has no contents.
const std::vector<Entry> kEntries = {
    {"encrypt.js", "var answer = 42;\n"},
    {"a/b.txt", std::string(5000, 'b') + "end"},
    {"a/c.txt", "c"},
    {"empty", ""},
};

TEST(ZipFileRead, GivesEveryEntryByItsExactName)
{
    for (int method : {Z_DEFLATED, 0}) {
        const std::string archive = makeArchive(kEntries, method);
        ZipFilePtr zip = open(archive);
        ASSERT_NE(zip, nullptr) << "method " << method;
        for (const Entry& entry : kEntries) {
            const Read read = readEntry(*zip, entry.name);
            EXPECT_TRUE(read.found) << entry.name;
            EXPECT_EQ(read.size, static_cast<ssize_t>(entry.contents.size())) << entry.name;
            EXPECT_EQ(read.contents, entry.contents) << entry.name;
        }
        // Near misses in letter case, extension, folder and trailing space, and the empty name: a
        // reader that normalised names would find some of them.
        for (const char* missing : {"A/B.txt", "a/b", "b.txt", "", "encrypt.js "}) {
            const Read read = readEntry(*zip, missing);
            EXPECT_FALSE(read.found) << missing;
            EXPECT_EQ(read.size, 0) << missing;
        }
    }
}

TEST(ZipFileRead, NullSizePointerIsAllowed)
{
    const std::string archive = makeArchive(kEntries);
    ZipFilePtr zip = open(archive);
    ASSERT_NE(zip, nullptr);
    unsigned char* bytes = zip->getFileData("a/c.txt", nullptr);
    ASSERT_NE(bytes, nullptr);
    // Without a size only the first byte can be checked, which is enough for this one-byte entry.
    EXPECT_EQ(bytes[0], 'c');
    std::free(bytes);
}

TEST(ZipFileRead, LaterEntryOfTheSameNameWins)
{
    // The writer accepts a name twice, so the archive really holds two records and the choice is
    // the reader's.
    const std::string archive = makeArchive({{"same", "first"}, {"same", "second"}});
    ZipFilePtr zip = open(archive);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(readEntry(*zip, "same").contents, "second");
}

TEST(ZipFileOpen, RefusesWhatIsNotAnArchive)
{
    const std::string archive = makeArchive(kEntries);
    // Without a comment the end record is 22 bytes, so cutting 23 removes it and the last byte of
    // the directory. The end record alone is the opposite case: it is complete but describes a
    // directory that is not there.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain text", "function main() { return 1; }"},
        {"first half of an archive", archive.substr(0, archive.size() / 2)},
        {"archive without its last byte", archive.substr(0, archive.size() - 23)},
        {"end record only", archive.substr(archive.rfind("PK\5\6"))},
        {"one byte", "P"},
    };
    for (const auto& c : cases) {
        // The capture ends before the checks, so their failure messages are not swallowed.
        testing::internal::CaptureStdout();
        ZipFilePtr zip = open(c.bytes);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(zip, nullptr) << c.name;
        EXPECT_NE(logged.find("ZipFile:"), std::string::npos) << c.name;

        // Asked whether the bytes are an archive at all, the answer is no, without a line.
        testing::internal::CaptureStdout();
        ZipFilePtr probed(qf::ZipFile::createWithBufferIfArchive(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(probed, nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }
    testing::internal::CaptureStdout();
    // A null pointer with a size and a valid pointer with size zero are both refused.
    EXPECT_EQ(qf::ZipFile::createWithBuffer(nullptr, 100), nullptr);
    EXPECT_EQ(qf::ZipFile::createWithBuffer(archive.data(), 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    // The quiet variant must still return a working reader for real archive bytes, or its null
    // results above would prove nothing.
    ZipFilePtr probed(qf::ZipFile::createWithBufferIfArchive(archive.data(), archive.size()));
    ASSERT_NE(probed, nullptr);
    EXPECT_EQ(readEntry(*probed, kEntries.front().name).contents, kEntries.front().contents);
}

TEST(ZipFileOpen, ReadsAnArchiveOnDisk)
{
    const qf::test::TempDir dir;
    const std::string path = dir.write("pack.zip", makeArchive(kEntries));
    ZipFilePtr zip(qf::ZipFile::createWithFile(path));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(readEntry(*zip, "encrypt.js").contents, kEntries[0].contents);

    testing::internal::CaptureStdout();
    // The temporary owner deletes a reader that is returned against expectation.
    EXPECT_EQ(ZipFilePtr(qf::ZipFile::createWithFile(dir.path() + "missing.zip")), nullptr);
    EXPECT_EQ(ZipFilePtr(qf::ZipFile::createWithFile("")), nullptr);
    EXPECT_EQ(ZipFilePtr(qf::ZipFile::createWithFile(dir.write("text.zip", "not a zip"))), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
}

TEST(ZipFileFilter, KeepsOnlyEntriesUnderThePrefix)
{
    const std::string archive = makeArchive(kEntries);
    ZipFilePtr zip = open(archive);
    ASSERT_NE(zip, nullptr);
    ASSERT_TRUE(zip->setFilter("a/"));
    EXPECT_TRUE(readEntry(*zip, "a/b.txt").found);
    EXPECT_TRUE(readEntry(*zip, "a/c.txt").found);
    EXPECT_FALSE(readEntry(*zip, "encrypt.js").found);
    // A prefix that matches nothing is still accepted; only the lookups afterwards fail.
    ASSERT_TRUE(zip->setFilter("nothing-here"));
    EXPECT_FALSE(readEntry(*zip, "a/b.txt").found);
    // Each filter replaces the one before instead of narrowing it, so the empty prefix brings
    // every entry back.
    ASSERT_TRUE(zip->setFilter(""));
    EXPECT_TRUE(readEntry(*zip, "encrypt.js").found);

    // A reader made without an archive must refuse the filter and the read, even with a prefix
    // that matches everything.
    qf::ZipFile closed;
    EXPECT_FALSE(closed.setFilter(""));
    EXPECT_FALSE(readEntry(closed, "encrypt.js").found);
}

TEST(ZipFileRead, EntryThatDoesNotMatchItsHeaderFailsAndTheArchiveStaysUsable)
{
    // With a real size of 5003, the headers below announce 5103 and 4903.
    const auto realSize = static_cast<uint32_t>(kEntries[1].contents.size());
    for (int method : {Z_DEFLATED, 0}) {
        const std::string fresh = makeArchive(kEntries, method);
        const struct {
            const char* name;
            std::string bytes;
        } cases[] = {
            {"announces more than it holds", withAnnouncedSize(fresh, "a/b.txt", realSize + 100)},
            {"announces less than it holds", withAnnouncedSize(fresh, "a/b.txt", realSize - 100)},
            {"damaged data", withDamagedData(fresh, "a/b.txt")},
        };
        for (const auto& c : cases) {
            ZipFilePtr zip = open(c.bytes);
            // Opening succeeds in all three cases, because the mismatch shows only when the
            // entry's data is read.
            ASSERT_NE(zip, nullptr) << c.name;
            const Read bad = readEntry(*zip, "a/b.txt");
            EXPECT_FALSE(bad.found) << c.name << " method " << method;
            EXPECT_EQ(bad.size, 0) << c.name;
            EXPECT_NE(bad.logged.find("ZipFile: entry a/b.txt"), std::string::npos) << c.name;
            // Read through the same reader after the failure, so a failed entry must not leave it
            // stuck or misplaced.
            EXPECT_EQ(readEntry(*zip, "encrypt.js").contents, kEntries[0].contents) << c.name;
        }
    }
}

TEST(ZipFileRead, EntryBeyondTheInflationLimitFails)
{
    const std::string archive = makeArchive({{"big", std::string(2000, 'z')}, {"small", "ok"}});
    ZipFilePtr zip = open(archive);
    ASSERT_NE(zip, nullptr);
    // Set after opening, so the limit has to be looked up when an entry is read: 2000 bytes exceed
    // it and 2 do not.
    const InflationLimit limit(1000);
    const Read big = readEntry(*zip, "big");
    EXPECT_FALSE(big.found);
    EXPECT_NE(big.logged.find("inflation limit"), std::string::npos);
    EXPECT_EQ(readEntry(*zip, "small").contents, "ok");
}

// An entry is read as its bytes arrive: a header announcing 256 MiB for 1 KiB of contents costs no
// more than the contents, so with little address space to spare it fails for its contents.
TEST(ZipFileReadDeathTest, AnnouncedSizeIsNotAllocatedUpFront)
{
    if (!qf::test::kAddressSpaceCapWorks) {
        GTEST_SKIP() << "the sanitizer reserves the address space";
    }
    // The header claims 268435456 bytes while the child below may grow by only 67108864. Reserving
    // the announced size would fail for lack of memory, not with the message about short contents.
    const std::string archive = withAnnouncedSize(makeArchive({{"big", std::string(1024, 'z')}}), "big", 256u << 20);
    // The block runs in a child process, so neither the memory cap nor the exit touches the other
    // tests. Code 0 needs both the cap in force and the expected message; a crash or any other
    // failure gives a different result.
    EXPECT_EXIT(
        {
            const bool capped = qf::test::capAddressSpaceGrowth(64u << 20);
            ZipFilePtr zip = open(archive);
            const Read big = zip ? readEntry(*zip, "big") : Read();
            const bool failedForItsContents =
                !big.found && big.logged.find("shorter than its header says") != std::string::npos;
            std::exit(capped && failedForItsContents ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
