#pragma once

namespace qf {

// A node that can be started and stopped, as an effect that runs by itself. An interface added after
// qf::Node.
class PlayableProtocol {
public:
    virtual ~PlayableProtocol() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace qf
