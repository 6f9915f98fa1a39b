#pragma once

// Shared enumerations, small records and the log seam of the DragonBones runtime.
#include <functional>
#include <string>

namespace dragonBones {

enum class DisplayType : int { None = -1, Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3 };

enum class ArmatureType : int { None = -1, Armature = 0, MovieClip = 1, Stage = 2 };

enum class BlendMode : int {
    None = -1, Normal = 0, Add = 1, Alpha = 2, Darken = 3, Difference = 4, Erase = 5, HardLight = 6,
    Invert = 7, Layer = 8, Lighten = 9, Multiply = 10, Overlay = 11, Screen = 12, Subtract = 13
};

enum class AnimationFadeOutMode : int { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4 };

enum class ActionType : int { Play = 0 };

enum class EventType : int { Frame = 0, Sound = 1 };

struct Point {
    float x = 0.f;
    float y = 0.f;
};

struct Rectangle {
    float x = 0.f;
    float y = 0.f;
    float width = 0.f;
    float height = 0.f;
};

// Every error of the runtime (bad data, misuse) goes through this one line sink; stderr by default.
using LogHandler = std::function<void(const std::string&)>;
void setLogHandler(LogHandler handler);
void logError(const std::string& message);
// What a read took in a sane form instead of as written (the data still loads) goes through a sink
// of its own, so that a host that turns errors into the reason of a failed load still shows it;
// standard output ("dragonBones: ...", flushed) by default.
void setNoteHandler(LogHandler handler);
void logNote(const std::string& message);

} // namespace dragonBones
