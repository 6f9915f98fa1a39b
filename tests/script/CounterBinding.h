#pragma once

#include "scripting/script-engine/SeApi.h"

namespace qf::test {

// A small native type bound to script as "ns.Counter" (and "ns.SubCounter", a native subclass),
// shared by the class, call and benchmark-like tests.
struct Counter {
    explicit Counter(int start) : value(start) {}
    virtual ~Counter() { ++destroyed; }

    int value;
    static int destroyed;
};

struct SubCounter : Counter {
    using Counter::Counter;
};

struct CounterClasses {
    se::Object* ns = nullptr; // holds one reference
    se::Class* counter = nullptr;
    se::Class* subCounter = nullptr;
};

// Publishes the namespace object "ns" on the global object with both classes in it.
// Script surface: new ns.Counter(start), counter.add(n) -> value, counter.fail(),
// counter.value (get/set), counter.ctor(start) for script subclasses, ns.Counter.make(start),
// ns.SubCounter with counter.twice().
CounterClasses registerCounterClasses(se::Object* global);
// Drops the namespace reference; the classes go with the engine's cleanup.
void unregisterCounterClasses(CounterClasses* classes);

} // namespace qf::test
