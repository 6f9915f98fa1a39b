#pragma once

#include <functional>

// Box2D frees a body's or a fixture's contacts inside DestroyBody, DestroyFixture, SetEnabled(false)
// and SetType, and reports the end of each touching one from there while the contact is still
// listed: a listener that destroyed again from that report would have Box2D free the same contact
// twice. So while one such change runs, any other waits and runs, in the order asked, as soon as the
// running one has returned. A waiting change whose body, fixture or joint Box2D frees meanwhile is
// dropped. Main thread only.
namespace qf::box2d {

// Runs change now, or queues it while another change runs; subject is the body, fixture or joint
// it acts on.
void runOrDefer(void* subject, std::function<void()> change);

// Whether a change is running (a time step now would free contacts under it).
bool changeRunning();

} // namespace qf::box2d
