#pragma once

namespace se {
class Object;
}

// The audio module in the namespace object "jsb": "AudioProfile", a record of play limits that
// scripts make, read and write, and "AudioEngine", the audio facade as static functions. Returns
// true. Main thread only.
bool register_all_audioengine(se::Object* global);
