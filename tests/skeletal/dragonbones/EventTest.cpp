// Events and their order: fades, start, keyframe crossings over looping and finite animations
// (each key once per pass, across loop wraps), bone events and sounds.
#include "DragonBonesTestSupport.h"

namespace {

using namespace dbtest;

std::string eventAnimation(const std::string& animation)
{
    // The argument may hold several animation objects separated by commas.
    return skeleton(R"("bone":[{"name":"b"}],"slot":[],"skin":[{}],"animation":[)" + animation + "]");
}

// Durations add up to key positions: e0 at frame 0, e5 at frame 5 and the bone's be3 and snd3 at
// frame 3, that is at 0, 0.5 and 0.3 s. The last bone key carries no event.
const char* const kEventsOnBone = R"({"name":"m","duration":10,"playTimes":2,
    "frame":[{"duration":5,"event":"e0"},{"duration":5,"event":"e5"}],
    "bone":[{"name":"b","frame":[{"duration":3},{"duration":4,"event":"be3","sound":"snd3"},{"duration":3,"transform":{"x":1}}]}]})";

TEST(DragonBonesEvents, PlayDispatchesFadeInAndStartDuringTheCall)
{
    Rig rig(eventAnimation(kEventsOnBone));
    ASSERT_TRUE(rig.ok());
    // Without a fade time the three state events come inside the call. The key on frame 0 is not
    // among them; it fires with the first tick.
    rig.animation().play("m");
    EXPECT_EQ(rig.takeEvents(), (Events{"fadeIn", "fadeInComplete", "start"}));
}

TEST(DragonBonesEvents, BoneEventsMergeIntoTheMainListOverTwoPlays)
{
    Rig rig(eventAnimation(kEventsOnBone));
    ASSERT_TRUE(rig.ok());
    rig.animation().play("m");
    rig.takeEvents();
    // The playhead stands at 0.3, 0.6, 0.9, 1.2, 1.5, 1.8 and 2.1 s. Tick 4 passes 1 s, so the
    // loop event comes before the next play's e0; tick 5 crosses 1.3 and 1.5. Tick 7 passes 2 s,
    // the end of the second and last play, where complete replaces another e0. A sound precedes
    // the event of the same key.
    const Events expected[] = {
        {"frameEvent e0", "soundEvent snd3 @b", "frameEvent be3 @b"},
        {"frameEvent e5"},
        {},
        {"loopComplete", "frameEvent e0"},
        {"soundEvent snd3 @b", "frameEvent be3 @b", "frameEvent e5"},
        {},
        {"loopComplete", "complete"},
        {},
    };
    for (std::size_t tick = 0; tick < std::size(expected); ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick + 1));
        rig.tick(0.3f);
        EXPECT_EQ(rig.takeEvents(), expected[tick]);
    }
    EXPECT_TRUE(rig.animation().getState("m")->isCompleted());
}

TEST(DragonBonesEvents, LoopingForeverWithUnevenTicks)
{
    Rig rig(eventAnimation(kEventsOnBone));
    ASSERT_TRUE(rig.ok());
    // The 0 overrides the two plays given in the animation and loops without end.
    rig.animation().play("m", 0);
    rig.takeEvents();
    // The second tick goes from 0.15 to 1.05 s and crosses two key positions, the wrap and frame 0
    // of the next play, reported in the order of time. The third ends at 1.95 s, short of the next
    // wrap.
    const std::pair<float, Events> ticks[] = {
        {0.15f, {"frameEvent e0"}},
        {0.9f, {"soundEvent snd3 @b", "frameEvent be3 @b", "frameEvent e5", "loopComplete", "frameEvent e0"}},
        {0.9f, {"soundEvent snd3 @b", "frameEvent be3 @b", "frameEvent e5"}},
    };
    for (const auto& [step, expected] : ticks) {
        rig.tick(step);
        EXPECT_EQ(rig.takeEvents(), expected);
    }
}

// Timeline text, step length and the events expected from each successive tick.
struct MainListCase {
    const char* name;
    const char* frames;
    float step;
    std::vector<Events> perTick;
};

