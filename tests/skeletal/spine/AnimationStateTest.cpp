// Animation state: queueing, mixing, interruption, thresholds, time scales and the order of
// listener notifications, step by step over the format's mixing skeleton.
#include "SpineTestSupport.h"

#include <functional>

using spine_test::Loaded;

namespace {

// Every expected position in the tests follows from these curves. The x of "b" is 0 in the setup
// pose; A moves it linearly, so x is 100 times the animation time, while B and C hold it at 200
// and -100. Any value in between therefore shows exactly how much of each animation was mixed in.
// R1 and R2 lie 60 degrees apart across the half turn.
const char* const mixingSkeleton = R"({
  "bones": [ { "name": "root" }, { "name": "b", "parent": "root" } ],
  "slots": [ { "name": "s", "bone": "b", "attachment": "one" } ],
  "skins": { "default": { "s": { "one": { "width": 10, "height": 10 },
                                 "two": { "width": 10, "height": 10 } } } },
  "events": { "evA": { "int": 1 }, "evB": { "string": "hello" } },
  "animations": {
    "A":  { "bones": { "b": { "translate": [ { "time": 0, "x": 0 }, { "time": 1, "x": 100 } ] } },
            "events": [ { "time": 0.5, "name": "evA" } ] },
    "B":  { "bones": { "b": { "translate": [ { "time": 0, "x": 200 }, { "time": 1, "x": 200 } ] } },
            "slots": { "s": { "attachment": [ { "time": 0, "name": "two" } ] } },
            "events": [ { "time": 0, "name": "evB" } ] },
    "C":  { "bones": { "b": { "translate": [ { "time": 0, "x": -100 }, { "time": 1, "x": -100 } ] } } },
    "R1": { "bones": { "b": { "rotate": [ { "time": 0, "angle": 150 }, { "time": 1, "angle": 150 } ] } } },
    "R2": { "bones": { "b": { "rotate": [ { "time": 0, "angle": -150 }, { "time": 1, "angle": -150 } ] } } }
  }
})";

// Indexed by the spEventType value, so the order must match that enum.
const char* const kindNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};

// Records notifications as "phase:kind(animation)" ("event(A:evA)" for events).
struct Recorder {
    // Set by the fixture around each runtime call, so a log entry tells whether it came from an
    // update ("upd"), an apply ("app") or a direct call in between ("set").
    std::string phase = "set";
    std::vector<std::string> log;
    std::vector<spTrackEntry*> disposedByCallback;

    // The runtime takes a plain function pointer, so the recorder is reached through the state's
    // rendererObject, which must be set before any notification arrives. Only event notifications
    // carry an spEvent; the others pass null and get no ":name" part.
    static void listener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event) {
        auto* self = static_cast<Recorder*>(state->rendererObject);
        std::string text = self->phase + ":" + kindNames[type] + "(" + entry->animation->name;
        if (event) text += std::string(":") + event->data->name;
        self->log.push_back(text + ")");
    }
    // Returns the log joined by single spaces and empties it, so each check sees only what
    // happened since the previous take().
    std::string take() {
        std::string joined;
        for (const std::string& item : log) joined += (joined.empty() ? "" : " ") + item;
        log.clear();
        return joined;
    }
};

// Owns one loaded skeleton with its animation state, and routes the state's notifications into the
// recorder. The helpers are public because runSteps(), a free function, calls them.
class StateFixture : public ::testing::Test {
protected:
    StateFixture() : loaded(mixingSkeleton) {
        stateData = spAnimationStateData_create(loaded.data);
        state = spAnimationState_create(stateData);
        state->rendererObject = &recorder;
        state->listener = Recorder::listener;
    }
    ~StateFixture() override {
        // The state goes before the state data it was created from; the loaded skeleton and the
        // recorder are members, so they outlive both.
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
    }

public:
    spTrackEntry* set(const char* name, bool loop, int track = 0) {
        return spAnimationState_setAnimationByName(state, track, name, loop);
    }
    spTrackEntry* add(const char* name, bool loop, float delay, int track = 0) {
        return spAnimationState_addAnimationByName(state, track, name, loop, delay);
    }
    // One frame as a game runs it: the update advances times, starts queued entries and ends
    // finished ones, then the apply poses the skeleton and fires completes and events. An entry
    // that reaches its end in an apply is thus only ended by the following update.
    void step(float dt) {
        recorder.phase = "upd";
        spAnimationState_update(state, dt);
        recorder.phase = "app";
        spAnimationState_apply(state, loaded.skeleton);
        recorder.phase = "set";
    }
    float x() const { return loaded.bone("b")->x; }
    // An empty string stands for a slot that shows nothing.
    std::string attachment() const {
        spAttachment* current = loaded.slot("s")->attachment;
        return current ? current->name : "";
    }
    std::string current(int track = 0) {
        spTrackEntry* entry = spAnimationState_getCurrent(state, track);
        return entry ? entry->animation->name : "";
    }

