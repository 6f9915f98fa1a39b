#pragma once

namespace se {
class Object;
}

// The script class "XMLHttpRequest" on the global object, over the native XMLHttpRequest: its
// handlers ("onload" and the others) are read from the script object when each event fires and are
// called with the object as `this` and no arguments. Between the send and the end of a request the
// script object is kept as work in flight (frame/WorkInFlight.h). Returns true. Main thread only.
bool register_all_xmlhttprequest(se::Object* global);
