#pragma once

namespace se {
class Object;
}

// The manual core module: the script API of the "qf" classes that the generator does not produce,
// installed on the classes and prototypes the core module registered before: the property-list
// parser, sys.localStorage, the listener factories, the touch and texture keep-alive hooks, the
// action conveniences, no-op "retain" and "release", and Texture2D's setTexParameters. Runs at
// every start of the script engine; returns true. Main thread only.
bool register_all_qf_manual(se::Object* global);

// qf.PlistParser.getInstance (the one parser object) and its prototype's parse(text), which turns
// the text of an XML property list into a script value (null when it is no well-formed list).
void registerPlistParser(se::Object* ns);

// "create" on the seven listener classes. The mouse, touch, keyboard and focus listeners read their
// callbacks ("onTouchBegan", "_onKeyPressed", ...) from their own script object at every event, so
// a script may set or replace them after creation; the acceleration and custom listeners take
// their function as an argument.
void registerEventListenerFactories(se::Object* ns);

// Its action conveniences: "repeat", "repeatForever", "_speed" and "easing" on qf.ActionInterval,
// qf.CallFunc's "create" and "initWithFunction", and "create" and "initWithDuration" of the
// Bezier and spline actions, which take their points as an array.
void registerActionConveniences(se::Object* ns);
