#pragma once

#include <functional>
#include <string>

namespace qf {
class Event;
class EventCustom;
class EventDispatcher;
class EventListenerCustom;
} // namespace qf

namespace se {
class Object;
}

// Keeps the script objects of touches and textures from being collected while the engine uses
// them: a touch's object is rooted from the event in which it begins to the one in which it ends or
// is cancelled (so scripts see one object through a whole gesture), and a texture's object, once
// script has one, is kept by the texture cache's object while the texture is cached. A registered
// listener's script object (with every callback and property on it) lives while the listener is
// registered: the dispatcher ties it to its node's or its own script object; it is rooted when that
// keeper has none (always for a fixed-priority listener, whose dispatcher's may not exist).
// Installed on the director's event dispatcher and texture cache at every start of the script
// engine; installing again replaces. Main thread only.
void installKeepAliveHooks();

// Roots the script object that a listener callback made for a touch or mouse event until the
// gesture ends: for touches, when no touch is in progress any more after a dispatch; for the mouse,
// after a dispatch while no button is held. Released at the latest when the script engine cleans up.
void holdEventForGesture(qf::Event* event, se::Object* object);

// EventDispatcher::addCustomEventListener as script calls it: the listener's script object is made
// before the listener is registered, so that it is kept while registered (above) and can hold the
// script function, which then goes with it once it is removed. Null when the listener cannot be made.
qf::EventListenerCustom* addCustomListenerForScript(qf::EventDispatcher* dispatcher, const std::string& eventName,
                                                   const std::function<void(qf::EventCustom*)>& callback);
