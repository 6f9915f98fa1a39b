/*
 * Runs one HTTP transfer on a libcurl easy handle, gathering the body in memory or, when the
 * request names a storage path, in a part file beside the destination. open() comes first; then
 * curl calls back with header lines, body bytes and idle checks. The first body bytes settle
 * whether the file is continued, replaced or refused, and each accepted chunk updates progress for
 * the main queue. finish() or cancel() ends it by renaming the part file, keeping it with resume
 * data or deleting it. Callbacks record failures in _result or _writeError, and finish() turns
 * these into the outcome.
 */
#include "network/UrlSessionTransfer.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "network/DownloadResumeData.h"
#include "network/FileDescriptorIO.h"
#include "network/HttpHeaderLine.h"
#include "network/NetworkSettings.h"
#include "network/TransferTrust.h"
#include "network/Uri.h"
#include "platform/ios/MainQueue.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <utility>

namespace qf {
namespace network {

namespace {

constexpr long kMaxRedirects = 10;
constexpr uint32_t kDefaultTimeoutSeconds = 60;
// A server that trickles bytes keeps a transfer from ever being idle: below this average over the
// timeout, it fails as a timeout does.
constexpr long kLowSpeedBytesPerSecond = 100;

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix differs at its terminating NUL, so no length check is needed:
    // "W" does not match "W/".
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The file a download writes before it is complete: the destination's name with the suffix, or,
// where that would pass the longest name a folder holds (a name of 252 to 255 bytes and ".tmp"),
// the name cut at a character's start, "~" and a digest of the whole name, with the suffix. The same
// destination always gives the same name, so that a download resumes.
std::string partPathOf(const std::string& storagePath, const std::string& suffix)
{
    const size_t nameStart = storagePath.rfind('/') + 1; // 0 without a folder
    const size_t nameLength = storagePath.size() - nameStart;
    if (nameLength + suffix.size() <= NAME_MAX) {
        return storagePath + suffix;
    }
    uint64_t digest = 14695981039346656037ull; // FNV-1a
    for (size_t index = nameStart; index < storagePath.size(); ++index) {
        digest = (digest ^ static_cast<unsigned char>(storagePath[index])) * 1099511628211ull;
    }
    const std::string tail = StringUtils::format("~%016llx", static_cast<unsigned long long>(digest)) + suffix;
    // With a four-byte suffix the tail is 1 + 16 + 4 = 21 bytes, so 234 bytes of the name stay. A
    // suffix that leaves no room gives 0 instead of wrapping below zero.
    size_t kept = tail.size() < NAME_MAX ? NAME_MAX - tail.size() : 0;
    // The byte tested is the first one cut off. If it continues a character, the cut moves back to
    // where that character starts, so the shortened name stays valid UTF-8.
    while (kept > 0 && (static_cast<unsigned char>(storagePath[nameStart + kept]) & 0xC0) == 0x80) {
        --kept; // not inside a UTF-8 sequence
    }
    return storagePath.substr(0, nameStart + kept) + tail;
}

// The first byte position of a "bytes first-last/total" range; -1 when there is none.
int64_t rangeStart(const std::string& value)
{
    if (!startsWithIgnoringCase(value, "bytes ")) {
        return -1;
    }
    const char* digits = value.c_str() + 6;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    const long long first = std::strtoll(digits, &end, 10);
    return end != digits && *end == '-' && errno == 0 && first >= 0 ? first : -1;
}

} // namespace

// Progress not yet delivered to the main thread; at most one delivery is queued at a time, so a
// fast transfer costs the main thread one call per pass of its loop rather than one per chunk.
struct UrlSessionTransfer::Progress {
    // Guards all the fields below, which the transfer adds to and the queued delivery reads on the
    // main thread.
    std::mutex mutex;
    // Bytes since the last delivery, which sets this back to 0; total is the running sum and is
    // not reset.
    int64_t unreported = 0;
    int64_t total = 0;
    // -1 while the full length is unknown.
    int64_t expected = -1;
    bool queued = false;
};

// The progress is held by shared pointer because a queued delivery may run after the transfer is
// destroyed.
UrlSessionTransfer::UrlSessionTransfer(UrlSession::TaskRequest request)
    : _request(std::move(request))
    , _progress(std::make_shared<Progress>())
{
}

UrlSessionTransfer::~UrlSessionTransfer()
{
    // The methods that settle the part file set _fd to -1 when they take the descriptor, so it is
    // not closed twice.
    if (_fd >= 0) {
        close(_fd);
    }
    curl_slist_free_all(static_cast<curl_slist*>(_headerList));
    if (_curl) {
        curl_easy_cleanup(static_cast<CURL*>(_curl));
    }
}

// A nonzero errorCode marks failure. Here -2 comes with an errno value as the internal code, and
// -3 with a CURLcode or 0.
void UrlSessionTransfer::fail(int errorCode, int errorCodeInternal, const std::string& errorText)
{
    if (_result.errorCode != 0) {
        return; // the first failure is the one reported
    }
    _result.errorCode = errorCode;
    _result.errorCodeInternal = errorCodeInternal;
    _result.errorText = errorText;
}

void UrlSessionTransfer::failWithSystemError(int error)
{
    fail(-2, error, std::strerror(error));
}

bool UrlSessionTransfer::open()
{
    _curl = curl_easy_init();
    if (!_curl) {
        fail(-3, CURLE_OUT_OF_MEMORY, "The transfer could not be created");
        return false;
    }
    // The file is opened before the handle is configured, because the range request is built from
    // the _offset and _validator found in it.
    if (isFileTransfer() && !openFile()) {
        return false;
    }
    configureHandle();
    return true;
}

bool UrlSessionTransfer::openFile()
{
    // Without a suffix the download gets a unique file that is dropped on failure. With one it
    // reopens a fixed name, without O_TRUNC, so that bytes from an earlier run survive to be
    // checked.
    if (_request.resumeSuffix.empty()) {
        std::string pattern = partPathOf(_request.storagePath, ".XXXXXX");
        _fd = mkostemp(pattern.data(), O_CLOEXEC);
        // Copied only after the call, which replaces the X characters in pattern with the name
        // really used.
        _partPath = pattern;
    } else {
        _partPath = partPathOf(_request.storagePath, _request.resumeSuffix);
        _fd = ::open(_partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        _canResume = true;
    }
    if (_fd < 0) {
        failWithSystemError(errno);
        return false;
    }
    if (!_canResume) {
        return true;
    }
    DownloadResumeData::Contents kept;
    // Both steps must succeed before _offset is set; otherwise the file counts as having no resume
    // data and is emptied below.
    if (DownloadResumeData::read(_fd, _request.url, &kept) && DownloadResumeData::dropTrailer(_fd, kept.bodyBytes)) {
        _offset = kept.bodyBytes;
        _validator = kept.validator;
        return true;
    }
    struct stat status;
    // A file just created is empty, which is the normal first download and not worth a log line.
    if (fstat(_fd, &status) == 0 && status.st_size > 0) {
        log("Downloader: %s holds no valid resume data for this download; it starts afresh", _partPath.c_str());
    }
    // Writing restarts at position 0, so old bytes beyond the end of a shorter new body would
    // otherwise remain in the file.
    if (ftruncate(_fd, 0) != 0) {
        failWithSystemError(errno);
        return false;
    }
    return true;
}

void UrlSessionTransfer::configureHandle()
{
    CURL* curl = static_cast<CURL*>(_curl);
    const NetworkSettings settings = NetworkSettings::get();
    _bodyLimit = settings.maxResponseBodyBytes;
    _fileLimit = settings.maxDownloadFileBytes;
    // One timeout serves for connecting, for low speed and for idleness. There is no limit on the
    // total time, so a large file may take as long as it keeps moving.
    const uint32_t timeout = _request.timeoutSeconds ? _request.timeoutSeconds : kDefaultTimeoutSeconds;
    const bool secure = startsWithIgnoringCase(_request.url, "https:");

    curl_easy_setopt(curl, CURLOPT_URL, _request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PRIVATE, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorBuffer);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure download must not be led to plain HTTP by a redirect.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout));
    _idleLimit = std::chrono::seconds(timeout);
    // The idle time counts from here until the first byte moves.
    _lastActivity = std::chrono::steady_clock::now();
    // libcurl calls the progress function only when this option is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // A nonzero return makes curl abort. checkIdle has recorded the timeout by then, so the abort
    // code that finish() receives does not replace it. The plus sign turns the lambda into the
    // plain function pointer a variadic call needs.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                     +[](void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) -> int {
                         return static_cast<UrlSessionTransfer*>(self)->checkIdle(received + sent) ? 0 : 1;
                     });
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    applyTransferTrust(curl, settings);

    if (_offset > 0) {
        // With 1000 bytes kept this asks for "1000-", everything from byte 1000 on. curl copies
        // string options, so the local may go out of scope.
        const std::string range = std::to_string(_offset) + "-";
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        // Only the same version of the resource may continue the kept bytes; another comes whole.
        const std::string ifRange = "If-Range: " + _validator;
        // Unlike strings, a header list is not copied by curl, so the member keeps it until the
        // destructor.
        _headerList = curl_slist_append(nullptr, ifRange.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(_headerList));
    }

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* line, size_t size, size_t count, void* self) -> size_t {
        return static_cast<UrlSessionTransfer*>(self)->receiveHeader(line, size * count);
    });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* bytes, size_t size, size_t count, void* self) -> size_t {
        return static_cast<UrlSessionTransfer*>(self)->receiveBody(bytes, size * count);
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
}

