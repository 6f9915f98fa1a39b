#pragma once

#include "core/base/RefPtr.h"
#include "scene/Node.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/ActionManager.h"
#include "scene/actions/InstantActions.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {

using EventLog = std::vector<std::string>;

// "<name> <time>" with the time rounded to four decimals ("A 0.3333").
inline std::string timeEntry(const std::string& name, float time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(static_cast<double>(time) * 1e4) / 1e4);
    return name + " " + text;
}

// Logs its starts, updates and stops as "<name> start", "<name> <time>" and "<name> stop".
template <class Base>
class Probe : public Base {
public:
    void startWithTarget(Node* target) override
    {
        Base::startWithTarget(target);
        _log->push_back(_name + " start");
    }
    void stop() override
    {
        _log->push_back(_name + " stop");
        Base::stop();
    }
    void update(float time) override { _log->push_back(timeEntry(_name, time)); }

protected:
    void setProbe(const std::string& name, EventLog* log)
    {
        _name = name;
        _log = log;
    }

    std::string _name;
    EventLog* _log = nullptr;
};

// An interval action of a duration that only logs; its clone and reverse log under the same name.
class ProbeInterval : public Probe<ActionInterval> {
public:
    static ProbeInterval* create(const std::string& name, float duration, EventLog* log)
    {
        return createAutoreleased<ProbeInterval>([&](ProbeInterval* made) {
            made->setProbe(name, log);
            return made->initWithDuration(duration);
        });
    }
    ProbeInterval* clone() const override { return create(_name, _duration, _log); }
    ProbeInterval* reverse() const override { return create(_name + "'", _duration, _log); }
};

// An instant action that only logs.
class ProbeInstant : public Probe<ActionInstant> {
public:
    static ProbeInstant* create(const std::string& name, EventLog* log)
    {
        return createAutoreleased<ProbeInstant>([&](ProbeInstant* made) {
            made->setProbe(name, log);
            return true;
        });
    }
    ProbeInstant* clone() const override { return create(_name, _log); }
    ProbeInstant* reverse() const override { return create(_name + "'", _log); }
};

// What a table row reads off the node after a frame.
using NodeReading = std::function<std::vector<float>(const Node*)>;

// Runs an action of duration 2 s on the node through the manager, in frames of 1 s, and returns the
// readings after its first tick (time 0), midway (0.5) and at the end (1).
inline std::vector<std::vector<float>> readingsAtStartMiddleEnd(ActionManager* manager, Node* node, Action* action,
                                                                const NodeReading& read)
{
    manager->addAction(action, node, false);
    std::vector<std::vector<float>> readings;
    for (int frame = 0; frame < 3; ++frame) {
        manager->update(1.0f);
        readings.push_back(read(node));
    }
    return readings;
}

inline std::vector<float> positionOf(const Node* node)
{
    return {node->getPositionX(), node->getPositionY()};
}

} // namespace qf::test