    Loaded loaded;
    spAnimationStateData* stateData;
    spAnimationState* state;
    Recorder recorder;
};

// What one step must leave behind. A null attachment, current or notifications skips that check;
// an empty current means that track 0 has no entry, and trackTime is then ignored.
struct Step {
    float x;
    const char* attachment;
    const char* current;
    float trackTime;
    const char* notifications;
};

void runSteps(StateFixture* fixture, float dt, const std::vector<Step>& steps,
              const std::function<void(int)>& afterStep = nullptr) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& expected = steps[i];
        fixture->step(dt);
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_NEAR(fixture->x(), expected.x, 1e-3);
        if (expected.attachment) {
            EXPECT_EQ(fixture->attachment(), expected.attachment);
        }
        if (expected.current) {
            EXPECT_EQ(fixture->current(), expected.current);
            if (*expected.current) {
                EXPECT_NEAR(spAnimationState_getCurrent(fixture->state, 0)->trackTime, expected.trackTime, 1e-5);
            }
        }
        if (expected.notifications) {
            // A step with null notifications does not call take(), so its entries stay in the log
            // and would show up in the next step that checks them.
            EXPECT_EQ(fixture->recorder.take(), expected.notifications);
        }
        if (afterStep) afterStep(static_cast<int>(i + 1));
    }
}

class AnimationStateTest : public StateFixture {};

TEST_F(AnimationStateTest, QueuedAnimationMixesInBeforeTheEndAndEndsTheOldOne) {
    spAnimationStateData_setMixByName(stateData, "A", "B", 0.25f);
    set("A", false);
    spTrackEntry* queued = add("B", false, 0);
    // With a delay of 0 the entry starts one mix before the previous one ends: 1 s of A less the
    // 0.25 s mix gives 0.75.
    EXPECT_FLOAT_EQ(queued->delay, 0.75f);
    EXPECT_EQ(recorder.take(), "set:start(A)");
    // In step 7 the mix is 0.125 / 0.25 = 0.5. A, now at 87.5, is first faded towards the setup
    // pose, giving 43.75, and B then pulls that halfway to 200: 43.75 + 156.25 * 0.5 = 121.875.
    // The mix is full in step 8, yet A still completes there and is ended only by the update of
    // step 9.
    runSteps(this, 0.125f,
             {{12.5f, "one", "A", 0.125f, ""},
              {25, "one", "A", 0.25f, ""},
              {37.5f, "one", "A", 0.375f, ""},
              {50, "one", "A", 0.5f, "app:event(A:evA)"},
              {62.5f, "one", "A", 0.625f, ""},
              {75, "one", "A", 0.75f, ""},
              {121.875f, "two", "B", 0.125f, "upd:interrupt(A) upd:start(B) app:event(B:evB)"},
              {200, "two", "B", 0.25f, "app:complete(A)"},
              {200, "two", "B", 0.375f, "upd:end(A) upd:dispose(A)"}});
}

