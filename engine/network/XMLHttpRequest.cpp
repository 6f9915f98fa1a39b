#include "network/XMLHttpRequest.h"

#include "core/base/Director.h"
#include "core/base/DirectorReset.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "network/HttpClient.h"
#include "network/HttpRequest.h"
#include "network/HttpResponse.h"
#include "network/TransferActivity.h"

#include <chrono>

#include <cctype>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

using qf::network::HttpClient;
using qf::network::HttpRequest;
using qf::network::HttpResponse;

namespace {

const char* const kTimerKey = "XMLHttpRequest";

// Methods by request type; any other spelling, mixed case included, leaves the type UNKNOWN.
struct MethodName {
    const char* lower;
    const char* upper;
    HttpRequest::Type type;
};

const MethodName kMethodNames[] = {
    {"get", "GET", HttpRequest::Type::GET},
    {"post", "POST", HttpRequest::Type::POST},
    {"put", "PUT", HttpRequest::Type::PUT},
    {"delete", "DELETE", HttpRequest::Type::DELETE},
};

HttpRequest::Type requestTypeFor(const std::string& method)
{
    for (const MethodName& name : kMethodNames) {
        if (method == name.lower || method == name.upper) {
            return name.type;
        }
    }
    return HttpRequest::Type::UNKNOWN;
}

bool carriesBody(const std::string& method)
{
    return method == "post" || method == "POST" || method == "put" || method == "PUT";
}

bool hasLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

qf::Scheduler* scheduler()
{
    return qf::Director::getInstance()->getScheduler();
}

} // namespace

XMLHttpRequest::XMLHttpRequest() : _httpRequest(new (std::nothrow) HttpRequest())
{
    _resetListener = qf::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        qf::Director::EVENT_RESET, [this](qf::EventCustom*) { onDirectorReset(); });
}

XMLHttpRequest::~XMLHttpRequest()
{
    // A reset has already removed and released every listener, this one included.
    if (!_isDiscardedByReset && _resetListener) {
        qf::Director::getInstance()->getEventDispatcher()->removeEventListener(_resetListener);
    }
    scheduler()->unscheduleAllForTarget(this);
    if (_transfer) {
        _transfer->release();
    }
    if (_httpRequest) {
        _httpRequest->release();
    }
}

void XMLHttpRequest::fire(const std::function<void()>& handler)
{
    if (handler) {
        handler();
    }
}

bool XMLHttpRequest::open(const std::string& method, const std::string& url)
{
    if (_readyState != UNSENT) {
        return false;
    }
    _method = method;
    _url = url;
    _httpRequest->setRequestType(requestTypeFor(method));
    _httpRequest->setUrl(url);
    _status = 0;
    _isAborted = false;
    _readyState = OPENED;
    fire(onreadystatechange);
    return true;
}

void XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value)
{
    if (hasLineBreakOrNul(name) || hasLineBreakOrNul(value)) {
        qf::log("XMLHttpRequest: a request header holding a line break was refused");
        return;
    }
    auto found = _requestHeaders.find(name);
    if (found != _requestHeaders.end()) {
        found->second += "," + value;
    } else {
        _requestHeaders.emplace(name, value);
    }
}

void XMLHttpRequest::setRequestData(const char* data, size_t length)
{
    if (length != 0 && carriesBody(_method)) {
        _httpRequest->setRequestData(data, length);
    }
}

void XMLHttpRequest::copyHeadersToRequest()
{
    std::vector<std::string> lines;
    for (const auto& header : _requestHeaders) {
        lines.push_back(header.first + ": " + header.second);
    }
    if (!lines.empty()) {
        _httpRequest->setHeaders(lines);
    }
}

// Each send has a transfer of its own, so that its completion can be told from a later send's.
HttpRequest* XMLHttpRequest::makeTransfer() const
{
    auto* transfer = new (std::nothrow) HttpRequest();
    if (!transfer) {
        return nullptr;
    }
    transfer->setRequestType(_httpRequest->getRequestType());
    transfer->setUrl(_httpRequest->getUrl());
    const std::vector<char>& body = _httpRequest->getRequestData();
    transfer->setRequestData(body.data(), body.size());
    transfer->setHeaders(_httpRequest->getHeaders());
    transfer->setTimeout(_httpRequest->getTimeout());
    transfer->setActivity(_activity);
    return transfer;
}

void XMLHttpRequest::sendRequest()
{
    if (isLeftByItsGame()) {
        // Its game is going: none of its handlers would run, and nothing of it may reach the server
        // or outlive the game's script machine.
        qf::log("XMLHttpRequest: %s %s is not sent: its game is ending or restarting", _method.c_str(), _url.c_str());
        return;
    }
    giveUpTransfer(); // a send supersedes the one before
    const unsigned sendNumber = _sendNumber;
    _isLoadEnd = false; // a reset must keep this send's object until its load ends
    _activity = std::make_shared<qf::network::TransferActivity>();
    if (_timeoutInMilliseconds != 0) {
        // The transfer thread gives the transfer up at the same time, so that one still waiting
        // then never starts, however late this thread runs the timer.
        _activity->giveUpAt(qf::network::TransferActivity::Clock::now() +
                            std::chrono::milliseconds(_timeoutInMilliseconds));
        const float seconds = static_cast<float>(_timeoutInMilliseconds) / 1000.0f;
        scheduler()->schedule([this](float) { onTimeout(); }, this, seconds, 0, 0.0f, false, kTimerKey);
    }
    copyHeadersToRequest();
    HttpRequest* transfer = makeTransfer();
    if (transfer) {
        transfer->setResponseCallback(
            [this, sendNumber](HttpClient*, HttpResponse* response) { onResponse(sendNumber, response); });
        // Given back by onResponse: the completion always finds this object alive.
        retain();
        HttpClient::getInstance()->sendImmediate(transfer);
    }
    if (_transfer) {
        _transfer->release();
    }
    _transfer = transfer;
    fire(onloadstart);
    _isSending = true;
}