bool UrlSessionTransfer::checkIdle(int64_t bytesMoved)
{
    const auto now = std::chrono::steady_clock::now();
    // Any difference counts as activity, a smaller count included.
    if (bytesMoved != _bytesMoved) {
        _bytesMoved = bytesMoved;
        _lastActivity = now;
        return true;
    }
    if (now - _lastActivity < _idleLimit) {
        return true;
    }
    fail(-3, CURLE_OPERATION_TIMEDOUT,
         "No data arrived for " + std::to_string(_idleLimit.count()) + " seconds; the transfer timed out");
    return false;
}

size_t UrlSessionTransfer::receiveHeader(const char* line, size_t length)
{
    // Every path returns the full length, even for lines that are not used: any other count would
    // make curl end the transfer.
    if (HttpHeaderLine::isStatusLine(line, length)) {
        // A new response (after a redirect or an interim one) brings its own fields.
        _etag.clear();
        _lastModified.clear();
        _contentRangeStart = -1;
        return length;
    }
    std::string name;
    std::string value;
    if (!HttpHeaderLine::splitField(line, length, &name, &value)) {
        return length;
    }
    if (strcasecmp(name.c_str(), "ETag") == 0) {
        // A weak tag cannot guard a byte range.
        _etag = startsWithIgnoringCase(value, "W/") ? std::string() : value;
    } else if (strcasecmp(name.c_str(), "Last-Modified") == 0) {
        _lastModified = value;
    } else if (strcasecmp(name.c_str(), "Content-Range") == 0) {
        _contentRangeStart = rangeStart(value);
    }
    return length;
}

