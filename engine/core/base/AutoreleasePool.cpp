#include "core/base/AutoreleasePool.h"

#include "core/base/Ref.h"

#include <new>

namespace qf {

namespace {

constexpr size_t kPoolReservedCapacity = 150;
constexpr size_t kPoolStackReservedCapacity = 10;

AutoreleasePoolManager* s_managerInstance = nullptr;

} // namespace

AutoreleasePool::AutoreleasePool(const std::string& name)
    : _name(name)
{
    _managedObjects.reserve(kPoolReservedCapacity);
    AutoreleasePoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    // A destructor run by a drain may autorelease again; at the end of the pool's life there is no
    // later drain to take those, so drain until nothing is left.
    while (!_managedObjects.empty()) {
        clear();
    }
    AutoreleasePoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Hand the whole array over in one move so that releases which autorelease again land in a fresh
    // array instead of the one being walked.
    std::vector<Ref*> draining;
    draining.swap(_managedObjects);
    for (Ref* object : draining) {
        object->release();
    }
}

const std::string& AutoreleasePool::getName() const
{
    return _name;
}

AutoreleasePoolManager* AutoreleasePoolManager::getInstance()
{
    if (!s_managerInstance) {
        s_managerInstance = new (std::nothrow) AutoreleasePoolManager();
        if (!s_managerInstance) {
            return nullptr;
        }
        // Stored before the first pool is built: the pool's constructor pushes itself onto this manager.
        new AutoreleasePool("qf autorelease pool");
    }
    return s_managerInstance;
}

void AutoreleasePoolManager::destroyInstance()
{
    delete s_managerInstance;
    s_managerInstance = nullptr;
}

AutoreleasePoolManager::AutoreleasePoolManager()
{
    _poolStack.reserve(kPoolStackReservedCapacity);
}

AutoreleasePoolManager::~AutoreleasePoolManager()
{
    while (!_poolStack.empty()) {
        delete _poolStack.back();
    }
}

AutoreleasePool* AutoreleasePoolManager::getCurrentPool() const
{
    return _poolStack.back();
}

void AutoreleasePoolManager::push(AutoreleasePool* pool)
{
    _poolStack.push_back(pool);
}

void AutoreleasePoolManager::pop()
{
    _poolStack.pop_back();
}

} // namespace qf
