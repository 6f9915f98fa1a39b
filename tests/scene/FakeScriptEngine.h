#pragma once

#include "core/base/ScriptEngineManager.h"
#include "scene/Node.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {

// A JavaScript engine that records what the engine hands it. Node events are logged as
// "<node name> offered <code>" and handled when their code is in handledNodeEvents; action events are
// recorded with their time and handled when handleActionEvents is set; component events are recorded.
// Ties and unties are recorded as (owner, held) pairs.
class FakeScriptEngine : public ScriptEngineProtocol {
public:
    struct ActionReport {
        Action* action;
        float time;
    };
    struct ComponentReport {
        Component* component;
        int32_t code;
    };
    using Pair = std::pair<const Ref*, const Ref*>;

    explicit FakeScriptEngine(std::vector<std::string>* nodeLog = nullptr) : _nodeLog(nodeLog) {}

    int32_t scriptKind() const override { return 2; }
    void linkScriptObject(Ref* owner, Ref* held, TieReason) override { ties.emplace_back(owner, held); }
    void unlinkScriptObject(Ref* owner, Ref* held, TieReason) override { unties.emplace_back(owner, held); }
    void unlinkChildrenRecursive(Node*) override {}
    void dropHandler(int32_t) override {}
    int32_t deliverScriptEvent(ScriptHookEvent* event) override
    {
        switch (event->kind) {
        case ScriptHookKind::nodeEvent: {
            const auto* data = static_cast<NodeHookData*>(event->data);
            const auto code = static_cast<int32_t>(*data->code);
            if (_nodeLog) {
                _nodeLog->push_back(data->node->getName() + " offered " + std::to_string(code));
            }
            return handledNodeEvents.count(code) ? 1 : 0;
        }
        case ScriptHookKind::actionEvent: {
            const auto* data = static_cast<ActionHookData*>(event->data);
            actionReports.push_back({data->action, *static_cast<const float*>(data->parameter)});
            return handleActionEvents ? 1 : 0;
        }
        case ScriptHookKind::componentEvent: {
            const auto* data = static_cast<ComponentHookData*>(event->data);
            componentReports.push_back({data->component, static_cast<int32_t>(*data->code)});
            return 0;
        }
        case ScriptHookKind::restart:
        case ScriptHookKind::nodeNotice:
            break;
        }
        return 0;
    }
    void setCallFromScript(bool flag) override { _callFromScript = flag; }
    bool isCallFromScript() const override { return _callFromScript; }

    // Installs a new engine as the script engine (the manager owns it) and returns it.
    static FakeScriptEngine* install(std::vector<std::string>* nodeLog = nullptr)
    {
        auto* engine = new FakeScriptEngine(nodeLog);
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine;
    }

    std::set<int32_t> handledNodeEvents;
    bool handleActionEvents = false;
    std::vector<ActionReport> actionReports;
    std::vector<ComponentReport> componentReports;
    std::vector<Pair> ties;
    std::vector<Pair> unties;

private:
    std::vector<std::string>* _nodeLog;
    bool _callFromScript = false;
};

} // namespace qf::test
