#pragma once

#include <box2d/box2d.h>

// Chains collide as Box2D 2.3's do: solid from both sides. Box2D 2.4 evaluates each child edge of a
// chain one-sided, solid only on the right of the chain's direction: a chain drawn left to right
// holds nothing from above, a loop holds only what is outside it when wound counter-clockwise and
// only what is inside when wound clockwise. These contacts evaluate the child edge facing
// the side the other shape's centre is on: behind the edge, the edge is taken in the opposite
// direction with its ghost vertices swapped, which keeps the ghost-vertex smoothing along the chain
// on either side. A shape's centre is its circle's position or its polygon's centroid; a polygon's
// side is decided with the neighbouring edges as well, by whether the chain turns convex or concave
// at each end of the edge, as 2.3's edge collider decides it. (Rays hit a chain from both sides in
// 2.4 already.)
namespace qf::box2d {

using ContactRegisterTable = b2ContactRegister[b2Shape::e_typeCount][b2Shape::e_typeCount];

// Puts the two-sided contacts of chains with circles and with polygons into the registers, both
// orders of the pair. Runs before anything wraps the registers' destroy functions.
void installTwoSidedChainContacts(ContactRegisterTable& registers);

} // namespace qf::box2d
