#include "scripting/js-bindings/frame/ScriptHold.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptingCore.h"
#include "scripting/script-engine/WeakHandle.h"

#include <cstdio>
#include <new>
#include <utility>
#include <vector>

namespace jsb {

namespace {

using se::internal::WeakHandle;

// Hidden property names are never reused, so that a hold that goes late never deletes a newer one.
uint64_t s_tieSerials = 0;
// The machine whose cleanup lets go of every hold (its hook list empties with each cleanup).
uint32_t s_watchedMachine = 0;
// A copy under way (qf::CallbackCopy): the copies of sealed holds made for it, and whether a copy
// made inside it (a cloned sequence's action, a cloned widget's child) was given a script object.
struct CopyUnderWay {
    std::vector<ScriptHold> holds;
    bool holdsScriptObjects = false;
};

// Innermost last; script thread only. Never destroyed: nothing may reach the machine at exit.
std::vector<CopyUnderWay>& copiesUnderWay()
{
    static auto* copies = new std::vector<CopyUnderWay>();
    return *copies;
}

// The script objects given to copies this frame, each rooted until the frame ends: by then what holds
// the copy (the action or widget it was copied into, script) keeps it, and a copy nothing holds goes.
std::vector<ScriptHold>& keptUntilFrameEnd()
{
    static auto* kept = new std::vector<ScriptHold>();
    return *kept;
}

void keepUntilFrameEnd(se::Object* object)
{
    std::vector<ScriptHold>& kept = keptUntilFrameEnd();
    if (kept.empty()) {
        CleanupTask::pushTaskToAutoReleasePool([] {
            std::vector<ScriptHold> ending;
            ending.swap(keptUntilFrameEnd());
        });
    }
    kept.emplace_back(nullptr, object, ScriptHold::Tie::Root);
}

struct TieName {
    explicit TieName(uint64_t serial)
    {
        std::snprintf(text, sizeof text, "qf.held.%llu", static_cast<unsigned long long>(serial));
    }
    char text[40];
};

JSContextRef context()
{
    return se::ScriptEngine::getInstance()->_getContext();
}

bool isLive(se::Object* obj, WeakHandle watch)
{
    return obj && se::internal::isWeakHandleLive(watch) && obj->isAlive();
}

} // namespace

struct ScriptHold::Record {
    std::atomic<uint32_t> references{1};
    // What self() answers, watched so that a collected owner is never used.
    se::Object* self = nullptr;
    WeakHandle selfWatch = nullptr;
    // The object whose hidden property holds `held` (null when rooted or holding nothing).
    se::Object* owner = nullptr;
    WeakHandle ownerWatch = nullptr;
    uint64_t tie = 0;
    se::Object* held = nullptr;
    WeakHandle heldWatch = nullptr;
    bool rooted = false;
    bool sealed = false;
    bool copiesAsSelf = false;
    // Records that still hold something, for the machine's cleanup.
    Record* previous = nullptr;
    Record* next = nullptr;

    static Record*& first()
    {
        static Record* head = nullptr;
        return head;
    }

    bool holds() const { return self || held; }

    // Makes newSelf (or none) what self() answers, letting go of the one before.
    void setSelf(se::Object* newSelf)
    {
        if (newSelf) {
            newSelf->incRef();
        }
        if (self) {
            se::internal::releaseWeakHandle(context(), selfWatch);
            self->decRef();
        }
        self = newSelf;
        selfWatch = newSelf ? se::internal::createWeakHandle(context(), newSelf->_getJSObject()) : nullptr;
    }

    void link()
    {
        next = first();
        if (next) {
            next->previous = this;
        }
        first() = this;
    }

    void unlink()
    {
        (previous ? previous->next : first()) = next;
        if (next) {
            next->previous = previous;
        }
        previous = next = nullptr;
    }

    // A hidden property of newOwner; false, with nothing changed, when it cannot carry one.
    bool tieToOwner(se::Object* newOwner)
    {
        if (!newOwner || !newOwner->isAlive() || se::ScriptEngine::getInstance()->isGarbageCollecting()) {
            return false;
        }
        const uint64_t serial = ++s_tieSerials;
        if (!newOwner->setHiddenProperty(TieName(serial).text, se::Value(held))) {
            return false;
        }
        untie();
        newOwner->incRef();
        owner = newOwner;
        ownerWatch = newOwner == self ? nullptr : se::internal::createWeakHandle(context(), newOwner->_getJSObject());
        tie = serial;
        if (!heldWatch) {
            heldWatch = se::internal::createWeakHandle(context(), held->_getJSObject());
        }
        if (rooted) {
            held->unroot();
            rooted = false;
        }
        return true;
    }

    // Holds newHeld instead of what it held, rooted until tied again.
    void replaceHeld(se::Object* newHeld)
    {
        untie();
        if (rooted) {
            held->unroot();
            rooted = false;
        }
        se::internal::releaseWeakHandle(context(), heldWatch);
        held->decRef();
        newHeld->incRef();
        held = newHeld;
        heldWatch = se::internal::createWeakHandle(context(), newHeld->_getJSObject());
        root();
    }

    void root()
    {
        if (!rooted) {
            held->root();
            rooted = true;
        }
    }

    void untie()
    {
        if (!owner) {
            return;
        }
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isInCleanup() && isLive(owner, ownerWatch ? ownerWatch : selfWatch)) {
            owner->deleteHiddenProperty(TieName(tie).text);
        }
        se::internal::releaseWeakHandle(context(), ownerWatch);
        ownerWatch = nullptr;
        owner->decRef();
        owner = nullptr;
        tie = 0;
    }

