// Listeners that change the tracks of the state that is notifying them: every kind of notification,
// heard by the state's listener or by an entry's own, clears, replaces or queues entries from inside
// every call that delivers notifications. Nothing may touch an entry after it is freed (the sanitizer
// build sees it), and a call whose new entry a listener freed answers null.
#include "SpineTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using spine_test::Loaded;

namespace {

// A moves the bone for one second and fires its event at 0.5, so it takes several steps to be
// heard. B fires at time 0, as soon as it is applied.
const char* const skeletonJson = R"({
  "bones": [ { "name": "root" }, { "name": "b", "parent": "root" } ],
  "slots": [ { "name": "s", "bone": "b" } ],
  "events": { "ev": { "int": 1 } },
  "animations": {
    "A": { "bones": { "b": { "translate": [ { "time": 0, "x": 0 }, { "time": 1, "x": 100 } ] } },
           "events": [ { "time": 0.5, "name": "ev" } ] },
    "B": { "bones": { "b": { "translate": [ { "time": 0, "x": 200 }, { "time": 1, "x": 200 } ] } },
           "events": [ { "time": 0, "name": "ev" } ] }
  }
})";

// Indexed by the event type, so the names must keep the order of the enum. The masks below give
// each type one bit, and 0x3f covers these six.
const char* const kindNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
constexpr unsigned bit(spEventType type) { return 1u << type; }
constexpr unsigned kAllKinds = 0x3f;

// What a listener does to its own state, once.
struct Action {
    const char* name;
    // Receives the animation B for the actions that start or queue one; the others ignore it.
    std::function<void(spAnimationState*, spAnimation* b)> run;
};

// All of them work on track 0 or on every track, so they hit the very entries being notified
// about.
const Action actions[] = {
    {"clearTracks", [](spAnimationState* s, spAnimation*) { spAnimationState_clearTracks(s); }},
    {"clearTrack", [](spAnimationState* s, spAnimation*) { spAnimationState_clearTrack(s, 0); }},
    {"setAnimation", [](spAnimationState* s, spAnimation* b) { spAnimationState_setAnimation(s, 0, b, 0); }},
    {"addAnimation", [](spAnimationState* s, spAnimation* b) { spAnimationState_addAnimation(s, 0, b, 0, 0); }},
    {"setEmptyAnimation", [](spAnimationState* s, spAnimation*) { spAnimationState_setEmptyAnimation(s, 0, 0.1f); }},
    {"setEmptyAnimations", [](spAnimationState* s, spAnimation*) { spAnimationState_setEmptyAnimations(s, 0.1f); }},
    {"addEmptyAnimation", [](spAnimationState* s, spAnimation*) { spAnimationState_addEmptyAnimation(s, 0, 0.1f, 0); }},
};

// The one listener of a case: on the first notification of its kind it runs the action.
struct Reentry {
    // Found through the state's rendererObject, since a listener is a plain function without a
    // user argument. It must outlive the state's last notification.
    spEventType kind;
    const Action* action;
    spAnimation* b;
    bool acted = false;

    static void listener(spAnimationState* state, spEventType type, spTrackEntry*, spEvent*) {
        auto* self = static_cast<Reentry*>(state->rendererObject);
        if (type == self->kind && !self->acted) {
            // Set before the action runs, because the action can raise the same kind again and
            // would otherwise call itself without end.
            self->acted = true;
            self->action->run(state, self->b);
        }
    }
};

class ListenerReentry : public ::testing::Test {
protected:
    ListenerReentry() : loaded(skeletonJson) {}

    Loaded loaded;
};

// Whether entry is one the state still holds on some track (current, queued or mixing out).
bool held(spAnimationState* state, const spTrackEntry* entry) {
    for (int i = 0; i < state->tracksCount; ++i)
        for (spTrackEntry* current = state->tracks[i]; current; current = current->mixingFrom)
            for (spTrackEntry* e = current; e; e = e->next)
                if (e == entry) return true;
    return false;
}

void step(spAnimationState* state, spSkeleton* skeleton, float dt) {
    spAnimationState_update(state, dt);
    spAnimationState_apply(state, skeleton);
}