bool UrlSessionTransfer::beginBody()
{
    // Set before anything is decided, so the decision is made once, whether receiveBody or finish
    // asks for it.
    _bodyBegun = true;
    CURL* curl = static_cast<CURL*>(_curl);
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A response held in memory is accepted whatever its status; only a file download treats 400
    // and above as a failure, so that an error page is not stored as the file.
    if (!isFileTransfer()) {
        _expected = length;
        return true;
    }
    if (status >= 400) {
        fail(-3, 0,
             StringUtils::format("Downloader: Failed to download %s with status code (%d)",
                                 Uri::withoutCredentials(_request.url).c_str(), static_cast<int>(status)));
        // Kept bytes the server cannot continue are of no further use.
        _canResume = _canResume && status != 416;
        _refused = true;
        return false;
    }
    if (_offset > 0 && status == 206) {
        // With 1000 bytes kept the part must start at 1000. A missing or unreadable Content-Range
        // leaves -1 and is refused too, since appending it could corrupt the file.
        if (_contentRangeStart != _offset) {
            fail(-3, 0, "The server sent another part of the file than the one asked for");
            _canResume = false;
            _refused = true;
            return false;
        }
        // The length covers only the part being sent: 1000 kept bytes and a length of 4000 make a
        // file of 5000. An unknown length stays -1.
        _expected = length >= 0 ? _offset + length : -1;
        if (!fitsFileLimit(_expected)) {
            return false;
        }
        // The task captures values and not this, as the transfer may be gone when it runs. The
        // delegate is looked up on the main thread, and a null one is skipped.
        MainQueue::post([link = _request.delegate, taskId = _request.taskId, offset = _offset] {
            if (UrlSessionDelegate* delegate = *link) {
                delegate->sessionTaskDidResume(taskId, offset);
            }
        });
        return true;
    }
    // The whole resource comes: it replaces whatever was kept.
    if (_offset > 0 && ftruncate(_fd, 0) != 0) {
        // Left for finish(), which reports it ahead of the general code curl gives for a stopped
        // transfer.
        _writeError = errno;
        return false;
    }
    _offset = 0;
    // A strong ETag is preferred to the date. With neither, _validator is empty and the file
    // cannot be kept for resuming.
    _validator = !_etag.empty() ? _etag : _lastModified;
    _expected = length;
    return fitsFileLimit(_expected);
}