TEST(DragonBonesEvents, MainListCrossingTable)
{
    // With steps of 0.25 s the keys at 0.3 and 0.7 s are reported at 0.5 and 0.75 s, by the first
    // tick that reaches or passes them. The wrap at 1 s brings e0 again, 1.25 s brings nothing,
    // and 1.5 s brings e3.
    const MainListCase cases[] = {
        {"two keyframes, 0.3 s", R"([{"duration":5,"event":"e0"},{"duration":5,"event":"e5"}])", 0.3f,
         {{"frameEvent e0"}, {"frameEvent e5"}, {}, {"loopComplete", "frameEvent e0"}, {"frameEvent e5"}, {},
          {"loopComplete", "frameEvent e0"}}},
        // Steps exact in binary: the wrap lands on frame 0, whose key fires in that tick.
        {"two keyframes, 0.125 s", R"([{"duration":5,"event":"e0"},{"duration":5,"event":"e5"}])", 0.125f,
         {{"frameEvent e0"}, {}, {}, {"frameEvent e5"}, {}, {}, {}, {"loopComplete", "frameEvent e0"}, {}, {}}},
        {"three keyframes, 0.25 s", R"([{"duration":3,"event":"e0"},{"duration":4,"event":"e3"},{"duration":3,"event":"e7"}])",
         0.25f, {{"frameEvent e0"}, {"frameEvent e3"}, {"frameEvent e7"}, {"loopComplete", "frameEvent e0"}, {}, {"frameEvent e3"}}},
        {"end keyframe fires at every wrap, before the next play's frame 0",
         R"([{"duration":5,"event":"e0"},{"duration":5,"event":"e5"},{"duration":0,"event":"eEnd"}])", 0.3f,
         {{"frameEvent e0"}, {"frameEvent e5"}, {}, {"frameEvent eEnd", "loopComplete", "frameEvent e0"}, {"frameEvent e5"}, {},
          {"frameEvent eEnd", "loopComplete", "frameEvent e0"}}},
    };
    for (const MainListCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig(eventAnimation(std::string(R"({"name":"m","duration":10,"playTimes":0,"frame":)") + testCase.frames + "}"));
        ASSERT_TRUE(rig.ok());
        rig.animation().play("m");
        rig.takeEvents();
        for (std::size_t tick = 0; tick < testCase.perTick.size(); ++tick) {
            rig.tick(testCase.step);
            EXPECT_EQ(rig.takeEvents(), testCase.perTick[tick]) << "tick " << tick + 1;
        }
    }
}

TEST(DragonBonesEvents, SingleKeyframeFiresOncePerLoop)
{
    // A timeline with one key has no neighbour to cross into, so it takes the wrap to fire it
    // again: at 0.5 s it fires, at 0.8 s it stays silent, and at 1.1 s it follows the loop event.
    Rig rig(eventAnimation(R"({"name":"m","duration":10,"playTimes":0,"frame":[{"duration":10,"event":"only"}]})"));
    ASSERT_TRUE(rig.ok());
    rig.animation().play("m");
    rig.takeEvents();
    rig.tick(0.5f);
    EXPECT_EQ(rig.takeEvents(), (Events{"frameEvent only"}));
    rig.tick(0.3f);
    EXPECT_EQ(rig.takeEvents(), Events{});
    rig.tick(0.3f);
    EXPECT_EQ(rig.takeEvents(), (Events{"loopComplete", "frameEvent only"}));
}

TEST(DragonBonesEvents, CrossFadeEventsFollowTheStateOrder)
{
    Rig rig(eventAnimation(R"({"name":"A","duration":10,"playTimes":0},{"name":"B","duration":10,"playTimes":0})"));
    ASSERT_TRUE(rig.ok());
    // Both states send the same event types here, so the entries need the state's name.
    rig.withStateNames = true;
    rig.animation().play("A");
    rig.tick(0.1f);
    rig.takeEvents();
    rig.animation().fadeIn("B", 0.4f);
    // With a fade time the call itself sends nothing; the fade events wait for the next tick.
    EXPECT_EQ(rig.takeEvents(), Events{});
    // Four ticks make up the 0.4 s. Within a tick the older state A reports before B. B's start
    // comes only with the end of its fade, since its playhead is paused until then.
    const Events expected[] = {
        {"fadeOut (A)", "fadeIn (B)"},
        {},
        {},
        {"fadeOutComplete (A)", "fadeInComplete (B)", "start (B)"},
        {},
    };
    for (const Events& tick : expected) {
        rig.tick(0.1f);
        EXPECT_EQ(rig.takeEvents(), tick);
    }
    EXPECT_EQ(rig.animation().getStates().size(), 1u);
}

