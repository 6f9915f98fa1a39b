#pragma once

#include "NetworkTestSupport.h"
#include "network/SIOClient.h"
#include "network/SocketIO.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {

using Events = std::vector<std::string>;

// Writes "<event>:<data>" per named event, "onError:<text>", "onMessage:<data>" and "onClose".
class RecordingDelegate : public network::SocketIO::SIODelegate {
public:
    void onConnect(network::SIOClient*) override { events.push_back("onConnect"); }
    void onMessage(network::SIOClient*, const std::string& data) override { events.push_back("onMessage:" + data); }
    void onClose(network::SIOClient*) override
    {
        events.push_back("onClose");
        if (whenClosed) {
            whenClosed();
        }
    }
    void onEndpointLeft(network::SIOClient*) override { events.push_back("onEndpointLeft"); }
    void onError(network::SIOClient*, const std::string& data) override { events.push_back("onError:" + data); }
    void forwardEventToScript(network::SIOClient*, const std::string& name, const std::string& data) override
    {
        events.push_back(name + ":" + data);
    }

    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    size_t count(const std::string& event) const
    {
        return static_cast<size_t>(std::count(events.begin(), events.end(), event));
    }
    // The connection closed, or the server left the client's endpoint.
    bool hasLeft() const
    {
        return std::any_of(events.begin(), events.end(), [](const std::string& event) {
            return event == "onClose" || event.rfind("disconnect:", 0) == 0;
        });
    }
    bool waitFor(const std::string& event, double seconds = 10.0) const
    {
        return pumpUntil([&] { return saw(event); }, seconds);
    }

    Events events;
    // What the user does when the connection closed.
    std::function<void()> whenClosed;
};

} // namespace qf::test
