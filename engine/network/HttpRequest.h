#pragma once

#include "core/base/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace network {

class HttpClient;
class TransferActivity;
class HttpResponse;

// What one HTTP exchange sends and whom it tells. Written by its requester on the main thread; the
// client copies what it sends when it accepts the request, so a requester may write a request again
// once it was handed over (the new values apply to the next send). Main thread only.
class HttpRequest : public Ref {
public:
    enum class Type : int32_t {
        GET = 0,
        POST = 1,
        PUT = 2,
        DELETE = 3,
        UNKNOWN = 4, // no method is set on the transfer
    };

    // Runs on the main thread once the exchange ended; the response lives only for the call.
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    HttpRequest() = default;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    // The whole URL, sent unchanged.
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // Replaces the body by a copy of length bytes; sent only for POST and PUT.
    void setRequestData(const char* data, size_t length);
    const std::vector<char>& getRequestData() const { return _requestData; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    void setResponseCallback(const Callback& callback) { _callback = callback; }
    const Callback& getResponseCallback() const { return _callback; }

    // Carried for the requester; the client never reads it.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    // Header lines "Name: value"; lines holding CR or LF are refused by the client.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // Seconds the whole transfer may take, counted from its start: time spent waiting for a
    // connection does not count.
    void setTimeout(float seconds) { _timeout = seconds; }
    float getTimeout() const { return _timeout; }
    // With an activity, the timeout bounds the time in which the transfer moves no byte (connecting
    // included) instead of the whole transfer, and the requester may give the transfer up through it.
    void setActivity(std::shared_ptr<TransferActivity> activity) { _activity = std::move(activity); }
    const std::shared_ptr<TransferActivity>& getActivity() const { return _activity; }

    // Name of a certificate authority file (its extension is replaced by "der" and the file is
    // read from the bundle) that becomes the only trusted authority of this request's transfers;
    // empty: the platform's trust store. Host names are checked either way.
    void setPinnedCaFile(const std::string& caFile) { _pinnedCaFile = caFile; }
    const std::string& getPinnedCaFile() const { return _pinnedCaFile; }

private:
    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Callback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    float _timeout = 10.0f;
    std::shared_ptr<TransferActivity> _activity;
    std::string _pinnedCaFile;
};

} // namespace network
} // namespace qf
