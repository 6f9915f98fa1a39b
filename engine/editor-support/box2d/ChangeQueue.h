#pragma once

#include <box2d/box2d.h>

#include <functional>

// Box2D frees a body's or a fixture's contacts inside DestroyBody, DestroyFixture, SetEnabled(false)
// and SetType, and reports the end of each touching one from there while the contact is still
// listed: a listener that destroyed again from that report would have Box2D free the same contact
// twice. So while one such change runs, any other waits and runs, in the order asked, as soon as the
// running one has returned. A waiting change whose body, fixture or joint Box2D frees meanwhile is
// dropped.
//
// A callback may also let go of the world itself (script dropping it, collected there): deleting a
// world asked for while any call that calls out runs (a change, a time step, a query, a ray cast, a
// debug draw) waits until the outermost such call has returned. Main thread only.
namespace qf::box2d {

// Runs change now, or queues it while another change runs; subject is the body, fixture or joint
// it acts on. A change is a call that calls out.
void runOrDefer(void* subject, std::function<void()> change);

// Whether a change is running (a time step now would free contacts under it).
bool changeRunning();

// Marks a call into a world that calls out (listeners, callbacks, a drawer) while it lives. The
// outermost one runs, when it ends, the deletions that waited, in the order asked.
class CallingOut {
public:
    CallingOut();
    ~CallingOut();
    CallingOut(const CallingOut&) = delete;
    CallingOut& operator=(const CallingOut&) = delete;
};

// Runs deletion now, or once the outermost call that calls out has returned.
void deleteWhenIdle(std::function<void()> deletion);

// A change the library refuses inside a step (a mass worked out while the world is locked) waits
// for the world's step to return: World::Step runs the world's waiting changes, in the order asked.
void runAfterStep(const b2World* world, std::function<void()> change);
void runChangesAfterStep(const b2World* world);

} // namespace qf::box2d
