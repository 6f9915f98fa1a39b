/*
 * Performs one HTTP request with libcurl on the calling thread and collects the response in
 * memory. startRequest opens a handle, performs the transfer and finishes it; during the transfer
 * the library calls back with header lines, body bytes and progress, which reach the connection
 * through one Progress object. Stop reasons are noted there, and finish turns them or the
 * library's code into the error text. Handles of different threads share connections and name
 * lookups under locks, and initialize has to run before transfer threads do.
 */
#include "network/HttpAsynConnection.h"

#include "core/base/Base64.h"
#include "core/base/Log.h"
#include "network/HttpHeaderLine.h"
#include "network/NetworkSettings.h"
#include "network/TlsLibrary.h"
#include "network/TransferActivity.h"
#include "network/TransferTrust.h"
#include "platform/ios/MainBundle.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <strings.h>

namespace qf {
namespace network {

namespace {

constexpr float kDefaultTimeoutSeconds = 10.0f;
// A DER certificate is a few KiB; anything far larger is not one.
constexpr std::streamsize kMaxPinnedCertificateBytes = 256 * 1024;

// Connections and name lookups are shared by every transfer, whatever thread performs it, so that
// requests to one server reuse a kept-alive connection. Created once, never destroyed.
class SharedConnections {
public:
    static CURLSH* get()
    {
        // A local static is initialised once even when threads race here. It is leaked on purpose
        // of lifetime: transfers still running at process exit keep valid locks.
        static SharedConnections* shared = new SharedConnections();
        return shared->_share;
    }

private:
    SharedConnections()
    {
        keepTlsLibraryForProcessLife();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        _share = curl_share_init();
        // Without a share object get() returns null, and each transfer then uses connections of
        // its own.
        if (!_share) {
            return;
        }
        // The library calls these around its use of shared data; without them two threads could
        // change the connection pool at once.
        curl_share_setopt(_share, CURLSHOPT_LOCKFUNC, &SharedConnections::lock);
        curl_share_setopt(_share, CURLSHOPT_UNLOCKFUNC, &SharedConnections::unlock);
        curl_share_setopt(_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<SharedConnections*>(self)->_mutexes[data % kLockCount].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<SharedConnections*>(self)->_mutexes[data % kLockCount].unlock();
    }

    static constexpr int kLockCount = CURL_LOCK_DATA_LAST;
    // One mutex for each kind of shared data, so a name lookup does not wait for the connection
    // pool.
    std::mutex _mutexes[kLockCount];
    CURLSH* _share = nullptr;
};

bool hasForbiddenHeaderCharacter(const std::string& text)
{
    // The length is given because the set contains a NUL, at which a plain literal would end. A
    // line break inside a header line would start another header field.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The text before the last "." (the whole name without one), followed by ".der".
std::string pinnedCertificateName(const std::string& caFile)
{
    const size_t dot = caFile.rfind('.');
    return (dot == std::string::npos ? caFile : caFile.substr(0, dot)) + ".der";
}

std::string derToPem(const std::vector<unsigned char>& der)
{
    const std::string encoded = base64Encode(der.data(), der.size());
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // PEM text has lines of 64 characters. 100 encoded characters give one line of 64 and one of
    // 36, as substr stops at the end.
    for (size_t offset = 0; offset < encoded.size(); offset += 64) {
        pem += encoded.substr(offset, 64);
        pem += '\n';
    }
    pem += "-----END CERTIFICATE-----\n";
    return pem;
}

long timeoutMilliseconds(float seconds)
{
    // Written as a negation so that NaN, for which each comparison is false, gets the default as
    // well.
    if (!(seconds > 0.0f)) {
        seconds = kDefaultTimeoutSeconds; // 0 would mean "never" to the library
    }
    // Rounded up so that a tiny timeout does not become 0: 0.0004 seconds gives 1 millisecond. The
    // cap of 24 hours below also keeps the cast within a 32-bit long.
    const double milliseconds = std::ceil(static_cast<double>(seconds) * 1000.0);
    return milliseconds > 86400000.0 ? 86400000L : static_cast<long>(milliseconds);
}

} // namespace

// An empty result means the request may start; open stores the text as the connection's error.
std::string HttpAsynConnection::reasonNotToStart(const Request& request)
{
    if (request.activity && request.activity->isCancelled()) {
        return "The request was given up before it started";
    }
    return std::string();
}

void HttpAsynConnection::initialize()
{
    // The library's global set-up is not thread-safe: it must not first run on a transfer thread.
    SharedConnections::get();
}

// The user pointer of the library's callbacks, so it must live as long as the transfer. Its flags
// record why a callback stopped the transfer, which the library's result code alone does not tell.
struct HttpAsynConnection::Progress {
    using Clock = std::chrono::steady_clock;

    HttpAsynConnection* connection;
    size_t bodyLimit;
    bool bodyTooLarge = false;
    // The idle bound, when the request's timeout measures time without progress.
    TransferActivity* activity = nullptr;
    std::chrono::milliseconds idleLimit{0};
    curl_off_t bytesMoved = 0;
    Clock::time_point lastMoved = Clock::now(); // the transfer's start counts as progress
    bool idleTimedOut = false;
    bool cancelled = false;

