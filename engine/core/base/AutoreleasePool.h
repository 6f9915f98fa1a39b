#pragma once

#include <string>
#include <vector>

namespace qf {

class Ref;

// A list of pending releases: every entry stands for one release at the next drain. The pool does not
// retain what it holds, and the same object may appear several times. Main thread only.
class AutoreleasePool {
public:
    // Pushes the new pool on the manager's stack, making it the current pool. Pools are created and
    // destroyed in stack order.
    explicit AutoreleasePool(const std::string& name);
    // Drains the pool, then pops it off the manager's stack.
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every entry once, oldest first. Objects autoreleased while the drain runs wait for the
    // next drain.
    void clear();
    const std::string& getName() const;

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

// Process-wide stack of autorelease pools; the top one is current. Main thread only.
class AutoreleasePoolManager {
public:
    // Creates the manager and its first pool ("qf autorelease pool") on first use.
    static AutoreleasePoolManager* getInstance();
    // Deletes every pool (each releases what it holds) and the manager; the next getInstance() starts
    // afresh.
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;

private:
    friend class AutoreleasePool;

    AutoreleasePoolManager();
    ~AutoreleasePoolManager();
    AutoreleasePoolManager(const AutoreleasePoolManager&) = delete;
    AutoreleasePoolManager& operator=(const AutoreleasePoolManager&) = delete;

    void push(AutoreleasePool* pool);
    void pop();

    std::vector<AutoreleasePool*> _poolStack;
};

} // namespace qf
