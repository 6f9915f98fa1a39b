#pragma once

#include "NetworkTestSupport.h"
#include "network/Downloader.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace qf::test {

// download_server.py serving the files of its own scratch folder, which a test fills.
class DownloadServer {
public:
    explicit DownloadServer(const std::vector<std::string>& extraArguments = {});

    int port() const { return _server->port(); }
    const TempDir& files() const { return _files; }
    // Writes a file under the served folder.
    std::string put(const std::string& relativePath, const std::string& bytes) const { return _files.write(relativePath, bytes); }
    // scheme://127.0.0.1:port/
    std::string base(const std::string& scheme = "http") const { return _server->url(scheme, "/"); }
    // scheme://127.0.0.1:port/route/relativePath, e.g. url("files", "a.bin").
    std::string url(const std::string& route, const std::string& relativePath, const std::string& scheme = "http") const;
    // The requests the server saw so far: "PATH RANGE IF-RANGE" each.
    std::vector<std::string> requestLog() const;
    // The most requests it served at the same time.
    int mostActiveRequests() const;

private:
    TempDir _files;
    std::unique_ptr<TestServer> _server;
};

// Everything the callbacks of a downloader reported, in order.
struct DownloadRecord {
    struct Progress {
        std::string identifier;
        int64_t bytesReceived;
        int64_t totalBytesReceived;
        int64_t totalBytesExpected;
    };
    struct Error {
        std::string identifier;
        int errorCode;
        int errorCodeInternal;
        std::string errorStr;
    };

    std::vector<Progress> progress;
    std::vector<Error> errors;
    std::vector<std::string> fileSuccesses; // identifiers
    std::vector<std::pair<std::string, std::string>> dataSuccesses; // identifier, body

    size_t ended() const { return errors.size() + fileSuccesses.size() + dataSuccesses.size(); }
    // Sets the four callbacks of downloader to record here.
    void attach(network::Downloader& downloader);
};

// Runs frames until count tasks ended; false when that does not happen in time.
bool waitForEnds(const DownloadRecord& record, size_t count, double timeoutSeconds = 15.0);

// Bytes that differ from position to position, for files whose parts must land in order.
std::string patternedBytes(size_t size, unsigned seed = 1);
std::string readFile(const std::string& path);
// The MD5 digest of bytes in lower-case hexadecimal.
std::string md5Hex(const std::string& bytes);
bool fileExists(const std::string& path);

// Writes a zip archive with make_zip.py (entries as that script takes them); false when it failed.
bool makeZip(const std::string& path, const std::vector<std::string>& entries, bool corrupt = false);

} // namespace qf::test
