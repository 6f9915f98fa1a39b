#pragma once

#include "core/base/TieReason.h"

#include <cstdint>

namespace qf {

class Action;
class Component;
class Node;
class Ref;

// What a ScriptHookEvent carries; the value decides the type behind its data pointer.
enum class ScriptHookKind : int32_t {
    nodeEvent = 0,       // data: NodeHookData
    componentEvent = 10, // data: ComponentHookData
    restart = 11,        // data: null
    actionEvent = 12,    // data: ActionHookData
    nodeNotice = 13,     // data: NodeHookData (NodeScriptEvent::paused, resumed, leavingScheduler); answer not used
};

enum class NodeScriptEvent : int32_t {
    onEnter = 0,
    onExit = 1,
    onEnterTransitionDidFinish = 2,
    onExitTransitionDidStart = 3,
    cleanup = 4,
    // Notices (ScriptHookKind::nodeNotice), not steps the script may take over: the node was paused
    // or resumed, or is about to leave its scheduler (still the current one), and what script
    // scheduled on it follows.
    paused = 5,
    resumed = 6,
    leavingScheduler = 7,
};

enum class ComponentScriptEvent : int32_t {
    onEnter = 0,
    onExit = 1,
    onAdd = 2,
    onRemove = 3,
    update = 4,
};

enum class ActionScriptEvent : int32_t {
    step = 0, // parameter: pointer to the float time the action was updated with
};

// The hook records live on the caller's stack for the duration of one deliverScriptEvent call.
struct ScriptHookEvent {
    ScriptHookKind kind;
    void* data;
};

struct NodeHookData {
    Node* node;
    const NodeScriptEvent* code;
};

struct ComponentHookData {
    Component* component;
    const ComponentScriptEvent* code;
};

struct ActionHookData {
    Action* action;
    const ActionScriptEvent* code;
    void* parameter;
};

// The engine's only way to reach the script machine. Main thread only.
class ScriptEngineProtocol {
public:
    virtual ~ScriptEngineProtocol() = default;

    // 2 means JavaScript. Nodes, actions and components store it at construction.
    virtual int32_t scriptKind() const = 0;
    // Keeps target's script object alive at least as long as owner's, for reason (see TieReason.h:
    // each reason of a pair is a tie of its own).
    virtual void linkScriptObject(Ref* owner, Ref* target, TieReason reason) = 0;
    // As linkScriptObject, but never makes target's script object: only one script asked for is
    // kept. For owners that hold every object of a kind the engine makes (the director, an action
    // manager, an event dispatcher, a texture cache), whose script objects nothing asked for.
    virtual void keepScriptObject(Ref* owner, Ref* target, TieReason reason)
    {
        linkScriptObject(owner, target, reason);
    }
    // As keepScriptObject, but never makes owner's script object either: carried out only while both
    // have one that script asked for. For an object that names what it works on (an action its
    // target), so that script reaching the one reaches the other's own script object.
    virtual void followScriptObject(Ref* owner, Ref* target, TieReason reason)
    {
        keepScriptObject(owner, target, reason);
    }
    // Undoes the linkScriptObject, keepScriptObject or followScriptObject of that pair for reason; the
    // pair stays tied while it has another reason.
    virtual void unlinkScriptObject(Ref* owner, Ref* target, TieReason reason) = 0;
    // How many of ref's references are script's: one for each script object ref has (its finalizer
    // gives it back), and one for each object tied to ref that nothing but its own script objects
    // holds. A holder asking whether anything still uses ref leaves them out: what only script holds
    // is freed by a collection once nothing in script refers to it. None without a script engine.
    virtual unsigned int scriptReferenceCount(Ref* /*ref*/) const { return 0; }
    // The engine copies script callbacks from one of its objects into another (a clone): the copies
    // made until the matching endCallbackCopy belong to copy (null when the copy failed). Pairs nest,
    // an inner pair naming an inner copy. Nothing by default.
    virtual void beginCallbackCopy() {}
    virtual void endCallbackCopy(Ref* /*copy*/) {}
    // Unlinks every child from node, depth first.
    virtual void unlinkChildrenRecursive(Node* node) = 0;
    virtual void dropHandler(int32_t id) = 0;
    // Non-zero means the script consumed the event.
    virtual int32_t deliverScriptEvent(ScriptHookEvent* event) = 0;
    // Set by the script side when a script method calls a node's native life-cycle method.
    virtual void setCallFromScript(bool flag) = 0;
    virtual bool isCallFromScript() const = 0;
};

// Holds the installed script engine, at most one. Main thread only.
class ScriptEngineManager {
public:
    // Created on first use with no engine; null only when that allocation fails.
    static ScriptEngineManager* getInstance();
    // Deletes the installed engine and the manager; safe to call when none exists.
    static void destroyInstance();

    // The installed engine (owned by the manager) or null.
    ScriptEngineProtocol* currentEngine() const { return _engine; }
    // Takes ownership of engine; a different engine installed before is deleted.
    void setScriptEngine(ScriptEngineProtocol* engine);

    // True when the script handled the event and the native method must skip its own work.
    // A call made from script clears the called-from-script flag and returns false.
    static bool sendNodeEventToJS(Node* node, NodeScriptEvent code);
    // Like sendNodeEventToJS, but a call made from script leaves the flag for the base node's call.
    static bool sendNodeEventToJSExtended(Node* node, NodeScriptEvent code);
    // Tells the script what happened to a node (NodeScriptEvent::paused, resumed, leavingScheduler);
    // the called-from-script flag is neither read nor cleared.
    static void sendNodeNoticeToJS(Node* node, NodeScriptEvent notice);
    // Offers a component notification; a call made from script clears the flag and sends nothing.
    static void sendComponentEventToJS(Component* component, ComponentScriptEvent code);
    static bool sendActionEventToJS(Action* action, ActionScriptEvent code, void* parameter);

    ScriptEngineManager(const ScriptEngineManager&) = delete;
    ScriptEngineManager& operator=(const ScriptEngineManager&) = delete;

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();

    ScriptEngineProtocol* _engine = nullptr;
};

} // namespace qf