    // False once the transfer has moved nothing for the idle limit, or was given up.
    bool observe(curl_off_t moved)
    {
        // Checked before progress, so a cancelled transfer stops even while data is flowing.
        cancelled = activity->isCancelled();
        if (cancelled) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        // Compares for difference, not growth, so counters that start again at a lower value also
        // count as movement.
        if (moved != bytesMoved) {
            bytesMoved = moved;
            lastMoved = now;
            return true;
        }
        // With a limit of 10 seconds and the last byte seen at second 3, the first call at second
        // 13 or later ends the transfer.
        idleTimedOut = now - lastMoved >= idleLimit;
        return !idleTimedOut;
    }
};

HttpAsynConnection::HttpAsynConnection(const Request& request) : _request(request) {}

// Both calls accept null, so a connection that never opened is fine. The members are destroyed
// after this body, so the buffers lent to the library outlive the handle.
HttpAsynConnection::~HttpAsynConnection()
{
    curl_slist_free_all(static_cast<curl_slist*>(_headerList));
    curl_easy_cleanup(static_cast<CURL*>(_curl));
}

// Splits at the first colon and keeps the value as written: "X-A: b:c" gives "X-A" and " b:c". The
// outputs are untouched when it returns false.
bool HttpAsynConnection::splitHeaderLine(const std::string& line, std::string* name, std::string* value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || hasForbiddenHeaderCharacter(line)) {
        return false;
    }
    *name = line.substr(0, colon);
    *value = line.substr(colon + 1);
    return true;
}

// Decides which authorities the transfer accepts. On false the error is already set and open
// returns null, so nothing is sent without the requested pin.
bool HttpAsynConnection::applyTrust(void* curl)
{
    if (_request.pinnedCaFile.empty()) {
        applyTransferTrust(curl, NetworkSettings::get());
        return true;
    }
    CURL* handle = static_cast<CURL*>(curl);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string name = pinnedCertificateName(_request.pinnedCaFile);
    const std::string path = MainBundle::mainBundle().pathForResource(name, "");
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> der;
    if (file) {
        der.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // An empty buffer covers both a file that did not open and one without content.
    if (der.empty() || static_cast<std::streamsize>(der.size()) > kMaxPinnedCertificateBytes) {
        _connError = "The pinned certificate \"" + name + "\" is missing from the bundle or is not a certificate";
        return false;
    }
    // The pinned authority replaces every other trust anchor of this transfer.
    _pemBlob = derToPem(der);
    // The library reads the text in place instead of copying it, so _pemBlob is a member and must
    // not change until the transfer is over.
    curl_blob blob{_pemBlob.data(), _pemBlob.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    // Clears the library's directory of authorities, which would otherwise be accepted beside the
    // pinned one.
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    return true;
}

void HttpAsynConnection::receiveHeaderLine(const char* line, size_t length)
{
    const char* end = line + length;
    if (HttpHeaderLine::isStatusLine(line, length)) {
        // A new response (after a redirect or an interim 1xx) starts everything afresh.
        _responseHeader.clear();
        // The body goes too, or the text of a redirect page would stand in front of the final
        // response.
        _responseData.clear();
        // In "HTTP/1.1 404 Not Found" the code lies between the first two spaces and the rest is
        // the reason. Without a second space the reason is empty; without any space the code is 0.
        const char* code = std::find(line, end, ' ');
        const char* reason = code < end ? std::find(code + 1, end, ' ') : end;
        _responseCode = code < end ? std::atoi(std::string(code + 1, reason).c_str()) : 0;
        _statusString = _responseCode == 200 ? "OK" : HttpHeaderLine::trimmed(reason, end);
        return;
    }
    std::string name;
    std::string value;
    if (!HttpHeaderLine::splitField(line, length, &name, &value)) {
        return; // the blank line ending the header, or a malformed line
    }
    for (auto& field : _responseHeader) {
        // Field names ignore case, and repeated fields become one: "a" and then "b" give "a, b"
        // under the first spelling.
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second += ", " + value;
            return;
        }
    }
    _responseHeader.emplace_back(std::move(name), std::move(value));
}

bool HttpAsynConnection::receiveBody(const char* bytes, size_t length, size_t limit)
{
    // Arranged so that no sum can overflow; the first test keeps limit - length from wrapping.
    // With a limit of 100 and 90 bytes held, a chunk of 20 is refused because 90 exceeds 80.
    if (length > limit || _responseData.size() > limit - length) {
        return false;
    }
    _responseData.insert(_responseData.end(), bytes, bytes + length);
    return true;
}

// Blocks until the transfer ends. When open returns null it has already set the error, and finish,
// which needs the progress object, is not run.
void HttpAsynConnection::startRequest()
{
    if (CURL* curl = static_cast<CURL*>(open())) {
        finish(curl_easy_perform(curl));
    }
}

void* HttpAsynConnection::open()
{
    static_assert(sizeof(_errorBuffer) >= CURL_ERROR_SIZE, "the error buffer is the library's size");
    _connError = reasonNotToStart(_request);
    if (failed()) {
        return nullptr;
    }
    CURLSH* share = SharedConnections::get();
    CURL* curl = curl_easy_init();
    if (!curl) {
        _connError = "The transfer could not be created";
        return nullptr;
    }
    // Stored before anything else can fail, so the destructor frees the handle whichever way open
    // ends.
    _curl = curl;
    // Must come before configure, which fills in the idle limit and hands this object's address to
    // the library.
    _progress.reset(new Progress{this, NetworkSettings::get().maxResponseBodyBytes});
    curl_easy_setopt(curl, CURLOPT_SHARE, share);
    configure(curl);
    return applyTrust(curl) ? curl : nullptr;
}

void HttpAsynConnection::configure(void* handle)
{
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_URL, _request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorBuffer);
    // Keeps the library from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Limits the first address and, with the next option, redirects as well, so a server cannot
    // send the transfer on to another scheme such as file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, _request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    const long timeout = timeoutMilliseconds(_request.timeoutSeconds);
    // With an activity the timeout bounds connecting and silence, not the whole transfer: at 10
    // seconds, a download of a minute succeeds while bytes keep moving. Without one, the whole
    // transfer has to end within the 10 seconds.
    if (_request.activity) {
        _progress->activity = _request.activity.get();
        _progress->idleLimit = std::chrono::milliseconds(timeout);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
        // The progress callback is off by default; without this line neither the idle limit nor a
        // cancellation would be noticed.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // The plus sign turns the lambda into a plain function pointer, which a variadic C
        // function needs. A result other than 0 aborts the transfer.
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                         +[](void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) -> int {
                             return static_cast<Progress*>(user)->observe(received + sent) ? 0 : 1;
                         });
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, _progress.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    }