TEST_F(AnimationStateTest, LoopingEntryFiresItsEventAndCompletesEveryLoop) {
    set("A", true);
    recorder.take();
    // At exactly one duration the loop has already wrapped, so the fourth step reads 0 and not
    // 100, in the same apply that reports the completion.
    const float xs[] = {25, 50, 75, 0, 25, 50, 75, 0, 25, 50};
    const char* notes[] = {"", "app:event(A:evA)", "", "app:complete(A)", "", "app:event(A:evA)", "",
                           "app:complete(A)", "", "app:event(A:evA)"};
    for (int i = 0; i < 10; ++i) {
        step(0.25f);
        EXPECT_NEAR(x(), xs[i], 1e-3) << "step " << i + 1;
        EXPECT_EQ(recorder.take(), notes[i]) << "step " << i + 1;
    }
}

TEST_F(AnimationStateTest, InterruptingAMixScalesTheOlderEntriesByMixAlpha) {
    stateData->defaultMix = 0.5f;
    set("A", true);
    recorder.take();
    runSteps(this, 0.125f,
             {{12.5f, "one", "A", 0.125f, ""}, {25, "one", "A", 0.25f, ""}},
             nullptr);
    set("B", true);
    EXPECT_EQ(recorder.take(), "set:interrupt(A) set:start(B)");
    // First step: the mix is 0.25, so A at 37.5 fades to 28.125 and B takes it to 28.125 + 171.875
    // * 0.25 = 71.0938. In the second, A passes 0.5 s without reporting evA, since an entry mixing
    // out drops its events unless its eventThreshold allows them.
    runSteps(this, 0.125f, {{71.0938f, "two", "B", 0.125f, "app:event(B:evB)"}, {112.5f, "two", "B", 0.25f, ""}});
    spTrackEntry* c = set("C", true);
    EXPECT_EQ(recorder.take(), "set:interrupt(B) set:start(C)");
    // B was 0.25 s into its 0.5 s mix when C replaced it, so B may count for only half from here
    // on; otherwise the pose would jump at the interruption.
    EXPECT_FLOAT_EQ(c->mixAlpha, 0.5f);
    // First step, oldest entry first: A at 62.5 keeps 0.25, giving 15.625. B weighs 0.5 * 0.75 =
    // 0.375 and brings it to 84.7656; C at 0.25 then gives 38.5742. The slot is back on "one" at
    // once, because B no longer sets its attachment while it mixes out.
    runSteps(this, 0.125f,
             {{38.5742f, "one", "C", 0.125f, ""},
              {-25, "one", "C", 0.25f, ""},
              {-68.75f, "one", "C", 0.375f, "upd:end(A) upd:dispose(A)"},
              {-100, "one", "C", 0.5f, ""},
              {-100, "one", "C", 0.625f, "upd:end(B) upd:dispose(B)"}});
    EXPECT_EQ(spAnimationState_getCurrent(state, 0)->mixingFrom, nullptr);
}

// The direction is chosen when the mix starts and must hold even when the faded R1 makes the other
// way round shorter, or the bone would flip in mid-mix.
TEST_F(AnimationStateTest, RotationMixKeepsItsDirectionAcrossTheHalfTurn) {
    stateData->defaultMix = 1;
    set("R1", true);
    step(0.125f);
    EXPECT_NEAR(loaded.bone("b")->rotation, 150, 1e-3);
    set("R2", true);
    // In step 7 the mix is 0.875 and R1 has faded to 18.75. The shorter way to -150 would now be
    // -168.75, but the mix keeps turning forwards: 18.75 + 191.25 * 0.875 = 186.0938, which reads
    // as -173.9063.
    const float expected[] = {141.0938f, 136.875f, 137.3438f, 142.5f, 152.3438f, 166.875f, -173.9063f, -150};
    for (float rotation : expected) {
        step(0.125f);
        EXPECT_NEAR(loaded.bone("b")->rotation, rotation, 1e-3);
    }
}

