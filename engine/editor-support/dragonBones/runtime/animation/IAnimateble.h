#pragma once

// Anything a world clock advances.
namespace dragonBones {

class WorldClock;

class IAnimateble {
public:
    virtual ~IAnimateble() = default;
    virtual void advanceTime(float passedTime) = 0;
    // The clock that advances this object, null when none; set by WorldClock::add / remove.
    virtual WorldClock* getClock() const { return _clock; }
    virtual void setClock(WorldClock* value) { _clock = value; }

private:
    WorldClock* _clock = nullptr;
};

} // namespace dragonBones
