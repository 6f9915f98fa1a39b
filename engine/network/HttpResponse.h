#pragma once

#include "core/base/Ref.h"

#include <string>
#include <vector>

namespace qf {
namespace network {

class HttpRequest;

// What came back for one HttpRequest. Written only by the thread that performs the transfer and
// handed to the main thread before anyone reads it; from then on main thread only. Lives for one
// exchange: callbacks copy what they keep.
class HttpResponse : public Ref {
public:
    // Retains request when it is not null; the destructor releases it.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }

    // True when the transfer completed, whatever the HTTP status.
    void setSucceed(bool succeed) { _succeed = succeed; }
    bool isSucceed() const { return _succeed; }

    std::vector<char>* getResponseData() { return &_responseData; }
    void setResponseData(const std::vector<char>& data) { _responseData = data; }

    // "HTTP/1.1 <code> <text>" then "\n" and "Name: value" per header field, no final line break.
    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    void setResponseHeader(const std::vector<char>& header) { _responseHeader = header; }

    // The HTTP status; -1 when the transfer failed.
    void setResponseCode(long code) { _responseCode = static_cast<int>(code); }
    int getResponseCode() const { return _responseCode; }

    // The failure text when isSucceed() is false.
    void setErrorBuffer(const std::string& text) { _errorBuffer = text; }
    const std::string& getErrorBuffer() const { return _errorBuffer; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int _responseCode = 0;
    std::string _errorBuffer;
};

} // namespace network
} // namespace qf
