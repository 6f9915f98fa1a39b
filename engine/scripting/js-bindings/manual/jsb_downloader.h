#pragma once

namespace se {
class Object;
}

// The class "Downloader" in the namespace object "jsb": file downloads from script, with the
// downloader's error, progress and success callbacks as script functions (called on the main
// thread). Each script object owns its native downloader, which its finalizer deletes; while a
// task is under way the script object is kept (frame/WorkInFlight.h). Returns true. Main thread only.
bool register_all_network(se::Object* global);