    // Lets go of everything; the record itself stays for the copies still around.
    void letGo()
    {
        if (!holds()) {
            return;
        }
        untie();
        if (held) {
            if (rooted) {
                held->unroot();
            }
            se::internal::releaseWeakHandle(context(), heldWatch);
            held->decRef();
        }
        setSelf(nullptr);
        held = nullptr;
        heldWatch = nullptr;
        rooted = false;
        unlink();
    }

    static void letGoOfAll()
    {
        while (Record* record = first()) {
            record->letGo();
        }
    }

    static void finish(Record* record)
    {
        record->letGo();
        delete record;
    }
};

ScriptHold::ScriptHold(se::Object* owner, se::Object* held, Tie tie)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup() || !context()) {
        return;
    }
    if (owner && !owner->isAlive()) {
        owner = nullptr;
    }
    if (held && !held->isAlive()) {
        held = nullptr;
    }
    if (!owner && !held) {
        return;
    }
    auto* record = new (std::nothrow) Record();
    if (!record) {
        qf::log("jsb: out of memory for a script callback; it is not kept");
        return;
    }
    if (s_watchedMachine != engine->getVMId()) {
        s_watchedMachine = engine->getVMId();
        engine->addBeforeCleanupHook(Record::letGoOfAll);
    }
    record->link();
    record->setSelf(owner);
    if (held) {
        held->incRef();
        record->held = held;
        if (tie == Tie::Root || !record->tieToOwner(owner)) {
            record->root();
        }
    }
    _record = record;
}

ScriptHold::ScriptHold(const ScriptHold& other)
{
    if (other._record && other._record->sealed && isScriptThread()) {
        if (se::Object* held = other.held()) {
            *this = ScriptHold(other.self(), held, Tie::Root);
            if (_record) {
                _record->copiesAsSelf = other._record->copiesAsSelf;
            }
            if (!copiesUnderWay().empty() && _record) {
                copiesUnderWay().back().holds.push_back(shared());
            }
            return;
        }
    }
    *this = other.shared();
}

ScriptHold::ScriptHold(ScriptHold&& other) noexcept
    : _record(std::exchange(other._record, nullptr))
{
}

ScriptHold& ScriptHold::operator=(ScriptHold other) noexcept
{
    std::swap(_record, other._record);
    return *this;
}

ScriptHold::~ScriptHold()
{
    release(_record);
}

se::Object* ScriptHold::held() const
{
    if (!_record || !_record->held) {
        return nullptr;
    }
    if (!_record->rooted && !se::internal::isWeakHandleLive(_record->heldWatch)) {
        return nullptr;
    }
    return _record->held->isAlive() ? _record->held : nullptr;
}

se::Object* ScriptHold::self() const
{
    return _record && isLive(_record->self, _record->selfWatch) ? _record->self : nullptr;
}

void ScriptHold::tieTo(se::Object* newOwner)
{
    if (held() && newOwner != _record->owner) {
        _record->tieToOwner(newOwner);
    }
}

void ScriptHold::seal()
{
    if (_record) {
        _record->sealed = true;
    }
}

void ScriptHold::copyAsSelf()
{
    if (_record) {
        _record->copiesAsSelf = true;
    }
}

ScriptHold ScriptHold::shared() const
{
    ScriptHold copy;
    copy._record = _record;
    if (_record) {
        _record->references.fetch_add(1, std::memory_order_relaxed);
    }
    return copy;
}

void ScriptHold::adopt(se::Object* owner)
{
    if (se::Object* held = this->held()) {
        Record* record = _record;
        if (record->copiesAsSelf && held == record->self && held != owner) {
            record->replaceHeld(owner);
        }
        if (record->self != owner) {
            record->setSelf(owner);
        }
        record->tieToOwner(owner);
    }
    seal();
}

void ScriptHold::watchCopies()
{
    if (ScriptingCore* core = ScriptingCore::getInstance()) {
        core->setCallbackCopyWatch({beginCopy, endCopy});
    }
}

bool ScriptHold::isCopyUnderWay()
{
    return isScriptThread() && !copiesUnderWay().empty();
}

void ScriptHold::beginCopy()
{
    if (isScriptThread()) {
        copiesUnderWay().emplace_back();
    }
}

void ScriptHold::endCopy(qf::Ref* copy)
{
    std::vector<CopyUnderWay>& copies = copiesUnderWay();
    // A copy begun before the watch was set, or on another thread, gathered nothing.
    if (!isScriptThread() || copies.empty()) {
        return;
    }
    CopyUnderWay ended = std::move(copies.back());
    copies.pop_back();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if ((ended.holds.empty() && !ended.holdsScriptObjects) || !copy || !engine->isValid() || engine->isInCleanup()
        || engine->isGarbageCollecting()) {
        return;
    }
    // Mapping it attaches the script objects of the copies inside it, which it ties already.
    se::Value object;
    if (!native_ptr_to_seval(copy, &object) || !object.isObject()) {
        return;
    }
    for (ScriptHold& hold : ended.holds) {
        hold.adopt(object.toObject());
    }
    keepUntilFrameEnd(object.toObject());
    if (!copies.empty()) {
        copies.back().holdsScriptObjects = true;
    }
}

void ScriptHold::release(Record* record)
{
    if (!record || record->references.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (!isScriptThread()) {
        // Only the main thread may touch script objects.
        qf::Director::getInstance()->getScheduler()->performFunctionInEngineThread(
            [record] { Record::finish(record); });
        return;
    }
    if (record->holds() && se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        // Inside a finalizer: no property may change, and a root dropped now would never reach the
        // machine.
        CleanupTask::pushTaskToAutoReleasePool([record] { Record::finish(record); });
        return;
    }
    Record::finish(record);
}

} // namespace jsb