void XMLHttpRequest::sendText(const std::string& text)
{
    setRequestData(text.data(), text.size());
    sendRequest();
}

void XMLHttpRequest::sendBytes(const qf::Data& bytes)
{
    setRequestData(reinterpret_cast<const char*>(bytes.getBytes()), static_cast<size_t>(bytes.getSize()));
    sendRequest();
}

void XMLHttpRequest::endLoad()
{
    _isLoadEnd = true;
    fire(onloadend);
}

void XMLHttpRequest::giveUpTransfer()
{
    ++_sendNumber; // the completion of a transfer under way is dropped
    if (_activity) {
        _activity->cancel(); // a transfer under way ends soon
    }
    if (_transfer) {
        HttpClient::getInstance()->cancelWaiting(_transfer); // one still waiting never starts
    }
}

void XMLHttpRequest::onTimeout()
{
    scheduler()->unschedule(kTimerKey, this);
    giveUpTransfer();
    retain(); // the handlers may drop the last script reference
    fire(ontimeout);
    _isLoadEnd = true;
    _readyState = UNSENT;
    fire(onloadend);
    release();
}

void XMLHttpRequest::abort()
{
    if (!_isSending) {
        return;
    }
    _isAborted = true;
    giveUpTransfer();
    if (_readyState != DONE) {
        _readyState = DONE;
        fire(onreadystatechange);
    }
    fire(onabort);
    endLoad();
}

void XMLHttpRequest::onResponse(unsigned sendNumber, HttpResponse* response)
{
    if (sendNumber != _sendNumber) {
        release(); // the reference taken by that send; may destroy this object
        return;
    }
    if (!response->isSucceed() && _activity && _activity->isPastGiveUpTime()) {
        onTimeout(); // the transfer thread ended it at the timeout, before the timer ran
        release();
        return;
    }
    scheduler()->unscheduleAllForTarget(this);
    if (!_isAborted && _readyState != UNSENT) {
        _responseText.clear();
        _responseData.clear();
        bool handled = false;
        if (!response->isSucceed()) {
            qf::log("Response failed, error buffer: %s\n", response->getErrorBuffer().c_str());
            if (response->getResponseCode() == -1 || response->getResponseCode() == 0) {
                _status = 0;
                _statusText.clear();
                fire(onerror);
                endLoad();
                handled = true;
            }
        }
        if (!handled) {
            const std::vector<char>& header = *response->getResponseHeader();
            std::istringstream lines(std::string(header.begin(), header.end()));
            std::string line;
            while (std::getline(lines, line)) {
                parseResponseHeaderLine(line);
            }
            const std::vector<char>& body = *response->getResponseData();
            if (_responseType == ResponseType::STRING || _responseType == ResponseType::JSON) {
                _responseText.append(body.begin(), body.end());
            } else {
                _responseData.copy(reinterpret_cast<const unsigned char*>(body.data()),
                                   static_cast<ssize_t>(body.size()));
            }
            _status = static_cast<uint16_t>(response->getResponseCode());
            if (_readyState != DONE) {
                _readyState = DONE;
                fire(onreadystatechange);
            }
            fire(onload);
            endLoad();
        }
    }
    release(); // the reference taken by the send; may destroy this object
}

void XMLHttpRequest::parseResponseHeaderLine(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& character : name) {
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        }
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        if (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        _responseHeaders[name] = value;
        return;
    }
    // The status line: the two words after the protocol word make the status text.
    std::vector<std::string> words;
    std::istringstream split(line);
    std::string word;
    while (std::getline(split, word, ' ')) {
        words.push_back(word);
    }
    for (size_t index = 0; index < words.size(); ++index) {
        if (words[index].find("HTTP") == std::string::npos) {
            continue;
        }
        const std::string code = index + 1 < words.size() ? words[index + 1] : "";
        const std::string reason = index + 2 < words.size() ? words[index + 2] : "";
        _statusText = code + " " + reason;
        index += 2;
    }
}

std::string XMLHttpRequest::getAllResponseHeaders() const
{
    std::string text;
    for (const auto& header : _responseHeaders) {
        text += header.first + ": " + header.second + "\n";
    }
    return text;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& name) const
{
    std::string key = name;
    for (char& character : key) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    const auto found = _responseHeaders.find(key);
    return found == _responseHeaders.end() ? std::string() : found->second;
}

void XMLHttpRequest::setTimeout(unsigned long milliseconds)
{
    _timeoutInMilliseconds = milliseconds;
    _httpRequest->setTimeout(static_cast<float>(milliseconds) / 1000.0f + 2.0f);
}

unsigned long XMLHttpRequest::getTimeout() const
{
    return static_cast<unsigned long>(_httpRequest->getTimeout() * 1000.0f);
}

bool XMLHttpRequest::isLeftByItsGame() const
{
    return _isDiscardedByReset || qf::isGameEndingOrRestarting();
}

void XMLHttpRequest::onDirectorReset()
{
    _isDiscardedByReset = true;
    // Only a send under way keeps the object, until its load end; one never sent has none to come.
    if (_isSending && !_isLoadEnd) {
        qf::log("XMLHttpRequest (%p) receives DIRECTOR::EVENT_RESET, retain self.\n", this);
        retain();
    }
    // Nobody waits for the transfer any more: its completion comes soon, however slow the server.
    if (_activity) {
        _activity->cancel();
    }
}
