/*
 * Connects native objects with the script objects that stand for them: finding or making a
 * wrapper, getting a checked native pointer out of one, and converting touch lists both ways. It
 * also judges whether a reference-counted object survives only through script objects already
 * collected, by comparing its reference count with the references those objects account for.
 */
#include "scripting/script-engine/NativeConversions.h"

#include "core/base/Log.h"
#include "core/events/Touch.h"
#include "scene/Node.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Internal.h"

#include <unordered_set>

namespace native_conversion {

se::Object* findMappedObject(void* native)
{
    const auto iter = se::NativePtrToObjectMap::find(native);
    return iter == se::NativePtrToObjectMap::end() ? nullptr : iter->second;
}

namespace {

// Objects whose last reference a finalizer handed the current autorelease pool.
std::unordered_set<const qf::Ref*>& pooledByFinalizers()
{
    static std::unordered_set<const qf::Ref*> pooled;
    return pooled;
}

} // namespace

// The finalizer's reference stays in the object's count until the pool releases it, so the pointer
// is remembered until the pool runs the task that erases it.
void noteLastReferencePooled(qf::Ref* native)
{
    pooledByFinalizers().insert(native);
    CleanupTask::pushTaskToAutoReleasePool([native] { pooledByFinalizers().erase(native); });
}

unsigned int scriptObjectsReferencesOn(qf::Ref* native)
{
    return se::Object::_referencesOn(native) + (pooledByFinalizers().count(native) ? 1 : 0);
}

bool isHeldOnlyByCollectedScriptObjects(qf::Ref* native)
{
    // Example: a child with count 2, one reference from a collected script object and one from its
    // parent. 2 <= 1 + 1, so the parent is examined; if it is gone too, collected becomes 2 and
    // the child is held by nothing else. With count 3 some other owner exists and the parent is
    // not asked.
    unsigned int collected = scriptObjectsReferencesOn(native);
    // A parent holds its children: one that goes takes them along.
    if (native->getReferenceCount() <= collected + 1) {
        auto* node = dynamic_cast<qf::Node*>(native);
        if (qf::Node* parent = node ? node->getParent() : nullptr; parent && isGoneForScript(parent)) {
            ++collected;
        }
    }
    return collected > 0 && native->getReferenceCount() <= collected;
}

// Calls isHeldOnlyByCollectedScriptObjects, which calls back here for the parent, so the question
// can climb the node tree until a live script object or another owner ends it.
bool isGoneForScript(qf::Ref* native)
{
    if (se::Object* existing = findMappedObject(native)) {
        // Rooted before it is trusted, as toSeval does.
        const se::Value holder(existing, true);
        if (!existing->_isCondemned()) {
            return false;
        }
    }
    return isHeldOnlyByCollectedScriptObjects(native);
}

bool wrapNewObject(void* native, se::Class* cls, bool rooted, const char* typeName, se::Value* ret)
{
    se::Object* obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    if (!obj) {
        if (!cls) {
            qf::log("native_ptr_to_seval: no script class is registered for %s", typeName);
        }
        ret->setNull();
        return false;
    }
    // The wrapper keeps its creation reference for the script object; the class finalizer drops it.
    if (rooted) {
        obj->root();
        obj->setPrivateData(native);
        ret->setObject(obj);
    } else {
        // Here ret does the rooting, and it does so before the native pointer is bound, so a
        // collection cannot take the new object in between.
        ret->setObject(obj, true);
        obj->setPrivateData(native);
    }
    return true;
}

// With an expected class the object must be an instance of it; without one, only a
// reference-counted class passes, and only if the caller allows that.
void* nativePointerOf(const se::Object* obj, se::Class* expected, bool acceptAnyRefCounted)
{
    void* native = boundNativePointerOf(obj);
    if (!native) {
        return nullptr;
    }
    if (expected) {
        return obj->isInstanceOf(expected) ? native : nullptr;
    }
    return acceptAnyRefCounted && BindingClassTypeMap::isRefCounted(obj->_getClass()) ? native : nullptr;
}

void* boundNativePointerOf(const se::Object* obj)
{
    void* native = obj->getPrivateData();
    // A prototype carries the marker instead of a native pointer, so it must never be
    // dereferenced.
    if (!native || native == se::internal::kPrototypeMarker) {
        return nullptr;
    }
    return obj->isInstanceOf(obj->_getClass()) ? native : nullptr;
}

} // namespace native_conversion

bool std_vector_Touch_to_seval(const std::vector<qf::Touch*>& v, se::Value* ret)
{
    // Rooted while the elements are made: each new script object could trigger a collection.
    const se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    se::Value element;
    uint32_t index = 0;
    for (qf::Touch* touch : v) {
        native_ptr_to_seval(touch, &element);
        array->setArrayElement(index++, element);
    }
    // Rooted again through ret, because the handle's own hold ends on return.
    ret->setObject(array.get(), true);
    return true;
}

bool seval_to_std_vector_Touch(const se::Value& v, std::vector<qf::Touch*>* ret)
{
    uint32_t length = 0;
    // A bare touch is no list of touches (its missing length would read as an empty one).
    if (!v.isObject() || !v.toObject()->isArray() || !v.toObject()->getArrayLength(&length)) {
        ret->clear();
        return false;
    }
    se::Object* array = v.toObject();
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        if (!array->getArrayElement(i, &element) || !element.isObject()) {
            ret->clear();
            return false;
        }
        se::Object* obj = element.toObject();
        // An object with no native pointer becomes a null entry, keeping later touches at their
        // positions; one bound to something other than a touch fails the whole list.
        if (!obj->getPrivateData()) {
            ret->push_back(nullptr);
            continue;
        }
        void* native = native_conversion::nativePointerOf<qf::Touch*>(obj);
        if (!native) {
            ret->clear();
            return false;
        }
        ret->push_back(static_cast<qf::Touch*>(native));
    }
    return true;
}
