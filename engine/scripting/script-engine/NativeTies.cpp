#include "scripting/script-engine/NativeTies.h"

#include "core/base/Ref.h"
#include "core/base/RefWatch.h"
#include "scene/Node.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/PointerTable.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/TieList.h"

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace se::ties {

namespace {

using Links = detail::TieList;
using LinkTable = detail::PointerTable<Links>;

// Every tie the engine reported and has not undone, both ways round, on the thread that reports
// ties; with each tie in its owner's list, the reasons it was tied for (the low 32 bits, one for each
// reason) and those of them made by follow (the high 32): a tie all of whose reasons follow never
// gives its owner a script object. Kept for the life of the process: objects may be destroyed by
// static destructors at exit.
struct Book {
    LinkTable ownersOf;
    LinkTable heldBy;
    std::thread::id thread = std::this_thread::get_id();
};

Book& book()
{
    static auto* instance = new Book();
    return *instance;
}

uint64_t bitOf(qf::TieReason reason)
{
    return uint64_t{1} << static_cast<unsigned>(reason);
}

constexpr unsigned kFollowedShift = 32;
constexpr uint64_t kAllReasons = 0xFFFFFFFFu;

Links* linksOf(LinkTable* table, qf::Ref* key)
{
    Links* links = table->findValue(key);
    if (!links) {
        table->emplace(key, Links());
        links = table->findValue(key);
    }
    return links;
}

void remove(LinkTable* table, qf::Ref* key, qf::Ref* value)
{
    Links* links = table->findValue(key);
    if (!links) {
        return;
    }
    links->remove(value);
    if (links->empty()) {
        table->erase(key);
    }
}

// The reasons of a tie, or null when owner has not tied held; valid until the book changes.
uint64_t* reasonsOf(qf::Ref* owner, qf::Ref* held)
{
    Links* helds = book().heldBy.findValue(owner);
    return helds ? helds->valueOf(held) : nullptr;
}

// Books reason for the pair (made by follow or not); false when the pair had it already.
bool add(qf::Ref* owner, qf::Ref* held, qf::TieReason reason, bool followed)
{
    Book& ties = book();
    uint64_t* reasons = reasonsOf(owner, held);
    if (!reasons) {
        Links* owners = linksOf(&ties.ownersOf, held);
        Links* helds = linksOf(&ties.heldBy, owner);
        if (!owners || !helds) {
            return false;
        }
        owners->add(owner);
        helds->add(held);
        reasons = helds->valueOf(held);
    }
    const uint64_t bit = bitOf(reason);
    const bool had = (*reasons & bit) != 0;
    *reasons |= bit;
    const uint64_t followedBit = bit << kFollowedShift;
    *reasons = followed ? *reasons | followedBit : *reasons & ~followedBit;
    return !had;
}

// Takes reason from the pair; true when that was its last.
bool removeReason(qf::Ref* owner, qf::Ref* held, qf::TieReason reason)
{
    uint64_t* reasons = reasonsOf(owner, held);
    const uint64_t bit = bitOf(reason);
    if (!reasons || (*reasons & bit) == 0) {
        return false;
    }
    *reasons &= ~(bit | bit << kFollowedShift);
    if ((*reasons & kAllReasons) != 0) {
        return false;
    }
    Book& ties = book();
    remove(&ties.ownersOf, held, owner);
    remove(&ties.heldBy, owner, held);
    return true;
}

bool isTied(qf::Ref* owner, qf::Ref* held)
{
    return reasonsOf(owner, held) != nullptr;
}

bool isFollowing(qf::Ref* owner, qf::Ref* held)
{
    const uint64_t* reasons = reasonsOf(owner, held);
    return reasons && (*reasons & kAllReasons) == (*reasons >> kFollowedShift);
}

// Forgets every tie of ref, both ways round.
void forget(qf::Ref* ref)
{
    Book& ties = book();
    if (Links* owners = ties.ownersOf.findValue(ref)) {
        const std::vector<qf::Ref*> copy = owners->items();
        ties.ownersOf.erase(ref);
        for (qf::Ref* owner : copy) {
            remove(&ties.heldBy, owner, ref);
        }
    }
    if (Links* held = ties.heldBy.findValue(ref)) {
        const std::vector<qf::Ref*> copy = held->items();
        ties.heldBy.erase(ref);
        for (qf::Ref* object : copy) {
            remove(&ties.ownersOf, object, ref);
        }
    }
}

// Script objects are made and attached only on a running machine outside its clean-up and its
// collections.
bool isUsable()
{
    const ScriptEngine* engine = ScriptEngine::getInstance();
    return engine->isValid() && !engine->isInCleanup() && !engine->isGarbageCollecting();
}

Object* scriptObjectOf(void* native)
{
    return native_conversion::findMappedObject(native);
}

// The class an owner's script object is made of: the one registered for its type, else, for a node
// of a type script has no class for (a label's letter), the node's.
Class* ownerClassOf(qf::Ref* owner)
{
    if (Class* cls = findBindingClassType(owner)) {
        return cls;
    }
    auto* node = dynamic_cast<qf::Node*>(owner);
    return node ? findBindingClassType(node) : nullptr;
}

// Gives owner a script object when it has none and something ties it in turn (so that its script
// object lives as long as that tie): mapping it attaches it to its owners (making theirs likewise)
// and attaches to it what it holds. An owner nothing ties is held by native code alone, which keeps
// no script object alive: it gets none.
void giveScriptObject(qf::Ref* owner)
{
    if (scriptObjectOf(owner) || !book().ownersOf.findValue(owner)) {
        return;
    }
    if (Class* cls = ownerClassOf(owner)) {
        Value ownerValue;
        native_ptr_to_seval(owner, cls, &ownerValue);
    }
}

void forgetDestroyed(qf::Ref* ref)
{
    Book& ties = book();
    // An object let go of on a worker thread was never tied (ties are made on the engine's thread),
    // and the book is not this thread's to read.
    if (std::this_thread::get_id() != ties.thread) {
        return;
    }
    forget(ref);
}

void watchDestroyedObjects()
{
    static bool watching = false;
    if (!watching) {
        watching = true;
        qf::setRefDestroyedHook(forgetDestroyed);
    }
}

bool isHeldByScriptAlone(qf::Ref* object)
{
    const unsigned int script = native_conversion::scriptObjectsReferencesOn(object);
    return script != 0 && object->getReferenceCount() <= script;
}

void tieHeld(qf::Ref* owner, qf::Ref* held, qf::TieReason reason, bool makeHeld)
{
    if (!owner || !held || owner == held) {
        return;
    }
    // The book first, on this thread: destructions are watched from here on.
    book();
    watchDestroyedObjects();
    // A tie booked before was carried out whenever both script objects were there: tying again
    // carries it out again (making held's script object if need be), keeping again does nothing.
    if (!add(owner, held, reason, false) && !makeHeld) {
        return;
    }
    if (!isUsable()) {
        return;
    }
    Object* ownerObject = scriptObjectOf(owner);
    if (Object* heldObject = scriptObjectOf(held)) {
        if (ownerObject) {
            ownerObject->attachObject(heldObject, TieReason::Native);
        } else {
            // Made now, the owner's script object attaches held's as it is mapped; made by its
            // creation function later, likewise.
            const Value heldValue(heldObject, true);
            giveScriptObject(owner);
        }
        return;
    }
    if (!ownerObject || !makeHeld) {
        return;
    }
    // Nothing else may keep the owner's script object alive (a dispatcher that script looked up once
    // and dropped), and making held's below may collect. A collection may also have condemned it
    // since it was looked up: then it is as if it had none.
    const Value ownerValue(ownerObject, true);
    if (ownerObject->_isCondemned()) {
        return;
    }
    if (Class* cls = findBindingClassType(held)) {
        // Mapping it attaches it to its owners; the new script object owns one reference of held,
        // which its class finalizer gives back.
        Value heldValue;
        native_ptr_to_seval(held, cls, &heldValue);
    }
}

} // namespace

void tie(qf::Ref* owner, qf::Ref* held, qf::TieReason reason)
{
    tieHeld(owner, held, reason, true);
}

void keep(qf::Ref* owner, qf::Ref* held, qf::TieReason reason)
{
    tieHeld(owner, held, reason, false);
}

void follow(qf::Ref* owner, qf::Ref* held, qf::TieReason reason)
{
    if (!owner || !held || owner == held) {
        return;
    }
    book();
    watchDestroyedObjects();
    if (!add(owner, held, reason, true) || !isUsable()) {
        return;
    }
    Object* ownerObject = scriptObjectOf(owner);
    Object* heldObject = ownerObject ? scriptObjectOf(held) : nullptr;
    if (heldObject) {
        ownerObject->attachObject(heldObject, TieReason::Native);
    }
}

void untie(qf::Ref* owner, qf::Ref* held, qf::TieReason reason)
{
    if (!owner || !held || !removeReason(owner, held, reason)) {
        return;
    }
    Object* ownerObject = scriptObjectOf(owner);
    Object* heldObject = ownerObject ? scriptObjectOf(held) : nullptr;
    if (heldObject) {
        ownerObject->detachObject(heldObject, TieReason::Native);
    }
}

unsigned int scriptReferencesOn(qf::Ref* native)
{
    unsigned int count = native_conversion::scriptObjectsReferencesOn(native);
    if (const Links* owners = book().ownersOf.findValue(native)) {
        for (qf::Ref* owner : owners->items()) {
            if (isHeldByScriptAlone(owner)) {
                ++count;
            }
        }
    }
    return count;
}

void wrapperMapped(void* native, Object* wrapper)
{
    Book& ties = book();
    const Links* owners = ties.ownersOf.findValue(native);
    const Links* held = ties.heldBy.findValue(native);
    if ((!owners && !held) || !isUsable()) {
        return;
    }
    // Found under that address, native is the object the engine tied. Attaching runs script, which
    // may change the ties: each tie is checked again before it is carried out.
    auto* object = static_cast<qf::Ref*>(native);
    const std::vector<qf::Ref*> ownersNow = owners ? owners->items() : std::vector<qf::Ref*>();
    const std::vector<qf::Ref*> heldNow = held ? held->items() : std::vector<qf::Ref*>();
    for (qf::Ref* heldNative : heldNow) {
        Object* heldObject = scriptObjectOf(heldNative);
        if (heldObject && isTied(object, heldNative)) {
            wrapper->attachObject(heldObject, TieReason::Native);
        }
    }
    for (qf::Ref* owner : ownersNow) {
        if (!isTied(owner, object)) {
            continue;
        }
        if (Object* ownerObject = scriptObjectOf(owner)) {
            ownerObject->attachObject(wrapper, TieReason::Native);
        } else if (!isFollowing(owner, object)) {
            giveScriptObject(owner);
        }
    }
}

} // namespace se::ties