bool UrlSessionTransfer::fitsFileLimit(int64_t fileBytes)
{
    // An unknown length passes here, and receiveBody checks the real size with each chunk. The
    // sign is tested first because -1 cast to unsigned would exceed any smaller limit.
    if (fileBytes < 0 || static_cast<uint64_t>(fileBytes) <= _fileLimit) {
        return true;
    }
    log("Downloader: %s is larger than %llu bytes; the download is refused",
        Uri::withoutCredentials(_request.url).c_str(), static_cast<unsigned long long>(_fileLimit));
    fail(-3, CURLE_FILESIZE_EXCEEDED, "The file exceeds the download size limit");
    // Nothing of a refused file is kept for later.
    _canResume = false;
    _refused = true;
    return false;
}

bool UrlSessionTransfer::writeToFile(const char* bytes, size_t length)
{
    errno = 0;
    // The position is given explicitly, so it does not depend on where reading the resume data
    // left the descriptor.
    if (!writeFully(_fd, bytes, length, static_cast<off_t>(_offset + _written))) {
        _writeError = errno != 0 ? errno : EIO; // a write of nothing sets no error
        return false;
    }
    // Advanced only after the whole chunk is written, so a failed write is not counted among the
    // bytes a later download can continue from.
    _written += static_cast<int64_t>(length);
    return true;
}

size_t UrlSessionTransfer::receiveBody(const char* bytes, size_t length)
{
    if (!_bodyBegun && !beginBody()) {
        return 0; // ends the transfer
    }
    if (isFileTransfer()) {
        // The limit is checked before the write, so the file does not grow past it even when the
        // server announced no length.
        if (!fitsFileLimit(_offset + _written + static_cast<int64_t>(length)) || !writeToFile(bytes, length)) {
            return 0;
        }
    } else {
        std::vector<unsigned char>& body = _result.body;
        // Subtracting avoids overflow in a sum: with a limit of 100 and 90 bytes held, a chunk of
        // 20 fails as 90 > 80. The first test keeps the subtraction from wrapping.
        if (length > _bodyLimit || body.size() > _bodyLimit - length) {
            log("Downloader: response body larger than %zu bytes; transfer stopped", _bodyLimit);
            fail(-3, CURLE_WRITE_ERROR, "The response body exceeds the size limit");
            return 0;
        }
        body.insert(body.end(), bytes, bytes + length);
    }
    reportProgress(static_cast<int64_t>(length));
    return length;
}

