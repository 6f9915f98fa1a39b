#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace network {

class TransferActivity;

// One HTTP(S) transfer over libcurl, performed on the calling thread, which it blocks until the
// transfer ends: by completion, failure or the request's timeout, whichever comes first. The timeout
// counts from the send, so a transfer that waited for a connection has only what is left of it, and
// one that waited past it (or whose activity was cancelled meanwhile) fails without starting. Redirects
// are followed (HTTP and HTTPS only); certificates are always verified, host names included.
// Any thread; connections are kept alive and reused across threads.
class HttpAsynConnection {
public:
    // What to send; a copy taken on the main thread, so the transfer reads nothing shared.
    struct Request {
        using Clock = std::chrono::steady_clock;

        // When the whole-transfer timeout ends, and when one without progress ends before any byte moved.
        Clock::time_point deadline() const;

        const char* method = nullptr; // null: the library's default (GET)
        std::string url;
        std::vector<std::string> headers; // "Name: value"
        std::vector<char> body;           // sent when sendBody is set
        bool sendBody = false;
        float timeoutSeconds = 10.0f;
        Clock::time_point sentAt = Clock::now();
        // Set: the timeout bounds the time without progress, which this activity records.
        std::shared_ptr<TransferActivity> activity;
        std::string pinnedCaFile; // see HttpRequest::setPinnedCaFile
    };

    // Sets up the library; call once on the main thread before the first transfer starts.
    static void initialize();

    explicit HttpAsynConnection(const Request& request) : _request(request) {}

    // Why the request must fail without starting (its activity was cancelled, or it waited past its
    // timeout); empty when it may start. Any thread.
    static std::string reasonNotToStart(const Request& request);

    // Runs the transfer; returns when it has ended.
    void startRequest();

    // True when the transfer failed (connError): then only connError is meaningful.
    bool failed() const { return !_connError.empty(); }
    const std::string& connError() const { return _connError; }
    int responseCode() const { return _responseCode; }
    // The reason phrase of the final status line ("OK" for 200).
    const std::string& statusString() const { return _statusString; }
    // The final response's header fields in arrival order; repeated names joined with ", ".
    const std::vector<std::pair<std::string, std::string>>& responseHeader() const { return _responseHeader; }
    std::vector<char>& responseData() { return _responseData; }

    // The header line of a request, split for sending; false when it must not be sent (CR, LF or
    // NUL anywhere, an empty name, or no colon).
    static bool splitHeaderLine(const std::string& line, std::string* name, std::string* value);

private:
    struct Progress;

    bool applyTrust(void* curl, std::string* pemBlob);
    void receiveHeaderLine(const char* line, size_t length);
    bool receiveBody(const char* bytes, size_t length, size_t limit);

    const Request& _request;
    std::string _connError;
    int _responseCode = 0;
    std::string _statusString;
    std::vector<std::pair<std::string, std::string>> _responseHeader;
    std::vector<char> _responseData;
};

} // namespace network
} // namespace qf
