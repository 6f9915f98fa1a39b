#include "DownloadTestSupport.h"
#include "network/DownloadResumeData.h"
#include "network/Downloader.h"
#include "network/NetworkSettings.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>

namespace qf::test {
namespace {

using network::Downloader;
using network::DownloaderHints;
using network::DownloadResumeData;

constexpr size_t kBigSize = 1024 * 1024;

// A port of 127.0.0.1 that nothing listens on.
int closedPort()
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketFd);
    return ntohs(address.sin_port);
}

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server.port(), 0);
        server.put("big.bin", patternedBytes(kBigSize));
        server.put("small.txt", "small file");
    }

    std::unique_ptr<Downloader> makeDownloader(const DownloaderHints& hints = {6, 45, ".tmp"})
    {
        auto downloader = std::make_unique<Downloader>(hints);
        record.attach(*downloader);
        return downloader;
    }

    // The resume data kept at path (false when there is none that is valid for url).
    static bool readResumeData(const std::string& path, const std::string& url, DownloadResumeData::Contents* contents)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        const bool valid = fd >= 0 && DownloadResumeData::read(fd, url, contents);
        if (fd >= 0) {
            close(fd);
        }
        return valid;
    }

    size_t requestsWithRange(const std::string& range) const
    {
        size_t count = 0;
        for (const std::string& line : server.requestLog()) {
            count += line.find(" " + range + " ") != std::string::npos;
        }
        return count;
    }

    DownloadServer server;
    TempDir storage;
    DownloadRecord record;
};

TEST_F(DownloaderTest, ADataTaskDeliversTheWholeBodyWithItsProgress)
{
    auto downloader = makeDownloader();
    const auto task = downloader->createDownloadDataTask(server.url("files", "big.bin"), "data");
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->storagePath.empty());
    EXPECT_EQ(record.ended(), 0u) << "nothing is reported inside the create call";
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.dataSuccesses.size(), 1u);
    EXPECT_EQ(record.dataSuccesses[0].first, "data");
    EXPECT_EQ(record.dataSuccesses[0].second, patternedBytes(kBigSize));
    EXPECT_TRUE(record.fileSuccesses.empty());
    ASSERT_FALSE(record.progress.empty());
    const auto& last = record.progress.back();
    EXPECT_EQ(last.totalBytesReceived, static_cast<int64_t>(kBigSize));
    EXPECT_EQ(last.bytesReceived, last.totalBytesReceived) << "a data task hands nothing over before its end";
    EXPECT_EQ(last.totalBytesExpected, static_cast<int64_t>(kBigSize));
}

TEST_F(DownloaderTest, ADataTaskBeyondTheBodyLimitFailsButAFileTaskHasNone)
{
    network::NetworkSettings settings;
    settings.maxResponseBodyBytes = 1000;
    ScopedNetworkSettings scoped(settings);
    auto downloader = makeDownloader();
    downloader->createDownloadDataTask(server.url("files", "big.bin"));
    downloader->createDownloadFileTask(server.url("files", "big.bin"), storage.path() + "big.bin");
    ASSERT_TRUE(waitForEnds(record, 2));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorCode, -3);
    EXPECT_EQ(record.errors[0].errorStr, "The response body exceeds the size limit");
    EXPECT_EQ(record.fileSuccesses.size(), 1u);
}

// A file beyond the size limit is refused, whether its size is announced or shows as it arrives, and
// nothing of it stays on disk; a file of exactly the limit arrives.
TEST_F(DownloaderTest, AFileTaskBeyondTheFileLimitFailsAndLeavesNothing)
{
    struct Case {
        const char* route;
        uint64_t limit;
        bool succeeds;
    };
    const Case cases[] = {
        {"files", kBigSize - 1, false},   // announced
        {"unsized", kBigSize - 1, false}, // found while arriving
        {"unsized", 1000, false},
        {"files", kBigSize, true},
        {"unsized", kBigSize, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.route) + " under " + std::to_string(item.limit));
        network::NetworkSettings settings;
        settings.maxDownloadFileBytes = item.limit;
        ScopedNetworkSettings scoped(settings);
        record = DownloadRecord();
        auto downloader = makeDownloader();
        const std::string path = storage.path() + "big-" + std::to_string(item.limit) + item.route + ".bin";
        testing::internal::CaptureStdout();
        downloader->createDownloadFileTask(server.url(item.route, "big.bin"), path);
        const bool ended = waitForEnds(record, 1);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        if (item.succeeds) {
            EXPECT_EQ(record.fileSuccesses.size(), 1u);
            EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
        } else {
            ASSERT_EQ(record.errors.size(), 1u);
            EXPECT_EQ(record.errors[0].errorCode, -3);
            EXPECT_EQ(record.errors[0].errorCodeInternal, CURLE_FILESIZE_EXCEEDED);
            EXPECT_EQ(record.errors[0].errorStr, "The file exceeds the download size limit");
            EXPECT_NE(log.find("is larger than " + std::to_string(item.limit) + " bytes; the download is refused"),
                      std::string::npos)
                << log;
            EXPECT_FALSE(fileExists(path));
        }
        EXPECT_FALSE(fileExists(path + ".tmp"));
    }
    EXPECT_EQ(network::NetworkSettings().maxDownloadFileBytes, 2ull << 30) << "the default bound";
}

