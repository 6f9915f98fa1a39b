#pragma once

// How a native object keeps a script object it stores for script (a listener, a callback, a
// delegate, a call's target or data) without keeping it alive for good.
//
// Tied to an owner, the held object is a hidden property of the owner's script object
// (se::Object::setHiddenProperty), so the collector sees it through the owner and never through a
// root: it lives while the owner is reachable, and a function that refers back to its owner goes
// with it. An owner that cannot carry hidden properties (a plain script object, or none) gets the
// held object rooted instead, as does a rooted hold: that is for what the engine may still call
// while nothing in script keeps it (a callback keyed by an id, a pending load), and the native must
// drop it once the engine no longer may.
//
// Copies share one record; when the last copy goes (the native replaced or cleared its slot, or
// died) the hidden property is deleted or the root dropped. Once the binding that made a hold has
// handed it to its native, it seals it: a copy made after that belongs to another native object,
// which may outlive the owner. When the engine copied it into a clone (qf::CallbackCopy: a cloned
// or reversed call-function action, also inside a cloned or reversed sequence, spawn, repeat, ease,
// speed, reverse time or targeted action; a cloned widget and its widget children; a cloned program
// state or listener), the copy becomes the clone's own: it holds what it holds for the clone's
// script object, which is also what its self() answers, and which the clones around it keep. A hold
// told so (a call-function action's target) that holds its own owner holds the clone's script
// object in the copy. Any
// other copy (one the engine makes to call it) roots what it holds while it lives. The hold does
// not keep the owner alive. Once the owner or the held object has been collected, or the script
// machine cleaned up (which empties every hold), held() and self() answer null. Main thread only,
// but the last copy may go on any thread: letting go then happens on the main thread, as it does
// at the end of the frame when the last copy goes inside a finalizer.

#include <atomic>
#include <cstdint>

namespace qf {
class Ref;
}

namespace se {
class Object;
}

namespace jsb {

class ScriptHold {
public:
    enum class Tie { Owner, Root };

    ScriptHold() = default;
    // Holds held (null holds nothing) for owner, which is also the object self() answers. Without a
    // running script machine the hold stays empty.
    ScriptHold(se::Object* owner, se::Object* held, Tie tie);
    ScriptHold(const ScriptHold& other);
    ScriptHold(ScriptHold&& other) noexcept;
    ScriptHold& operator=(ScriptHold other) noexcept;
    ~ScriptHold();

    // The held object while its script object lives, else null; no reference added.
    se::Object* held() const;
    // The owner while its script object lives, else null; no reference added.
    se::Object* self() const;
    // Ties what is held to newOwner instead (self() is unchanged): for a function handed to a
    // creation function, which belongs to the object the call makes.
    void tieTo(se::Object* newOwner);
    // The native it was made for has it now: later copies root what they hold (see above).
    void seal();
    // Holding its own owner, a copy of this hold made into a clone holds the clone (see above).
    void copyAsSelf();
    // A copy that shares this record even when sealed: for the caller's own use, while it runs.
    ScriptHold shared() const;

    // Makes the script engine tell the holds of the engine's callback copies (see above).
    static void watchCopies();
    // True while the engine copies callbacks into a clone (on the script thread): a native holding a
    // callback through something its copies share gives a clone's copy a holder of its own.
    static bool isCopyUnderWay();

private:
    struct Record;

    static void release(Record* record);
    // Between the two, copies of sealed holds made on the script thread are gathered for the copy
    // endCopy names, innermost first. When it gathered any, or a copy made inside it got a script
    // object, endCopy makes copy's (attaching those of the copies it ties), hands the gathered copies
    // to it and keeps it rooted until the end of the frame, when its holder has it. Without a copy,
    // or a script object for it, they stay rooted.
    static void beginCopy();
    static void endCopy(qf::Ref* copy);
    // Holds what this holds for owner, which self() answers from now on, and seals it.
    void adopt(se::Object* owner);

    Record* _record = nullptr;
};

} // namespace jsb