TEST_F(ListenerReentry, EveryListenerKindMayChangeTheTracksInsideEveryCall) {
    spAnimation* a = loaded.animation("A");
    spAnimation* b = loaded.animation("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The state before the call: entries whose notifications the call delivers.
    const std::function<std::vector<spTrackEntry*>(spAnimationState*, spSkeleton*)> unapplied =
        [a](spAnimationState* s, spSkeleton*) {
            // The entry has never been applied, so replacing it interrupts, ends and disposes it
            // within the same call instead of mixing it out.
            return std::vector<spTrackEntry*>{spAnimationState_setAnimation(s, 0, a, 0)};
        };
    const std::function<std::vector<spTrackEntry*>(spAnimationState*, spSkeleton*)> emptyTrack =
        [](spAnimationState*, spSkeleton*) { return std::vector<spTrackEntry*>{}; };
    const std::function<std::vector<spTrackEntry*>(spAnimationState*, spSkeleton*)> mixingAndQueued =
        [a, b](spAnimationState* s, spSkeleton* skeleton) {
            spTrackEntry* first = spAnimationState_setAnimation(s, 0, a, 1);
            // Applying the first entry once lets the second mix from it, so that clearing meets a
            // current, a mixing and a queued entry together.
            step(s, skeleton, 0.1f);
            spTrackEntry* second = spAnimationState_setAnimation(s, 0, b, 1);
            return std::vector<spTrackEntry*>{first, second, spAnimationState_addAnimation(s, 0, a, 0, 0)};
        };
    const std::function<std::vector<spTrackEntry*>(spAnimationState*, spSkeleton*)> playingThenQueued =
        [a, b](spAnimationState* s, spSkeleton*) {
            return std::vector<spTrackEntry*>{spAnimationState_setAnimation(s, 0, a, 0),
                                              spAnimationState_addAnimation(s, 0, b, 0, 0)};
        };
    struct Outer {
        const char* name;
        std::function<std::vector<spTrackEntry*>(spAnimationState*, spSkeleton*)> prepare;
        // The entry the call hands back, if it hands one back.
        std::function<spTrackEntry*(spAnimationState*, spSkeleton*)> call;
        bool handsBack;
        // Both masks are exact: a kind outside them must not be heard either.
        unsigned heardByState;    // the kinds the call delivers
        unsigned heardByEntries;  // of those, the ones about entries made before the call
    };
    // The start of the new entry is left out here and added for the state's listener alone, as the
    // listener on the earlier entries cannot hear it.
    const unsigned replaced = bit(SP_ANIMATION_INTERRUPT) | bit(SP_ANIMATION_END) | bit(SP_ANIMATION_DISPOSE);
    const unsigned ended = bit(SP_ANIMATION_END) | bit(SP_ANIMATION_DISPOSE);
    const Outer outers[] = {
        {"setAnimation", unapplied,
         [b](spAnimationState* s, spSkeleton*) { return spAnimationState_setAnimation(s, 0, b, 1); }, true,
         replaced | bit(SP_ANIMATION_START), replaced},
        {"addAnimation", emptyTrack,
         [b](spAnimationState* s, spSkeleton*) { return spAnimationState_addAnimation(s, 0, b, 1, 0); }, true,
         bit(SP_ANIMATION_START), 0},
        {"setEmptyAnimation", unapplied,
         [](spAnimationState* s, spSkeleton*) { return spAnimationState_setEmptyAnimation(s, 0, 0.2f); }, true,
         replaced | bit(SP_ANIMATION_START), replaced},
        {"addEmptyAnimation", emptyTrack,
         [](spAnimationState* s, spSkeleton*) { return spAnimationState_addEmptyAnimation(s, 0, 0.2f, 0); }, true,
         bit(SP_ANIMATION_START), 0},
        {"setEmptyAnimations", unapplied,
         [](spAnimationState* s, spSkeleton*) {
             spAnimationState_setEmptyAnimations(s, 0.2f);
             return nullptr;
         },
         false, replaced | bit(SP_ANIMATION_START), replaced},
        {"clearTrack", mixingAndQueued,
         [](spAnimationState* s, spSkeleton*) {
             spAnimationState_clearTrack(s, 0);
             return nullptr;
         },
         false, ended, ended},
        {"clearTracks", mixingAndQueued,
         [](spAnimationState* s, spSkeleton*) {
             spAnimationState_clearTracks(s);
             return nullptr;
         },
         false, ended, ended},
        {"update and apply", playingThenQueued,
         [](spAnimationState* s, spSkeleton* skeleton) {
             // Eight steps of 0.3 make 2.4 seconds, enough to pass A's event at 0.5, its
             // completion at 1 and the change to the queued B.
             for (int i = 0; i < 8; ++i) step(s, skeleton, 0.3f);
             return nullptr;
         },
         false, kAllKinds, kAllKinds},
    };
    // Eight calls, two places for the listener, seven actions and six kinds make 672 cases, each
    // with a fresh state so that nothing carries over.
    for (const Outer& outer : outers) {
        for (bool ownListener : {false, true}) {
            for (const Action& action : actions) {
                for (int kind = SP_ANIMATION_START; kind <= SP_ANIMATION_EVENT; ++kind) {
                    SCOPED_TRACE(std::string(outer.name) +
                                 (ownListener ? ", the entries' own listener " : ", the state's listener ") +
                                 kindNames[kind] + " runs " + action.name);
                    spAnimationStateData* data = spAnimationStateData_create(loaded.data);
                    spAnimationState* state = spAnimationState_create(data);
                    Reentry reentry{static_cast<spEventType>(kind), &action, b};
                    state->rendererObject = &reentry;
                    // Listeners are attached after this step, so the notifications of the
                    // preparation, such as the start of A, are not counted.
                    const std::vector<spTrackEntry*> before = outer.prepare(state, loaded.skeleton);
                    if (ownListener) {
                        // The collected pointers are used only here, before the call, since the
                        // call may free the entries.
                        for (spTrackEntry* entry : before) entry->listener = Reentry::listener;
                    } else {
                        state->listener = Reentry::listener;
                    }
                    spTrackEntry* handedBack = outer.call(state, loaded.skeleton);
                    // Null is a valid answer, as the listener may have freed the new entry.
                    // Anything else must still be on a track.
                    if (outer.handsBack && handedBack) {
                        EXPECT_TRUE(held(state, handedBack)) << "the call handed back an entry already freed";
                    }
                    const unsigned expected = ownListener ? outer.heardByEntries : outer.heardByState;
                    // Checks both directions: an expected kind must have triggered the action, and
                    // an unexpected one must not.
                    EXPECT_EQ(reentry.acted, (expected & bit(static_cast<spEventType>(kind))) != 0);
                    // What the listener left plays on and ends cleanly.
                    for (int i = 0; i < 4; ++i) step(state, loaded.skeleton, 0.4f);
                    // Clearing can still notify the listener, so reentry has to be alive here. The
                    // state is disposed before the data it was created from.
                    spAnimationState_clearTracks(state);
                    spAnimationState_dispose(state);
                    spAnimationStateData_dispose(data);
                }
            }
        }
    }
}

// The hand-back itself: a listener that clears the track inside setAnimation leaves it empty, and
// the call answers null rather than the entry the clearing freed.
TEST_F(ListenerReentry, ACallWhoseNewEntryAListenerFreedAnswersNull) {
    spAnimationStateData* data = spAnimationStateData_create(loaded.data);
    spAnimationState* state = spAnimationState_create(data);
    spAnimationState_setAnimation(state, 0, loaded.animation("A"), 1);
    // Applies A once, so that the next setAnimation interrupts an entry that has really played.
    step(state, loaded.skeleton, 0.1f);
    state->listener = [](spAnimationState* s, spEventType type, spTrackEntry*, spEvent*) {
        // The end and dispose notifications raised by the clearing come back to this listener and
        // fall through the type check, so it does not clear again.
        if (type == SP_ANIMATION_INTERRUPT) spAnimationState_clearTracks(s);
    };
    EXPECT_EQ(spAnimationState_setAnimation(state, 0, loaded.animation("B"), 1), nullptr);
    EXPECT_EQ(spAnimationState_getCurrent(state, 0), nullptr);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(data);
}

}  // namespace