TEST_F(DownloaderTest, ADataTaskOfAnErrorPageSucceedsWithThePage)
{
    auto downloader = makeDownloader();
    downloader->createDownloadDataTask(server.url("files", "missing"));
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.dataSuccesses.size(), 1u);
    EXPECT_EQ(record.dataSuccesses[0].second, "not here");
}

TEST_F(DownloaderTest, AFileTaskWritesItsFileAndKeepsNoResumeData)
{
    auto downloader = makeDownloader();
    const std::string path = storage.path() + "big.bin";
    downloader->createDownloadFileTask(server.url("files", "big.bin"), path, "file");
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.fileSuccesses, std::vector<std::string>{"file"});
    EXPECT_TRUE(record.dataSuccesses.empty());
    EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
    EXPECT_FALSE(fileExists(path + ".tmp"));
    int64_t written = 0;
    for (const auto& report : record.progress) {
        written += report.bytesReceived;
        EXPECT_EQ(report.totalBytesReceived, written);
        EXPECT_EQ(report.totalBytesExpected, static_cast<int64_t>(kBigSize));
    }
    EXPECT_EQ(written, static_cast<int64_t>(kBigSize));
}

TEST_F(DownloaderTest, ANewFileReplacesTheOldOneOnlyWhenItHasArrived)
{
    const std::string path = storage.write("small.txt", "old contents");
    auto downloader = makeDownloader();
    downloader->createDownloadFileTask(server.url("files", "missing"), path);
    downloader->createDownloadFileTask(server.url("cutonce", "10/big.bin"), path);
    ASSERT_TRUE(waitForEnds(record, 2));
    EXPECT_EQ(record.errors.size(), 2u);
    EXPECT_EQ(readFile(path), "old contents");
}

TEST_F(DownloaderTest, TasksWithoutURLOrStoragePathAreRejectedAtOnce)
{
    struct Case {
        bool isFileTask;
        std::string url;
        std::string storagePath;
        const char* message;
    };
    const Case cases[] = {
        {false, "", "", "URL or is empty."},
        {true, "", "/tmp/x", "URL or storage path is empty."},
        {true, "http://127.0.0.1/x", "", "URL or storage path is empty."},
    };
    auto downloader = makeDownloader();
    for (const Case& test : cases) {
        record = DownloadRecord();
        record.attach(*downloader);
        const auto task = test.isFileTask ? downloader->createDownloadFileTask(test.url, test.storagePath, "id")
                                          : downloader->createDownloadDataTask(test.url, "id");
        EXPECT_FALSE(task) << test.message;
        ASSERT_EQ(record.errors.size(), 1u) << "reported inside the call: " << test.message;
        EXPECT_EQ(record.errors[0].identifier, "id");
        EXPECT_EQ(record.errors[0].errorCode, -1);
        EXPECT_EQ(record.errors[0].errorCodeInternal, 0);
        EXPECT_EQ(record.errors[0].errorStr, test.message);
    }
    downloader->setOnTaskError(nullptr);
    EXPECT_FALSE(downloader->createDownloadDataTask(""));
}

TEST_F(DownloaderTest, FailedFileTasksReportWhatWentWrong)
{
    struct Case {
        std::string url;
        std::string storagePath;
        int errorCode;
        int errorCodeInternal;
        std::string message;
    };
    const std::string missingUrl = server.url("files", "missing");
    const Case cases[] = {
        {missingUrl, storage.path() + "a", -3, 0,
         "Downloader: Failed to download " + missingUrl + " with status code (404)"},
        {server.url("files", "small.txt"), storage.path() + "no/such/folder/a", -2, ENOENT, ""},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", storage.path() + "b", -3, CURLE_COULDNT_CONNECT, ""},
    };
    auto downloader = makeDownloader();
    for (const Case& test : cases) {
        record = DownloadRecord();
        record.attach(*downloader);
        downloader->createDownloadFileTask(test.url, test.storagePath);
        ASSERT_TRUE(waitForEnds(record, 1)) << test.url;
        ASSERT_EQ(record.errors.size(), 1u) << test.url;
        EXPECT_EQ(record.errors[0].errorCode, test.errorCode) << test.url;
        EXPECT_EQ(record.errors[0].errorCodeInternal, test.errorCodeInternal) << test.url;
        if (!test.message.empty()) {
            EXPECT_EQ(record.errors[0].errorStr, test.message);
        } else {
            EXPECT_FALSE(record.errors[0].errorStr.empty());
        }
        EXPECT_FALSE(fileExists(test.storagePath));
        EXPECT_FALSE(fileExists(test.storagePath + ".tmp"));
    }
}

