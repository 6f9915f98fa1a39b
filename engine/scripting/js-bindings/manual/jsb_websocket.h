#pragma once

namespace se {
class Object;
}

// The script class "WebSocket" on the global object, over qf::network::WebSocket: the browser's
// interface (constructor with URL and sub-protocols, send, close, readyState, the constants on the
// constructor) with the events "open", "message", "close" and "error" handed to the handler
// properties "onopen" and the others, read when each event arrives. An object is kept, handlers and
// all, from its construction until its connection has closed (frame/WorkInFlight.h). Returns true.
// Main thread only.
bool register_all_websocket(se::Object* global);