void UrlSessionTransfer::reportProgress(int64_t newBytes)
{
    std::lock_guard<std::mutex> lock(_progress->mutex);
    _progress->unreported += newBytes;
    _progress->total = isFileTransfer() ? _offset + _written : static_cast<int64_t>(_result.body.size());
    _progress->expected = _expected;
    // The delivery already queued will pick up the counts just stored: three chunks of 10 bytes
    // before it runs give one call with 30.
    if (_progress->queued) {
        return;
    }
    _progress->queued = true;
    MainQueue::post([link = _request.delegate, taskId = _request.taskId, progress = _progress,
                     isFile = isFileTransfer()] {
        int64_t unreported;
        int64_t total;
        int64_t expected;
        {
            // Counts are taken and queued is cleared under one lock, so a later chunk queues its
            // own delivery. The lock ends before the delegate is called, which therefore cannot
            // hold up the transfer.
            std::lock_guard<std::mutex> lock(progress->mutex);
            unreported = std::exchange(progress->unreported, 0);
            total = progress->total;
            expected = progress->expected;
            progress->queued = false;
        }
        UrlSessionDelegate* delegate = *link;
        if (!delegate) {
            return;
        }
        if (isFile) {
            delegate->sessionTaskDidWriteData(taskId, unreported, total, expected);
        } else {
            delegate->sessionTaskDidReceiveData(taskId, total, expected);
        }
    });
}

void UrlSessionTransfer::finish(int code)
{
    // An empty 200 response, for instance, must still cut off bytes kept from an earlier version,
    // and a 404 without a body must still fail.
    if (code == CURLE_OK && !_bodyBegun) {
        beginBody(); // a response without a body still decides what the file holds
    }
    // Comes first because curl knows only that the callback stopped; the errno value tells, for
    // example, that the disk is full.
    if (_writeError != 0) {
        failWithSystemError(_writeError);
    } else if (code != CURLE_OK) {
        // Has no effect when a callback has already recorded a more exact failure. An empty buffer
        // falls back to curl's general text for the code.
        fail(-3, code, _errorBuffer[0] ? _errorBuffer : curl_easy_strerror(static_cast<CURLcode>(code)));
    }
    if (!isFileTransfer()) {
        if (_result.errorCode != 0) {
            _result.body.clear();
        }
        return;
    }
    // Tests the result and not code, since beginBody can refuse a response that curl itself ended
    // with CURLE_OK.
    if (_result.errorCode == 0) {
        moveFileIntoPlace();
    } else {
        keepOrDropPartialFile();
    }
}

void UrlSessionTransfer::cancel()
{
    // The result is left untouched, and a body in memory needs no settling.
    if (isFileTransfer()) {
        keepOrDropPartialFile();
    }
}

void UrlSessionTransfer::moveFileIntoPlace()
{
    const int fd = std::exchange(_fd, -1);
    // Closing can report a write error that came late, so the rename waits for it. The part file
    // lies in the destination's folder, so the rename replaces an older file in one step and no
    // half-written one appears there.
    if (close(fd) != 0) {
        failWithSystemError(errno);
    } else if (std::rename(_partPath.c_str(), _request.storagePath.c_str()) != 0) {
        failWithSystemError(errno);
    } else {
        return;
    }
    // Reached only when closing or renaming failed; the part file is then deleted, not kept for
    // resuming.
    unlink(_partPath.c_str());
}

void UrlSessionTransfer::keepOrDropPartialFile()
{
    // The file was never opened or has been settled already.
    if (_fd < 0) {
        return;
    }
    const int fd = std::exchange(_fd, -1);
    const int64_t kept = _offset + _written;
    // append stands last so that a trailer is written only to a file that meets the other
    // conditions; if it fails, the file is deleted.
    const bool keep = _canResume && kept > 0 && !_validator.empty() &&
                      DownloadResumeData::append(fd, kept, _request.url, _validator);
    close(fd);
    if (!keep) {
        unlink(_partPath.c_str());
    }
}

} // namespace network
} // namespace qf
