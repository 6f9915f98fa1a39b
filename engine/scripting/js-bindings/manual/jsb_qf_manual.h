#pragma once

namespace se {
class Object;
}

// The manual core module: the script API of the "qf" classes that the generator does not produce,
// installed on the classes and prototypes the core module registered before. Returns true. Main
// thread only.
bool register_all_qf_manual(se::Object* global);

// Its action conveniences: "repeat", "repeatForever", "_speed" and "easing" on qf.ActionInterval,
// qf.CallFunc's "create" and "initWithFunction", and "create" and "initWithDuration" of the
// Bezier and spline actions, which take their points as an array.
void registerActionConveniences(se::Object* ns);