TEST_F(AnimationStateTest, EmptyAnimationFadesBackToSetupAndClearsTheTrack) {
    set("A", true);
    step(0.125f);
    step(0.125f);
    recorder.take();
    spTrackEntry* empty = spAnimationState_setEmptyAnimation(state, 0, 0.5f);
    // The empty entry lives just as long as its mix, so the track clears itself once the fade is
    // over.
    EXPECT_FLOAT_EQ(empty->trackEnd, 0.5f);
    EXPECT_EQ(recorder.take(), "set:interrupt(A) set:start(<empty>)");
    // The empty animation has no length, so it completes in its first apply. Only A's fade moves
    // the bone: 37.5 * 0.75 = 28.125, then 50 * 0.5 = 25, down to the setup value 0.
    runSteps(this, 0.125f,
             {{28.125f, nullptr, "<empty>", 0.125f, "app:complete(<empty>)"},
              {25, nullptr, "<empty>", 0.25f, ""},
              {15.625f, nullptr, "<empty>", 0.375f, ""},
              {0, nullptr, "<empty>", 0.5f, ""},
              {0, nullptr, "", 0, "upd:end(A) upd:dispose(A) upd:end(<empty>) upd:dispose(<empty>)"}});
}

// An entry that was never applied has left no pose to mix from, so B shows 200 from its first step
// in spite of the default mix of 0.5 s.
TEST_F(AnimationStateTest, ReplacingAnEntryNeverAppliedEndsItWithoutMixing) {
    stateData->defaultMix = 0.5f;
    set("A", false);
    set("B", false);
    EXPECT_EQ(recorder.take(),
              "set:start(A) set:interrupt(A) set:end(A) set:dispose(A) set:start(B)");
    EXPECT_EQ(spAnimationState_getCurrent(state, 0)->mixingFrom, nullptr);
    step(0.125f);
    EXPECT_NEAR(x(), 200, 1e-4);
    EXPECT_EQ(recorder.take(), "app:event(B:evB)");
}

// The replaced entry had been mixing in from an applied one: that one keeps mixing out into the
// new entry and ends later, rather than being lost with the replaced entry.
TEST_F(AnimationStateTest, ReplacingAnUnappliedEntryKeepsWhatItWasMixingFrom) {
    stateData->defaultMix = 0.25f;
    spTrackEntry* a = set("A", true);
    step(0.125f);
    set("B", true);
    spTrackEntry* c = set("C", true);
    EXPECT_EQ(recorder.take(),
              "set:start(A) set:interrupt(A) set:start(B) set:interrupt(B) set:end(B) set:dispose(B) set:start(C)");
    // B ended without ever being applied, so C takes over A, the last entry that did pose the
    // skeleton.
    EXPECT_EQ(c->mixingFrom, a);
    // Two steps fill the 0.25 s mix; the third is needed because A is ended by the update after
    // that.
    step(0.125f);
    step(0.125f);
    step(0.125f);
    EXPECT_EQ(recorder.take(), "upd:end(A) upd:dispose(A)");
    EXPECT_EQ(c->mixingFrom, nullptr);
    EXPECT_NEAR(x(), -100, 1e-3);
}

// The scales 2 and 0.5 cancel out, so each step of 0.25 s advances the entry by 0.25 s.
TEST_F(AnimationStateTest, EntryAndStateTimeScalesMultiply) {
    spTrackEntry* entry = set("A", false);
    entry->timeScale = 2;
    state->timeScale = 0.5f;
    for (float expected : {25.0f, 50.0f, 75.0f}) {
        step(0.25f);
        EXPECT_NEAR(entry->trackTime, expected / 100, 1e-6);
        EXPECT_NEAR(x(), expected, 1e-3);
    }
}

TEST_F(AnimationStateTest, DelayOnAnEmptyTrackHoldsTheEntryBack) {
    spTrackEntry* entry = add("A", false, 0.3f);
    // On an empty track the entry becomes current at once and reports its start, although its
    // delay still holds its time at 0.
    EXPECT_EQ(recorder.take(), "set:start(A)");
    // The delay runs out within the third step, and the rest of that step counts: 3 * 0.125 - 0.3
    // = 0.075.
    const float times[] = {0, 0, 0.075f, 0.2f};
    for (float expected : times) {
        step(0.125f);
        EXPECT_NEAR(entry->trackTime, expected, 1e-5);
        EXPECT_NEAR(x(), expected * 100, 1e-3);
    }
}

