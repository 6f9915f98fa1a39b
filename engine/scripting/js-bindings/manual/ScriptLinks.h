#pragma once

// Links that engine objects keep without a reference, because the engine keeps alive what they name
// while they are set: an action's targets, a node's parent, a component's owner, a sprite's or a
// particle system's batch node. Set from script they may name a node nothing else keeps, which the
// object would then use after it was freed. So a link script sets ties the named object's script
// object to the linking object's: the named object lives while the linking object can be reached
// from script (a running action's script object is held by its manager, a child's by its parent).
// Main thread only.

#include "scene/ScriptHooks.h"

namespace qf {
class Component;
class Node;
class ParticleBatchNode;
class ParticleSystem;
class Scene;
class Sprite;
class SpriteBatchNode;
} // namespace qf

namespace jsb {

// Every getter that names what holds a piece (its parent, its owner, its batch node, its scene)
// answers it as script reads it, by one rule: while the holder holds the piece it is answered; once
// script can no longer reach the holder (its script objects were collected and nothing else holds
// it, so that it goes at the frame's end) the piece is let go first and null is answered. The piece
// (or its ancestor that the holder holds) leaves the holder then and there, without a cleanup, as it
// would when that holder is destroyed: what script reads and what the engine does agree, and a piece
// answered without a holder can be added elsewhere at once.
qf::Node* parentForScript(qf::Node* child);
qf::Node* ownerForScript(qf::Component* component);
qf::SpriteBatchNode* batchNodeForScript(qf::Sprite* sprite);
qf::ParticleBatchNode* batchNodeForScript(qf::ParticleSystem* system);
qf::Scene* sceneForScript(qf::Node* node);

template <class T>
struct Undeduced {
    using type = T;
};

// Calls (self->*set)(linked), tying linked to self and untying previous, what the link named before,
// for reason (an action's target is tied for the reason the action itself ties it, so that a stop
// unties both). Linked is previous's type; linked may be anything that converts to it (a
// jsb::NonNull argument).
template <class Self, class Linked, class Setter>
void setLinkFromScript(Self* self, typename Undeduced<Linked*>::type linked, Linked* previous, Setter set,
                       qf::TieReason reason = qf::TieReason::Link)
{
    if (linked) {
        qf::tieScriptObjects(self, linked, reason);
    }
    (self->*set)(linked);
    if (previous && previous != linked) {
        qf::untieScriptObjects(self, previous, reason);
    }
}

} // namespace jsb
