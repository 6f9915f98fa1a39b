#pragma once

#include "core/base/ScriptEngineManager.h"

#include <cstdint>

namespace qf {
class Node;
class Ref;
} // namespace qf

// The engine's script hook over se::ScriptEngine: ties script objects together as engine objects
// hold each other, offers node life-cycle events to the script, hands action steps to script
// `update` methods and restarts the machine. Process-wide singleton, main thread only. Once given
// to qf::ScriptEngineManager::setScriptEngine the manager owns it; deleting it destroys the
// script engine.
class ScriptingCore : public qf::ScriptEngineProtocol {
public:
    // Called with a node and a qf::NodeScriptEvent code: a life-cycle step (0 to 4), true when the
    // script handled it, or a notice of a pause or a resume (5, 6), whose answer is not used.
    using NodeEventListener = bool (*)(qf::Node* node, int32_t code);

    // What the bindings do when the engine copies script callbacks from one object into another
    // (ScriptEngineProtocol::beginCallbackCopy); null members do nothing.
    struct CallbackCopyWatch {
        void (*begin)() = nullptr;
        void (*end)(qf::Ref* copy) = nullptr;
    };

    // Created on first use; null only when that allocation fails.
    static ScriptingCore* getInstance();

    // Always true.
    bool setNodeEventListener(NodeEventListener listener);
    void setCallbackCopyWatch(const CallbackCopyWatch& watch) { _callbackCopyWatch = watch; }

    ~ScriptingCore() override;

    int32_t scriptKind() const override;
    void linkScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason) override;
    void keepScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason) override;
    void followScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason) override;
    void unlinkScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason) override;
    unsigned int scriptReferenceCount(qf::Ref* ref) const override;
    void beginCallbackCopy() override;
    void endCallbackCopy(qf::Ref* copy) override;
    void unlinkChildrenRecursive(qf::Node* node) override;
    void dropHandler(int32_t id) override;
    int32_t deliverScriptEvent(qf::ScriptHookEvent* event) override;
    void setCallFromScript(bool flag) override;
    bool isCallFromScript() const override;

    ScriptingCore(const ScriptingCore&) = delete;
    ScriptingCore& operator=(const ScriptingCore&) = delete;

private:
    ScriptingCore() = default;

    int32_t deliverNodeEvent(const qf::NodeHookData* data);
    void deliverNodeNotice(const qf::NodeHookData* data);
    int32_t deliverActionEvent(const qf::ActionHookData* data);
    int32_t restart();

    NodeEventListener _nodeEventListener = nullptr;
    CallbackCopyWatch _callbackCopyWatch;
    bool _callFromScript = false;
};
