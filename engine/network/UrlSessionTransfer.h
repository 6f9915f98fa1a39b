#pragma once

#include "network/UrlSession.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qf {
namespace network {

// One transfer of the URL session, with its libcurl handle and, for a file transfer, the file it
// writes. Lives on the session's thread only; its notifications go to the main queue.
class UrlSessionTransfer {
public:
    explicit UrlSessionTransfer(UrlSession::TaskRequest request);
    // Closes the file (leaving it as finish or cancel left it) and frees the handle.
    ~UrlSessionTransfer();
    UrlSessionTransfer(const UrlSessionTransfer&) = delete;
    UrlSessionTransfer& operator=(const UrlSessionTransfer&) = delete;

    // Makes the handle and opens the file, continuing from valid resume data; false when the transfer
    // cannot start, with the result saying why.
    bool open();
    // The CURL handle, once open() succeeded.
    void* handle() const { return _curl; }
    const UrlSession::TaskRequest& request() const { return _request; }

    // The library ended the transfer with this CURLcode: fills the result; a file that succeeded is
    // renamed to the storage path, one that failed keeps its resume data when it can be resumed.
    void finish(int code);
    // Stopped before its end: the file keeps its resume data when it can be resumed.
    void cancel();
    UrlSessionResult& result() { return _result; }

private:
    struct Progress;

    bool isFileTransfer() const { return !_request.storagePath.empty(); }
    // False (with the result set) once nothing has moved for the timeout.
    bool checkIdle(int64_t bytesMoved);
    bool openFile();
    void configureHandle();
    size_t receiveHeader(const char* line, size_t length);
    size_t receiveBody(const char* bytes, size_t length);
    // Called before the final response's first body bytes (or at its end when it has none): decides
    // whether the body continues the kept bytes, replaces them, or is refused.
    bool beginBody();
    bool writeToFile(const char* bytes, size_t length);
    void reportProgress(int64_t newBytes);
    // Fails the file task when its file would hold more than the limit; false then.
    bool fitsFileLimit(int64_t fileBytes);
    void fail(int errorCode, int errorCodeInternal, const std::string& errorText);
    void failWithSystemError(int error);
    void moveFileIntoPlace();
    void keepOrDropPartialFile();

    UrlSession::TaskRequest _request;
    void* _curl = nullptr;
    void* _headerList = nullptr;
    char _errorBuffer[256] = {}; // CURL_ERROR_SIZE
    std::chrono::seconds _idleLimit{0};
    std::chrono::steady_clock::time_point _lastActivity;
    int64_t _bytesMoved = 0;
    UrlSessionResult _result;
    std::shared_ptr<Progress> _progress;

    // The file being written and what it holds.
    std::string _partPath;
    int _fd = -1;
    bool _canResume = false;   // the part file may be kept as resume data
    int64_t _offset = 0;       // body bytes kept from an earlier transfer
    int64_t _written = 0;      // body bytes written by this one
    std::string _validator;    // of the bytes in the file
    int _writeError = 0;

    // The response being received.
    bool _bodyBegun = false;
    bool _refused = false; // the body was refused: the result is already set
    size_t _bodyLimit = 0;
    uint64_t _fileLimit = 0;
    std::string _etag;
    std::string _lastModified;
    int64_t _contentRangeStart = -1;
    int64_t _expected = -1;
};

} // namespace network
} // namespace qf
