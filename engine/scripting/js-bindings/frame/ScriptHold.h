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
// handed it to its native, it seals it: a copy made after that belongs to another native object (a
// clone of an action or a widget, or a copy the engine makes to call it), which may outlive the
// owner, so it roots what it holds while it lives, unless a CopyScope hands it to the script object
// of the native that copied it (a clone made from script). The hold does not keep the owner alive.
// Once the owner or the held object has been collected, or the script machine cleaned up (which
// empties every hold), held() and self() answer null. Main thread only, but the last copy may go on
// any thread: letting go then happens on the main thread, as it does at the end of the frame when
// the last copy goes inside a finalizer.

#include <atomic>
#include <cstdint>
#include <vector>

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
    // A copy that shares this record even when sealed: for the caller's own use, while it runs.
    ScriptHold shared() const;

    // While one lives on the script thread, the holds that copies of sealed holds make there (a
    // native cloning itself copies its callbacks) are gathered in the innermost, so that tieTo can
    // hand them to the clone's script object once it is made; those it does not stay rooted.
    class CopyScope {
    public:
        CopyScope();
        ~CopyScope();
        CopyScope(const CopyScope&) = delete;
        CopyScope& operator=(const CopyScope&) = delete;

        // Ties what every gathered copy holds to owner (see ScriptHold::tieTo) and seals it.
        void tieTo(se::Object* owner);

    private:
        friend class ScriptHold;

        std::vector<ScriptHold> _copies;
        CopyScope* _outer;
    };

private:
    struct Record;

    static void release(Record* record);

    Record* _record = nullptr;
};

} // namespace jsb
