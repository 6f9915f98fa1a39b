/*
 * Recycles runtime objects through one registry of idle lists keyed by class. returnToPool clears
 * an object and then stores or deletes it depending on the class's maximum, and takeFromPool hands
 * stored objects out again. Because clearing happens on return, a borrowed object needs no further
 * reset. The registry also holds the limits, the callback and the hash code counter.
 */
#include "dragonBones/runtime/core/BaseObject.h"

#include "dragonBones/runtime/core/DragonBones.h"

#include <algorithm>

namespace dragonBones {

namespace {

struct PoolRegistry {
    unsigned nextHashCode = 0;
    std::size_t defaultMaxCount = BaseObject::DefaultMaxCount;
    std::map<std::size_t, std::size_t> maxCounts;
    std::map<std::size_t, std::vector<BaseObject*>> pools;
    std::function<void(BaseObject*, int)> callback;

    std::size_t maxCountOf(std::size_t classTypeIndex) const
    {
        const auto found = maxCounts.find(classTypeIndex);
        return found != maxCounts.end() ? found->second : defaultMaxCount;
    }
};

// Never destroyed: idle objects stay valid for static destructors that return objects at exit.
PoolRegistry& registry()
{
    static PoolRegistry* s_registry = new PoolRegistry();
    return *s_registry;
}

void truncatePool(std::vector<BaseObject*>& pool, std::size_t maxCount)
{
    // Removes from the back, so the most recently returned objects are deleted first.
    while (pool.size() > maxCount) {
        BaseObject* object = pool.back();
        pool.pop_back();
        delete object;
    }
}

} // namespace

// The code is taken at construction, so an object keeps it through every trip to the pool and
// back.
BaseObject::BaseObject() : hashCode(registry().nextHashCode++) {}

BaseObject::~BaseObject() = default;

void BaseObject::setRecycleOrDeleteCallback(const std::function<void(BaseObject*, int)>& callback)
{
    registry().callback = callback;
}

void BaseObject::setMaxCount(std::size_t classTypeIndex, std::size_t maxCount)
{
    PoolRegistry& pools = registry();
    if (classTypeIndex != 0) {
        pools.maxCounts[classTypeIndex] = maxCount;
        truncatePool(pools.pools[classTypeIndex], maxCount);
        return;
    }
    pools.defaultMaxCount = maxCount;
    // Explicit limits are overwritten too, since maxCountOf would otherwise still prefer them to
    // the new default.
    for (auto& entry : pools.maxCounts) {
        entry.second = maxCount;
    }
    for (auto& entry : pools.pools) {
        truncatePool(entry.second, maxCount);
    }
}

void BaseObject::clearPool(std::size_t classTypeIndex)
{
    PoolRegistry& pools = registry();
    if (classTypeIndex != 0) {
        truncatePool(pools.pools[classTypeIndex], 0);
        return;
    }
    for (auto& entry : pools.pools) {
        truncatePool(entry.second, 0);
    }
}

std::size_t BaseObject::getPoolSize(std::size_t classTypeIndex)
{
    const auto found = registry().pools.find(classTypeIndex);
    return found != registry().pools.end() ? found->second.size() : 0;
}

BaseObject* BaseObject::takeFromPool(std::size_t classTypeIndex)
{
    auto found = registry().pools.find(classTypeIndex);
    if (found == registry().pools.end() || found->second.empty()) {
        return nullptr;
    }
    BaseObject* object = found->second.back();
    found->second.pop_back();
    object->_isInPool = false;
    return object;
}

void BaseObject::returnToPool()
{
    PoolRegistry& pools = registry();
    // A copy: the callback may replace itself.
    const auto callback = pools.callback;
    // Storing the object a second time would let two borrowers receive the same one, so it is
    // neither cleared nor pushed again.
    if (_isInPool) {
        logError("an object was returned to its pool twice");
        if (callback) {
            callback(this, RecycledCode);
        }
        return;
    }
    // Clearing comes before the size check, because it may itself return other objects and so fill
    // the pool.
    _onClear();
    const std::size_t classTypeIndex = getClassTypeIndex();
    std::vector<BaseObject*>& pool = pools.pools[classTypeIndex];
    // With a maximum of 2, two idle objects are kept and a third is deleted.
    if (pool.size() < pools.maxCountOf(classTypeIndex)) {
        _isInPool = true;
        pool.push_back(this);
        if (callback) {
            callback(this, RecycledCode);
        }
        return;
    }
    // Called before the deletion, while the object can still be read.
    if (callback) {
        callback(this, DeletedCode);
    }
    delete this;
}

} // namespace dragonBones
