#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace network {

class TransferActivity;

// One HTTP(S) transfer over libcurl: startRequest performs it on the calling thread, blocking until
// it ends; open and finish let a multi handle drive it instead. Its timeout counts from its start:
// with an activity, the time in which the transfer moves no byte (connecting included), otherwise
// the whole transfer. A transfer whose activity was given up fails without starting, and one under
// way ends soon after it is given up. Redirects are followed (HTTP and HTTPS only); certificates
// are always verified, host names included. Any thread, one at a time; connections are kept alive
// and reused across threads.
class HttpAsynConnection {
public:
    // What to send; a copy taken on the main thread, so the transfer reads nothing shared.
    struct Request {
        const char* method = nullptr; // null: the library's default (GET)
        std::string url;
        std::vector<std::string> headers; // "Name: value"
        std::vector<char> body;           // sent when sendBody is set
        bool sendBody = false;
        float timeoutSeconds = 10.0f;
        // Set: the timeout bounds the time without progress, and the requester may give the transfer up.
        std::shared_ptr<TransferActivity> activity;
        std::string pinnedCaFile; // see HttpRequest::setPinnedCaFile
        // False: a redirect ends the transfer, with where it leads in redirectURL (its driver follows
        // it as a transfer of its own).
        bool followRedirects = true;
    };

    static constexpr int kMaxRedirects = 10;

    // Sets up the library; call once on the main thread before the first transfer starts.
    static void initialize();

    // request must outlive the connection.
    explicit HttpAsynConnection(const Request& request);
    // Frees the transfer's handle; one that a multi handle drove must have been removed from it.
    ~HttpAsynConnection();
    HttpAsynConnection(const HttpAsynConnection&) = delete;
    HttpAsynConnection& operator=(const HttpAsynConnection&) = delete;

    // Why the request must fail without starting (its activity was given up); empty when it may
    // start. Any thread.
    static std::string reasonNotToStart(const Request& request);

    // Runs the transfer; returns when it has ended.
    void startRequest();
    // The transfer's CURL handle, ready to be performed; null, with connError set, when the
    // transfer must not or cannot start.
    void* open();
    // The library ended the transfer opened by open with this CURLcode.
    void finish(int code);

    // True when the transfer failed (connError): then only connError is meaningful.
    bool failed() const { return !_connError.empty(); }
    const std::string& connError() const { return _connError; }
    int responseCode() const { return _responseCode; }
    // The reason phrase of the final status line ("OK" for 200).
    const std::string& statusString() const { return _statusString; }
    // The final response's header fields in arrival order; repeated names joined with ", ".
    const std::vector<std::pair<std::string, std::string>>& responseHeader() const { return _responseHeader; }
    std::vector<char>& responseData() { return _responseData; }
    // Where a redirect not followed leads (absolute); empty when the answer is no redirect.
    const std::string& redirectURL() const { return _redirectURL; }

    // The header line of a request, split for sending; false when it must not be sent (CR, LF or
    // NUL anywhere, an empty name, or no colon).
    static bool splitHeaderLine(const std::string& line, std::string* name, std::string* value);

private:
    struct Progress;

    bool applyTrust(void* curl);
    void configure(void* curl);
    void receiveHeaderLine(const char* line, size_t length);
    bool receiveBody(const char* bytes, size_t length, size_t limit);

    const Request& _request;
    std::unique_ptr<Progress> _progress;
    void* _curl = nullptr;
    void* _headerList = nullptr;
    std::string _pemBlob; // the pinned authority, read by the library while the transfer runs
    char _errorBuffer[256] = {}; // CURL_ERROR_SIZE
    std::string _connError;
    int _responseCode = 0;
    std::string _statusString;
    std::vector<std::pair<std::string, std::string>> _responseHeader;
    std::vector<char> _responseData;
    std::string _redirectURL;
};

} // namespace network
} // namespace qf
