#pragma once

// Pooled base of every runtime object: per-class pools, most recently returned first.
// Objects are borrowed with borrowObject<T>() and given back with returnToPool(); the pool owns idle
// objects, whoever borrowed owns live ones. Main thread only.
#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace dragonBones {

// Declares the class's pool key: the address of a constant of the class, never 0.
#define BIND_CLASS_TYPE(CLASS)                                                   \
public:                                                                          \
    static std::size_t getTypeIndex()                                            \
    {                                                                            \
        static const char* const s_typeName = #CLASS;                            \
        return reinterpret_cast<std::size_t>(&s_typeName);                       \
    }                                                                            \
    std::size_t getClassTypeIndex() const override { return CLASS::getTypeIndex(); }

class BaseObject {
public:
    // Codes given to the recycle-or-delete callback.
    static constexpr int RecycledCode = 0; // the object is (now) idle in its pool
    static constexpr int DeletedCode = 1;  // the pool is full: the object is deleted right after the call

    static constexpr std::size_t DefaultMaxCount = 5000;

    // Called when returnToPool puts an object into its pool (code 0, also for an object already
    // there) or is about to delete it because the pool is full (code 1). Clearing a pool or lowering
    // its maximum deletes idle objects without a call.
    static void setRecycleOrDeleteCallback(const std::function<void(BaseObject*, int)>& callback);
    // classTypeIndex 0 sets the default maximum and overwrites every explicit one; extra idle
    // objects are deleted.
    static void setMaxCount(std::size_t classTypeIndex, std::size_t maxCount);
    // classTypeIndex 0 empties every pool.
    static void clearPool(std::size_t classTypeIndex = 0);
    static std::size_t getPoolSize(std::size_t classTypeIndex);

    template <class T>
    static T* borrowObject()
    {
        if (BaseObject* idle = takeFromPool(T::getTypeIndex())) {
            return static_cast<T*>(idle);
        }
        return new (std::nothrow) T();
    }

    const unsigned hashCode;

    virtual ~BaseObject();
    virtual std::size_t getClassTypeIndex() const = 0;
    // Clears the object and keeps it idle in its pool, or deletes it when the pool is full.
    void returnToPool();
    bool isInPool() const { return _isInPool; }

protected:
    BaseObject();
    // Releases what the object references and resets every field to its default.
    virtual void _onClear() = 0;

private:
    static BaseObject* takeFromPool(std::size_t classTypeIndex);

    bool _isInPool = false;
};

} // namespace dragonBones
