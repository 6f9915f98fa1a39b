#pragma once

// Advances a list of animatable objects (armatures) by one shared, scaled time step.
// Holds no ownership. Entries removed are emptied in place and dropped at the next advance.
#include "dragonBones/runtime/animation/IAnimateble.h"

#include <vector>

namespace dragonBones {

class WorldClock : public IAnimateble {
public:
    // The process-wide clock.
    static WorldClock clock;

    float time = 0.f;
    float timeScale = 1.f;

    WorldClock();
    ~WorldClock() override;

    // A NaN or negative step counts as 0; the step is scaled, added to time and, unless 0,
    // handed to every object in registration order (objects added meanwhile wait a tick).
    void advanceTime(float passedTime) override;
    bool contains(const IAnimateble* value) const;
    // Registers value (once) and moves it off its previous clock.
    void add(IAnimateble* value);
    void remove(IAnimateble* value);
    void clear();

private:
    std::vector<IAnimateble*> _animatebles;
};

} // namespace dragonBones
