#pragma once

namespace se {
class Object;
}

// The script class "SocketIO" on the global object, over the Socket.IO client: the static
// "connect" gives an object for one endpoint, which sends, emits, disconnects and takes one handler
// per event name with "on"; every event of the endpoint reaches the handler of its name with one
// argument (the event's text, or null). An object is kept, handlers and all, until its connection
// has closed or it has left its endpoint (frame/WorkInFlight.h). Returns true. Main thread only.
bool register_all_socketio(se::Object* global);
