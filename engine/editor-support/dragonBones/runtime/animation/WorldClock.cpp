/*
 * Steps a list of registered objects by one scaled time step. Registration lives in two places
 * that must agree, the list entry here and the clock pointer in the object, so add, remove and
 * clear change both. Removal during a step leaves a null hole, which keeps the running loop's
 * indices valid until the holes are squeezed out after it.
 */
#include "dragonBones/runtime/animation/WorldClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dragonBones {

WorldClock WorldClock::clock;

namespace {
float wallClockSeconds()
{
    using namespace std::chrono;
    // Reduced as integer milliseconds before the conversion: a float keeps about 24 bits, too few
    // for a long uptime.
    return float(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 86400000) * 0.001f;
}
} // namespace

WorldClock::WorldClock() : time(wallClockSeconds()) {}

WorldClock::~WorldClock()
{
    clear();
}

void WorldClock::advanceTime(float passedTime)
{
    if (!(passedTime >= 0.f)) {
        passedTime = 0.f;
    }
    passedTime *= timeScale;
    time += std::fabs(passedTime);
    if (passedTime == 0.f) {
        return;
    }
    const std::size_t count = _animatebles.size();
    for (std::size_t i = 0; i < count && i < _animatebles.size(); ++i) {
        if (IAnimateble* animateble = _animatebles[i]) {
            animateble->advanceTime(passedTime);
        }
    }
    _animatebles.erase(std::remove(_animatebles.begin(), _animatebles.end(), nullptr), _animatebles.end());
}

bool WorldClock::contains(const IAnimateble* value) const
{
    return value != nullptr && std::find(_animatebles.begin(), _animatebles.end(), value) != _animatebles.end();
}

void WorldClock::add(IAnimateble* value)
{
    if (value == nullptr || contains(value)) {
        return;
    }
    // Must come before setClock(this) below, because the previous clock's remove() sets the
    // object's clock to null.
    if (WorldClock* previous = value->getClock(); previous != nullptr && previous != this) {
        previous->remove(value);
    }
    _animatebles.push_back(value);
    value->setClock(this);
}

void WorldClock::remove(IAnimateble* value)
{
    const auto found = std::find(_animatebles.begin(), _animatebles.end(), value);
    if (value == nullptr || found == _animatebles.end()) {
        return;
    }
    *found = nullptr;
    value->setClock(nullptr);
}

void WorldClock::clear()
{
    for (IAnimateble*& animateble : _animatebles) {
        if (animateble != nullptr) {
            IAnimateble* value = animateble;
            // Emptied first, so a remove() made from within setClock finds no entry and returns.
            animateble = nullptr;
            value->setClock(nullptr);
        }
    }
}

} // namespace dragonBones