TEST_F(DownloaderTest, CredentialsInTheURLStayOutOfTheMessage)
{
    auto downloader = makeDownloader();
    const std::string url = "http://player:secret@127.0.0.1:" + std::to_string(server.port()) + "/files/missing";
    downloader->createDownloadFileTask(url, storage.path() + "a");
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorStr, "Downloader: Failed to download http://***@127.0.0.1:" +
                                             std::to_string(server.port()) + "/files/missing with status code (404)");
}

TEST_F(DownloaderTest, ACutConnectionKeepsWhatArrivedAndTheNextTaskContinuesFromIt)
{
    auto downloader = makeDownloader();
    const std::string url = server.url("cutonce", "300000/big.bin");
    const std::string path = storage.path() + "big.bin";
    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorCode, -3);
    EXPECT_EQ(record.errors[0].errorCodeInternal, CURLE_PARTIAL_FILE);
    EXPECT_FALSE(fileExists(path));
    DownloadResumeData::Contents kept;
    ASSERT_TRUE(readResumeData(path + ".tmp", url, &kept));
    EXPECT_EQ(kept.bodyBytes, 300000);

    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(waitForEnds(record, 2));
    ASSERT_EQ(record.fileSuccesses.size(), 1u);
    EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
    EXPECT_FALSE(fileExists(path + ".tmp"));
    EXPECT_EQ(requestsWithRange("bytes=300000-"), 1u);
    EXPECT_EQ(record.progress.back().totalBytesReceived, static_cast<int64_t>(kBigSize));
    EXPECT_EQ(record.progress.back().totalBytesExpected, static_cast<int64_t>(kBigSize));
}

// A file name of length bytes (255 is the longest a folder holds) ending in end: letters, then "é"s
// where a shortened temporary name would cut.
std::string longName(size_t length, const std::string& end = ".bin", size_t accents = 0)
{
    std::string accented;
    for (size_t index = 0; index < accents; ++index) {
        accented += "\xc3\xa9";
    }
    return std::string(length - accented.size() - end.size(), 'n') + accented + end;
}

// The names of what a folder holds, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DownloaderTest, NamesAsLongAsAFolderHoldsDownloadAndResumeUnderTemporaryNamesThatFit)
{
    struct LongName {
        const char* suffix; // of the temporary file; "" keeps no resume data
        std::string name;
    };
    const LongName cases[] = {
        {".tmp", longName(252)},
        {".tmp", longName(255)},
        {".tmp", longName(255, ".bin", 12)},
        {"", longName(255)},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const LongName& shape = cases[index];
        SCOPED_TRACE(std::to_string(shape.name.size()) + " bytes, suffix \"" + shape.suffix + "\"");
        TempDir folder;
        record = DownloadRecord();
        auto downloader = makeDownloader({6, 45, shape.suffix});
        server.put("big" + std::to_string(index) + ".bin", patternedBytes(kBigSize));
        const std::string url = server.url("cutonce", "300000/big" + std::to_string(index) + ".bin");
        const std::string path = folder.path() + shape.name;
        downloader->createDownloadFileTask(url, path);
        ASSERT_TRUE(waitForEnds(record, 1));
        EXPECT_EQ(record.errors.at(0).errorCodeInternal, CURLE_PARTIAL_FILE) << record.errors.at(0).errorStr;

        const size_t resumedBefore = requestsWithRange("bytes=300000-");
        downloader->createDownloadFileTask(url, path);
        ASSERT_TRUE(waitForEnds(record, 2));
        ASSERT_EQ(record.fileSuccesses.size(), 1u) << record.errors.back().errorStr;
        EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{shape.name}) << "no temporary file stays";
        EXPECT_EQ(requestsWithRange("bytes=300000-") - resumedBefore, *shape.suffix ? 1u : 0u)
            << "what arrived is kept, under a name that fits, when the downloader keeps resume data";
    }

    // Two names alike up to where their temporary names are cut download at once, each to its own file.
    record = DownloadRecord();
    auto downloader = makeDownloader();
    const std::string first = storage.path() + longName(255, "first.bin");
    const std::string second = storage.path() + longName(255, "second.bin");
    downloader->createDownloadFileTask(server.url("files", "big.bin"), first);
    downloader->createDownloadFileTask(server.url("files", "small.txt"), second);
    ASSERT_TRUE(waitForEnds(record, 2));
    EXPECT_EQ(readFile(first), patternedBytes(kBigSize));
    EXPECT_EQ(readFile(second), "small file");
}