TEST_F(AnimationStateTest, QueuedDelaysCountFromTheEndOfTheLoopInProgress) {
    spAnimationStateData_setMixByName(stateData, "A", "B", 0.5f);
    spTrackEntry* a = set("A", true);
    a->trackTime = 2.25f;
    struct Case {
        float delay;
        float expected;
    };
    spTrackEntry* first = add("B", false, 0);
    // At 2.25 s the looping A is in its third loop, which ends at 3; less the 0.5 s mix that gives
    // 2.5.
    EXPECT_FLOAT_EQ(first->delay, 2.5f);
    spAnimationState_setAnimationByName(state, 0, "A", true)->trackTime = 2.25f;  // discards B
    // A negative delay shifts the start further ahead of that point: 2.5 - 0.25 = 2.25.
    for (const Case& c : {Case{-0.25f, 2.25f}}) EXPECT_FLOAT_EQ(add("B", false, c.delay)->delay, c.expected);
    // This one follows the B just queued, not A: B lasts 1 s, does not loop, and has no mix set to
    // itself.
    EXPECT_FLOAT_EQ(add("B", false, 0)->delay, 1);
    spTrackEntry* empty = spAnimationState_addEmptyAnimation(state, 0, 0.5f, 0);
    // The empty animation's own mix duration is what counts here: B's 1 s less 0.5.
    EXPECT_FLOAT_EQ(empty->delay, 0.5f);
    EXPECT_FLOAT_EQ(empty->mixDuration, 0.5f);
    EXPECT_FLOAT_EQ(empty->trackEnd, 0.5f);
}

// A reaches evA at 0.5 s while the mix is 0.25, still below its threshold of 0.5, so the event is
// reported, ahead of B's because the outgoing entry is applied first.
TEST_F(AnimationStateTest, EventThresholdLetsTheMixingOutEntryFireFirst) {
    stateData->defaultMix = 0.5f;
    spTrackEntry* a = set("A", true);
    a->eventThreshold = 0.5f;
    for (int i = 0; i < 3; ++i) step(0.125f);
    set("B", true);
    recorder.take();
    runSteps(this, 0.125f,
             {{78.125f, nullptr, "B", 0.125f, "app:event(A:evA) app:event(B:evB)"},
              {115.625f, nullptr, "B", 0.25f, nullptr},
              {154.6875f, nullptr, "B", 0.375f, nullptr},
              {200, nullptr, "B", 0.5f, nullptr}});
}

TEST_F(AnimationStateTest, HigherTrackBlendsOverTheLowerOne) {
    set("A", true);
    spTrackEntry* c = set("C", true, 1);
    c->alpha = 0.5f;
    step(0.25f);
    // Track 0 is applied first and gives 25; C at alpha 0.5 then moves that halfway to -100: 25 -
    // 125 * 0.5 = -37.5.
    EXPECT_NEAR(x(), -37.5f, 1e-3);
    step(0.25f);
    EXPECT_NEAR(x(), -25, 1e-3);
}

TEST_F(AnimationStateTest, SettingAnAnimationDisposesQueuedEntriesAndClearTrackEndsTheChain) {
    stateData->defaultMix = 0.25f;
    set("A", true);
    step(0.125f);
    recorder.take();
    add("B", false, 0);
    set("C", false);
    EXPECT_EQ(recorder.take(), "set:dispose(B) set:interrupt(A) set:start(C)");
    step(0.125f);
    // Halfway through the mix A's 25 has faded to 12.5, and C pulls it on to 12.5 - 112.5 * 0.5 =
    // -43.75.
    EXPECT_NEAR(x(), -43.75f, 1e-3);
    recorder.take();
    add("B", false, 0);
    spAnimationState_clearTrack(state, 0);
    // The current entry goes first, then what was queued behind it, then what it was still mixing
    // from. The queued B gets a dispose but no end, as it never started.
    EXPECT_EQ(recorder.take(), "set:end(C) set:dispose(C) set:dispose(B) set:end(A) set:dispose(A)");
    EXPECT_EQ(spAnimationState_getCurrent(state, 0), nullptr);
}