    // POST uses the library's own option, so its usual redirect rules apply. A custom method only
    // replaces the word in the request line and is repeated on redirects that are followed.
    if (_request.method && std::strcmp(_request.method, "POST") == 0) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (_request.method) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, _request.method);
    }
    if (_request.sendBody) {
        // The explicit size lets the body contain NUL bytes. The library keeps only the pointer,
        // so _request.body must stay unchanged during the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, _request.body.empty() ? "" : _request.body.data());
    }
    curl_slist* headerList = nullptr;
    for (const std::string& line : _request.headers) {
        std::string name;
        std::string value;
        // A refused line is left out and the request still goes out with the others.
        if (!splitHeaderLine(line, &name, &value)) {
            log("HttpClient: header line refused (no colon, empty name or a line break inside)");
            continue;
        }
        // "Name;" is how the library sends a field with an empty value.
        const std::string field = value.find_first_not_of(" \t") == std::string::npos ? name + ";" : name + ":" + value;
        headerList = curl_slist_append(headerList, field.c_str());
    }
    // The library copies each line into the list but not the list itself, so it is kept here until
    // the destructor frees it.
    _headerList = headerList;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION,
                     +[](char* line, size_t size, size_t count, void* user) -> size_t {
                         static_cast<Progress*>(user)->connection->receiveHeaderLine(line, size * count);
                         return size * count;
                     });
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, _progress.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                     +[](char* bytes, size_t size, size_t count, void* user) -> size_t {
                         auto* state = static_cast<Progress*>(user);
                         // Returning less than was offered makes the library stop with a write
                         // error; the flag lets finish report the real reason.
                         if (!state->connection->receiveBody(bytes, size * count, state->bodyLimit)) {
                             state->bodyTooLarge = true;
                             return 0; // ends the transfer
                         }
                         return size * count;
                     });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, _progress.get());
}

void HttpAsynConnection::finish(int code)
{
    const Progress& progress = *_progress;
    // The callbacks' own reasons come first, since the library would describe them only as a write
    // error or an aborted callback.
    if (progress.bodyTooLarge) {
        log("HttpClient: response body larger than %zu bytes; transfer stopped", progress.bodyLimit);
        _connError = "The response body exceeds the size limit";
    } else if (progress.cancelled) {
        _connError = "The transfer was cancelled";
    } else if (progress.idleTimedOut) {
        _connError = "No data arrived for " + std::to_string(progress.idleLimit.count()) +
                     " milliseconds; the transfer timed out";
    } else if (code != CURLE_OK) {
        // The buffer holds the more specific message but can be empty, and then the general text
        // for the code is used.
        _connError = _errorBuffer[0] ? _errorBuffer : curl_easy_strerror(static_cast<CURLcode>(code));
    }
    // A failed transfer keeps no partial body or header, though the status code stays as last
    // received.
    if (failed()) {
        _responseData.clear();
        _responseHeader.clear();
        return;
    }
    char* location = nullptr;
    // Only wanted when redirects are not followed; it stays null for a response that is no
    // redirect. The text belongs to the handle, so it is copied.
    if (!_request.followRedirects && _curl
        && curl_easy_getinfo(static_cast<CURL*>(_curl), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        _redirectURL = location;
    }
}

} // namespace network
} // namespace qf