TEST(DragonBonesEvents, ReplacedStatesReportTheirFadeOutInsidePlay)
{
    Rig rig(eventAnimation(R"({"name":"A","duration":10,"playTimes":0},{"name":"B","duration":10,"playTimes":0})"));
    ASSERT_TRUE(rig.ok());
    rig.withStateNames = true;
    rig.animation().play("A");
    rig.tick(0.1f);
    rig.takeEvents();
    rig.animation().play("B");
    // A fade time of 0 runs A's whole fade-out and B's whole fade-in inside play(), and A has left
    // the list without a further tick.
    EXPECT_EQ(rig.takeEvents(), (Events{"fadeOut (A)", "fadeOutComplete (A)", "fadeIn (B)", "fadeInComplete (B)", "start (B)"}));
    ASSERT_EQ(rig.animation().getStates().size(), 1u);
    EXPECT_EQ(rig.animation().getStates().front()->getName(), "B");
}

TEST(DragonBonesEvents, EventObjectsGoBackToTheirPoolAfterDispatch)
{
    Rig rig(eventAnimation(kEventsOnBone));
    ASSERT_TRUE(rig.ok());
    std::vector<dragonBones::EventObject*> seen;
    // This replaces the rig's recording listener, so takeEvents() would return nothing in this
    // test.
    rig.display()->listener = [&seen](dragonBones::EventObject* event) {
        EXPECT_FALSE(event->isInPool());
        seen.push_back(event);
    };
    rig.animation().play("m");
    rig.tick(0.3f);
    ASSERT_FALSE(seen.empty());
    for (dragonBones::EventObject* event : seen) {
        // The pointers can still be read because a pooled object is kept for reuse and not freed.
        EXPECT_TRUE(event->isInPool());
    }
}

// The key with both an event and an action sits on frame 5, at 0.5 s.
const char* const kActionAnimations = R"({"name":"m","duration":10,"playTimes":0,"frame":[{"duration":5},{"duration":5,"action":"n","event":"go"}]},
    {"name":"n","duration":10,"playTimes":0})";

TEST(DragonBonesEvents, MainKeyframeActionPlaysAnotherAnimationAfterTheEvents)
{
    Rig rig(eventAnimation(kActionAnimations));
    ASSERT_TRUE(rig.ok());
    rig.withStateNames = true;
    rig.animation().play("m");
    rig.tick(0.3f);
    // The first tick stops at 0.3 s, before the key. Its events are dropped, so the next list
    // holds just what the crossing at 0.5 s sets off.
    rig.takeEvents();
    rig.tick(0.3f);
    // The event first, then the action's start request with its own fade events.
    EXPECT_EQ(rig.takeEvents(), (Events{"frameEvent go (m)", "fadeOut (m)", "fadeOutComplete (m)", "fadeIn (n)",
                                        "fadeInComplete (n)", "start (n)"}));
    EXPECT_EQ(rig.animation().getLastAnimationName(), "n");
}

// heard lists all that may arrive: the events up to and including the one that disposes the
// armature.
struct DisposingListenerCase {
    const char* disposeOn;
    int ticks; // of 0.3 s after the start
    Events heard;
};

TEST(DragonBonesEvents, AListenerThatDisposesTheArmatureEndsItsEventsAndActions)
{
    const DisposingListenerCase cases[] = {
        // Inside the start: "fadeInComplete" and "start" were queued behind it.
        {"fadeIn", 0, {"fadeIn"}},
        // The keyframe's action would start "n", with fade and start events of its own.
        {"frameEvent", 2, {"fadeIn", "fadeInComplete", "start", "frameEvent go"}},
    };
    for (const DisposingListenerCase& disposing : cases) {
        SCOPED_TRACE(disposing.disposeOn);
        Rig rig(eventAnimation(kActionAnimations));
        ASSERT_TRUE(rig.ok());
        Events heard;
        // Disposes the armature in the middle of a dispatch, while later events or an action may
        // still be waiting. The runtime must drop them instead of working on for a disposed
        // armature.
        rig.display()->listener = [&](dragonBones::EventObject* event) {
            heard.push_back(event->type + (event->name.empty() ? "" : " " + event->name));
            if (event->type == disposing.disposeOn) {
                rig.armature->dispose();
            }
        };
        rig.animation().play("m");
        // The first row runs no tick, as its armature is already disposed when play() returns. In
        // the second, the key at 0.5 s is crossed by the second tick.
        for (int tick = 0; tick < disposing.ticks; ++tick) {
            rig.tick(0.3f);
        }
        EXPECT_EQ(heard, disposing.heard);
        // Disposal must have taken effect by the time the outer call has returned, not merely have
        // been requested.
        EXPECT_TRUE(rig.armature->isInPool());
    }
}

} // namespace
