#pragma once

#include "core/base/Data.h"
#include "core/base/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace qf {
class EventListenerCustom;
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
class TransferActivity;
} // namespace network
} // namespace qf

// The native object behind the script class "XMLHttpRequest": one reusable HTTP request with the
// web's ready states and progress events. Every request goes through HttpClient::sendImmediate,
// which runs it on the client's transfer thread as soon as a connection to its host is free; its
// completion and the script-level timeout come back on the main thread. An abort or a timeout of a
// request still waiting for a connection keeps it from ever starting; one of a request under way
// ends its transfer. Main thread only.
//
// While a transfer is in flight the object holds a reference to itself, so a completion that
// arrives after an abort, a timeout or the script object's collection never reaches a freed object.
class XMLHttpRequest : public qf::Ref {
public:
    enum class ResponseType : uint8_t {
        STRING = 0,       // "text"
        ARRAY_BUFFER = 1, // "arraybuffer"
        JSON = 4,         // "json"
    };

    // Ready states used (2 and 3 are never set).
    static constexpr uint8_t UNSENT = 0;
    static constexpr uint8_t OPENED = 1;
    static constexpr uint8_t DONE = 4;

    // Event handler slots, filled by the script binding; empty slots are skipped.
    std::function<void()> onloadstart;
    std::function<void()> onload;
    std::function<void()> onloadend;
    std::function<void()> onreadystatechange;
    std::function<void()> onabort;
    std::function<void()> onerror;
    std::function<void()> ontimeout;

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    // Only from UNSENT; false, changing nothing, otherwise.
    bool open(const std::string& method, const std::string& url);
    // A second value for the same name is appended after a comma. A name or value holding CR, LF
    // or NUL is refused with a log line.
    void setRequestHeader(const std::string& name, const std::string& value);
    // Sends with the body the request already has. Once its game is left (isLeftByItsGame) nothing
    // is sent: a line says so, and the request stays as it was.
    void sendRequest();
    void sendText(const std::string& text);
    void sendBytes(const qf::Data& bytes);
    void abort();

    std::string getAllResponseHeaders() const;
    // Looked up by lower-cased name; "" when absent.
    std::string getResponseHeader(const std::string& name) const;

    // 0: no script-level timeout. The timeout counts from the send, time spent waiting for a
    // connection included; the transfer's own limit, the time in which it may move no byte, counts
    // from its start and is two seconds longer.
    void setTimeout(unsigned long milliseconds);
    // The transfer's timeout in milliseconds (10000 before any setTimeout).
    unsigned long getTimeout() const;

    uint8_t getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    const std::string& getResponseText() const { return _responseText; }
    const qf::Data& getResponseData() const { return _responseData; }
    ResponseType getResponseType() const { return _responseType; }
    void setResponseType(ResponseType type) { _responseType = type; }
    // Set by a director reset, which also gives up the transfer in flight: from then on the binding
    // calls no script handler.
    bool isDiscardedByReset() const { return _isDiscardedByReset; }
    // From an end or a restart asked for (__restartVM) on, until its reset is over: the game that
    // made the request is going, and the binding calls none of its handlers.
    bool isLeftByItsGame() const;

    // The completion of the send numbered sendNumber, installed as the callback of that send's
    // transfer. The completion of a send that a timeout, an abort or a later send superseded is
    // dropped.
    void onResponse(unsigned sendNumber, qf::network::HttpResponse* response);

private:
    void setRequestData(const char* data, size_t length);
    void copyHeadersToRequest();
    void parseResponseHeaderLine(const std::string& line);
    void onTimeout();
    // Drops the completion of the last send, and its transfer if that still waits to start.
    void giveUpTransfer();
    qf::network::HttpRequest* makeTransfer() const;
    void onDirectorReset();
    void endLoad();
    static void fire(const std::function<void()>& handler);

    std::unordered_map<std::string, std::string> _responseHeaders; // names in lower case
    std::unordered_map<std::string, std::string> _requestHeaders;  // names as the script wrote them
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    qf::Data _responseData;
    qf::network::HttpRequest* _httpRequest;
    qf::network::HttpRequest* _transfer = nullptr; // the last send's; retained
    qf::EventListenerCustom* _resetListener = nullptr;
    unsigned long _timeoutInMilliseconds = 0;
    unsigned _sendNumber = 0; // counts sends; bumped again when a send is given up
    std::shared_ptr<qf::network::TransferActivity> _activity;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::STRING;
    uint8_t _readyState = UNSENT;
    bool _isAborted = false;
    bool _isSending = false;
    bool _isLoadEnd = false;
    bool _isDiscardedByReset = false;
};