TEST_F(DownloaderTest, DestroyingTheDownloaderKeepsResumeDataAndStopsItsCallbacks)
{
    const std::string url = server.url("stallonce", "200000/big.bin");
    const std::string path = storage.path() + "big.bin";
    auto downloader = makeDownloader();
    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(pumpUntil([&] { return !record.progress.empty() && record.progress.back().totalBytesReceived == 200000; }));
    downloader.reset();
    DownloadResumeData::Contents kept;
    ASSERT_TRUE(pumpUntil([&] { return readResumeData(path + ".tmp", url, &kept); }));
    EXPECT_EQ(kept.bodyBytes, 200000);
    pumpFor(0.2);
    EXPECT_EQ(record.ended(), 0u);

    record = DownloadRecord();
    downloader = makeDownloader();
    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(waitForEnds(record, 1));
    ASSERT_EQ(record.fileSuccesses.size(), 1u);
    EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
    EXPECT_EQ(requestsWithRange("bytes=200000-"), 1u);
}

TEST_F(DownloaderTest, ResumeDataThatIsNotValidStartsTheDownloadAfresh)
{
    const std::string url = server.url("files", "big.bin");
    const std::string path = storage.path() + "big.bin";
    const auto validResumeData = [&](const std::string& forUrl) {
        const std::string file = storage.write("kept.tmp", patternedBytes(1000));
        const int fd = open(file.c_str(), O_RDWR);
        DownloadResumeData::append(fd, 1000, forUrl, "\"etag\"");
        close(fd);
        return readFile(file);
    };
    std::string flipped = validResumeData(url);
    flipped[flipped.size() - 40] ^= 1;
    const std::string cases[] = {
        patternedBytes(5000, 7),
        validResumeData(url).substr(0, 1020),
        flipped,
        validResumeData(url + "?other"),
    };
    auto downloader = makeDownloader();
    size_t ends = 0;
    for (const std::string& resumeData : cases) {
        storage.write("big.bin.tmp", resumeData);
        downloader->createDownloadFileTask(url, path);
        ASSERT_TRUE(waitForEnds(record, ++ends));
        EXPECT_EQ(record.fileSuccesses.size(), ends);
        EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
    }
    EXPECT_EQ(requestsWithRange("-"), std::size(cases)) << "no request asked for a range";
}

TEST_F(DownloaderTest, AChangedFileComesWholeInsteadOfContinuingOldBytes)
{
    const std::string url = server.url("cutonce", "300000/big.bin");
    const std::string path = storage.path() + "big.bin";
    auto downloader = makeDownloader();
    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(waitForEnds(record, 1));
    server.put("big.bin", patternedBytes(kBigSize + 10, 2));
    downloader->createDownloadFileTask(url, path);
    ASSERT_TRUE(waitForEnds(record, 2));
    ASSERT_EQ(record.fileSuccesses.size(), 1u);
    EXPECT_EQ(readFile(path), patternedBytes(kBigSize + 10, 2));
    EXPECT_EQ(requestsWithRange("bytes=300000-"), 1u) << "asked for the rest, but got the changed file whole";
}

TEST_F(DownloaderTest, NoMoreTasksRunAtOnceThanTheHintsAllow)
{
    for (const uint32_t limit : {2u, 0u}) {
        DownloadServer counted;
        counted.put("small.txt", "small file");
        record = DownloadRecord();
        auto downloader = makeDownloader({limit, 45, ".tmp"});
        for (int index = 0; index < 6; ++index) {
            downloader->createDownloadDataTask(counted.url("delay", "150/small.txt"));
        }
        ASSERT_TRUE(waitForEnds(record, 6));
        EXPECT_EQ(record.dataSuccesses.size(), 6u);
        EXPECT_EQ(counted.mostActiveRequests(), limit == 0 ? 1 : static_cast<int>(limit)) << limit;
    }
}

