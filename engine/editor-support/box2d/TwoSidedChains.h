#pragma once

#include <box2d/box2d.h>

// Chains collide as Box2D 2.3's do (ChainEdgeCollision.h): solid from both sides, smoothed along
// the chain where it goes on, and with a corner at each free end. Box2D 2.4 evaluates each child
// edge of a chain one-sided, solid only on the right of the chain's direction (a chain drawn left
// to right holds nothing from above, a loop holds only what is outside it when wound
// counter-clockwise and only what is inside when wound clockwise), and as if the chain went on
// past its ends. (Rays hit a chain from both sides in 2.4 already.)
namespace qf::box2d {

using ContactRegisterTable = b2ContactRegister[b2Shape::e_typeCount][b2Shape::e_typeCount];

// Puts the chain contacts with circles and with polygons into the registers, both orders of the
// pair. Runs before anything wraps the registers' destroy functions.
void installTwoSidedChainContacts(ContactRegisterTable& registers);

} // namespace qf::box2d