TEST_F(AnimationStateTest, NonLoopingEntryEndsAfterItsLastApplyAndLeavesItsPose) {
    set("A", false);
    recorder.take();
    // The last step applies nothing to the bone, so x stays at 100 rather than returning to the
    // setup pose.
    runSteps(this, 0.25f,
             {{25, nullptr, "A", 0.25f, ""},
              {50, nullptr, "A", 0.5f, "app:event(A:evA)"},
              {75, nullptr, "A", 0.75f, ""},
              {100, nullptr, "A", 1, "app:complete(A)"},
              {100, nullptr, "", 0, "upd:end(A) upd:dispose(A)"}});
}

// Entries are freed right after their dispose notification, each through the dispose callback;
// disposing the state frees the remaining ones without notifications.
std::vector<spTrackEntry*>* disposedEntries = nullptr;
// The callback is a plain function without user data, so it finds the running test's list through
// the global; null means nobody is recording.
void recordDisposed(spTrackEntry* entry) {
    if (disposedEntries) disposedEntries->push_back(entry);
}

TEST_F(AnimationStateTest, DisposeCallbackSeesEveryFreedEntryOnce) {
    std::vector<spTrackEntry*> disposed;
    disposedEntries = &disposed;
    spTrackEntry_setDisposeCallback(recordDisposed);
    stateData->defaultMix = 0.25f;
    spTrackEntry* a = set("A", true);
    step(0.125f);
    spTrackEntry* b = add("B", false, 0);
    set("C", false);
    // Setting C throws away the queued B at once, while A stays alive as the entry C mixes from.
    EXPECT_EQ(disposed, std::vector<spTrackEntry*>{b});
    recorder.take();
    step(0.125f);
    step(0.25f);
    EXPECT_EQ(disposed, std::vector<spTrackEntry*>{b});  // the mix-out ends at the next update
    step(0.125f);
    EXPECT_EQ(disposed, (std::vector<spTrackEntry*>{b, a}));
    EXPECT_EQ(recorder.take(), "upd:end(A) upd:dispose(A)");
    spTrackEntry* c = spAnimationState_getCurrent(state, 0);
    spTrackEntry* queued = add("B", true, 0);
    spTrackEntry* layered = set("C", true, 3);
    recorder.take();
    // The remaining entries go track by track, on each the current one before its queue: c and
    // queued from track 0, then layered from track 3.
    spAnimationState_dispose(state);
    // The fixture's destructor disposes whatever state holds, so it needs a live one again.
    state = spAnimationState_create(stateData);
    EXPECT_EQ(recorder.take(), "");
    EXPECT_EQ(disposed, (std::vector<spTrackEntry*>{b, a, c, queued, layered}));
    // The callback is not tied to a state and the list is a local of this test, so both must be
    // reset before entries of later tests are freed.
    spTrackEntry_setDisposeCallback(nullptr);
    disposedEntries = nullptr;
}

// A listener that calls back into the state: its notifications come after the current ones.
TEST_F(AnimationStateTest, NotificationsQueuedFromAListenerAreDeliveredAfterTheCurrentOnes) {
    spAnimationState_addListener(state, [](spAnimationState* s, spEventType type, spTrackEntry* entry, spEvent*) {
        // The check for "A" keeps the start of C from setting C again without end.
        if (type == SP_ANIMATION_START && std::strcmp(entry->animation->name, "A") == 0)
            spAnimationState_setAnimationByName(s, 1, "C", true);
    });
    set("A", true);
    EXPECT_EQ(recorder.take(), "set:start(A) set:start(C)");
    EXPECT_EQ(current(1), "C");
}

TEST_F(AnimationStateTest, UnknownAnimationsAndBadTracksGiveNoEntry) {
    EXPECT_EQ(set("missing", true), nullptr);
    EXPECT_EQ(spAnimationState_setAnimationByName(state, -1, "A", true), nullptr);
    // So large an index must be refused rather than have the track array grow to reach it.
    EXPECT_EQ(spAnimationState_addAnimationByName(state, 1 << 30, "A", true, 0), nullptr);
    EXPECT_EQ(spAnimationState_getCurrent(state, 5), nullptr);
    EXPECT_EQ(recorder.take(), "");
}

}  // namespace