TEST_F(DownloaderTest, TasksToOneStoragePathRunOneAfterAnother)
{
    const std::string path = storage.path() + "big.bin";
    auto downloader = makeDownloader();
    for (int index = 0; index < 3; ++index) {
        downloader->createDownloadFileTask(server.url("delay", "100/big.bin"), path);
    }
    ASSERT_TRUE(waitForEnds(record, 3));
    EXPECT_EQ(record.fileSuccesses.size(), 3u);
    EXPECT_EQ(readFile(path), patternedBytes(kBigSize));
    EXPECT_EQ(server.mostActiveRequests(), 1);
}

TEST_F(DownloaderTest, ATransferThatReceivesNothingForTheTimeoutFails)
{
    auto downloader = makeDownloader({6, 1, ".tmp"});
    const auto start = std::chrono::steady_clock::now();
    downloader->createDownloadDataTask(server.url("stallonce", "10/big.bin"));
    ASSERT_TRUE(waitForEnds(record, 1, 10.0));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorCode, -3);
    EXPECT_EQ(record.errors[0].errorCodeInternal, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DownloaderTest, ATransferThatOnlyTricklesFailsAsTimedOut)
{
    // Ten bytes a second is never idle, but far below the lowest speed a transfer may keep.
    auto downloader = makeDownloader({6, 1, ".tmp"});
    const auto start = std::chrono::steady_clock::now();
    downloader->createDownloadFileTask(server.url("drip", "100/big.bin"), storage.path() + "big.bin");
    ASSERT_TRUE(waitForEnds(record, 1, 10.0));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorCode, -3);
    EXPECT_EQ(record.errors[0].errorCodeInternal, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DownloaderTest, AnHttpsDownloadIsNotRedirectedToPlainHttp)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.isReady());
    ScopedNetworkSettings trusting(certificates);
    TestServer secure("http_server.py", certificates.serverArguments("good"));
    ASSERT_NE(secure.port(), 0);
    auto downloader = makeDownloader();
    downloader->createDownloadDataTask(secure.url("https", "/redirect?to=" + server.url("files", "small.txt")));
    downloader->createDownloadDataTask(secure.url("https", "/redirect?to=/hello"));
    ASSERT_TRUE(waitForEnds(record, 2));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].errorCode, -3);
    EXPECT_EQ(record.errors[0].errorCodeInternal, CURLE_UNSUPPORTED_PROTOCOL);
    ASSERT_EQ(record.dataSuccesses.size(), 1u);
    EXPECT_EQ(record.dataSuccesses[0].second, "hello") << "a redirect that stays on HTTPS is followed";
}

TEST_F(DownloaderTest, ACallbackSetToEmptyIsRemoved)
{
    auto downloader = makeDownloader();
    downloader->setOnTaskProgress(nullptr);
    downloader->setOnFileTaskSuccess(nullptr);
    downloader->createDownloadFileTask(server.url("files", "big.bin"), storage.path() + "big.bin");
    downloader->createDownloadDataTask(server.url("files", "small.txt"));
    ASSERT_TRUE(waitForEnds(record, 1));
    pumpUntil([&] { return fileExists(storage.path() + "big.bin"); });
    pumpFor(0.1);
    EXPECT_TRUE(record.progress.empty());
    EXPECT_TRUE(record.fileSuccesses.empty());
    EXPECT_EQ(record.dataSuccesses.size(), 1u);
}

TEST_F(DownloaderTest, ResumeDataNamesItsURLAndRefusesEveryDamage)
{
    const std::string file = storage.write("resume", patternedBytes(300));
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(DownloadResumeData::append(fd, 300, "http://host/a", "\"v1\""));
    DownloadResumeData::Contents kept;
    ASSERT_TRUE(DownloadResumeData::read(fd, "http://host/a", &kept));
    EXPECT_EQ(kept.bodyBytes, 300);
    EXPECT_EQ(kept.validator, "\"v1\"");
    EXPECT_FALSE(DownloadResumeData::read(fd, "http://host/b", &kept));
    EXPECT_FALSE(DownloadResumeData::append(fd, 300, "http://host/a", "")) << "nothing to resume against";
    const std::string good = readFile(file);
    for (size_t index = 300; index < good.size(); ++index) {
        std::string damaged = good;
        damaged[index] ^= 0x10;
        ASSERT_EQ(pwrite(fd, damaged.data(), damaged.size(), 0), static_cast<ssize_t>(damaged.size()));
        EXPECT_FALSE(DownloadResumeData::read(fd, "http://host/a", &kept)) << "byte " << index;
    }
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(good.size() - 1)), 0);
    EXPECT_FALSE(DownloadResumeData::read(fd, "http://host/a", &kept));
    close(fd);
}

} // namespace
} // namespace qf::test
