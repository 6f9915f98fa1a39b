/*
 * Checks when the time applied to an action is reported to the script engine, and which holders
 * tell the engine about the objects they hold. OrderingEngine writes its reports into the same log
 * as the probe actions, so one list shows whether a report came before the action's own update or
 * took its place. The fixture sets the engine before it makes the node and the actions, because
 * whether an object reports depends on an engine being there when it is made. Ties and unties are
 * recorded as pairs of owner and held object, which the later tests look up.
 */
#include "ActionProbes.h"
#include "FakeScriptEngine.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/Speed.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/ReverseTime.h"
#include "scene/actions/compositions/Spawn.h"
#include "scene/actions/compositions/TargetedAction.h"
#include "scene/actions/easing/EaseActions.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace qf::test {
namespace {

// A fake engine that also writes each action report into the probes' log, as "report <name> <time>".
class OrderingEngine : public FakeScriptEngine {
public:
    explicit OrderingEngine(EventLog* log) : _log(log) {}

    int32_t deliverScriptEvent(ScriptHookEvent* event) override
    {
        // The base class goes first, as it records the report that is read back below. Its answer
        // is returned unchanged, so writing to the log does not affect whether the event counts as
        // handled.
        const int32_t answer = FakeScriptEngine::deliverScriptEvent(event);
        if (event->kind == ScriptHookKind::actionEvent) {
            const ActionReport& report = actionReports.back();
            _log->push_back(timeEntry("report " + nameOf(report.action), report.time));
        }
        return answer;
    }

    // Keyed by address and filled by the fixture's named(). An action that was not registered
    // shows up in the log as "?".
    std::map<const Action*, std::string> names;

private:
    std::string nameOf(const Action* action) const
    {
        const auto found = names.find(action);
        return found == names.end() ? "?" : found->second;
    }

    // Points to the fixture's log, which the probes write to as well; the engine does not own it.
    EventLog* _log;
};

class ActionScriptEventTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        engine = new OrderingEngine(&log);
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        node = Node::create();
    }

    // Returns the action with its own type, so a call can stand directly inside the create call of
    // a composition.
    template <class Made>
    Made* named(const std::string& name, Made* action)
    {
        engine->names[action] = name;
        return action;
    }
    ProbeInterval* interval(const std::string& name, float duration)
    {
        return named(name, ProbeInterval::create(name, duration, &log));
    }
    ProbeInstant* instant(const std::string& name) { return named(name, ProbeInstant::create(name, &log)); }

    // Tells whether this exact pair was ever tied. A later untie does not change the answer, so
    // the end of a tie has to be checked with untied().
    bool tied(const Ref* owner, const Ref* held) const
    {
        return std::count(engine->ties.begin(), engine->ties.end(), FakeScriptEngine::Pair(owner, held)) > 0;
    }
    bool untied(const Ref* owner, const Ref* held) const
    {
        return std::count(engine->unties.begin(), engine->unties.end(), FakeScriptEngine::Pair(owner, held)) > 0;
    }

    OrderingEngine* engine = nullptr;
    EventLog log;
    Node* node = nullptr;
};

// Every place that applies a time to an action tells the script first, and a script that handles it
// (an action whose script object has an update of its own) replaces the action's own update there.
TEST_F(ActionScriptEventTest, EveryAppliedTimeIsReportedFirstAndAHandledOneReplacesTheUpdate)
{
    // One composition with the log it should give in both modes. The run function makes its
    // actions anew on each call, so the second mode does not go on with the state of the first.
    struct Case {
        const char* what;
        std::function<void()> run;
        EventLog unhandled;
        EventLog handled;
    };
    const Case cases[] = {
        {"an interval action's steps",
         [this] {
             ProbeInterval* action = interval("A", 1.0f);
             action->startWithTarget(node);
             // An interval's first step counts as time 0 whatever its length, so the 0.3 is not
             // added to the 0.6 that the second step reports.
             action->step(0.3f);
             action->step(0.6f);
         },
         {"A start", "report A 0", "A 0", "report A 0.6", "A 0.6"},
         {"A start", "report A 0", "report A 0.6"}},
        {"an instant action's step",
         [this] {
             ProbeInstant* action = instant("I");
             action->startWithTarget(node);
             // An instant action reports time 1 however short the step is.
             action->step(0.1f);
         },
         {"I start", "report I 1", "I 1"},
         {"I start", "report I 1"}},
        {"a sequence's members",
         [this] {
             Sequence* sequence = Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 1.0f));
             sequence->startWithTarget(node);
             // The sequence lasts 2 s, so 0.75 stands for 1.5 s. That is past the whole of A,
             // which first gets its final time 1, and halfway through B.
             sequence->update(0.75f);
         },
         {"A start", "report A 1", "A 1", "B start", "report B 0.5", "B 0.5"},
         {"A start", "report A 1", "B start", "report B 0.5"}},
        {"a spawn's members",
         [this] {
             Spawn* spawn = Spawn::createWithTwoActions(interval("C", 1.0f), interval("D", 1.0f));
             spawn->startWithTarget(node);
             // Both members last as long as the spawn, so each gets the time 0.5 unchanged, one
             // after the other.
             spawn->update(0.5f);
         },
         {"C start", "D start", "report C 0.5", "C 0.5", "report D 0.5", "D 0.5"},
         {"C start", "D start", "report C 0.5", "report D 0.5"}},
        {"a repeat's runs",
         [this] {
             Repeat* repeat = Repeat::create(interval("E", 1.0f), 2);
             repeat->startWithTarget(node);
             // Two runs at 0.75 make 1.5 runs: the first is brought to its end, stopped and
             // started again, and the second stands at 0.5. The starts and stops stay in the
             // handled log too, because a handled report replaces only the update.
             repeat->update(0.75f);
         },
         {"E start", "report E 1", "E 1", "E stop", "E start", "report E 0.5", "E 0.5"},
         {"E start", "report E 1", "E stop", "E start", "report E 0.5"}},
        {"a reverse time's action",
         [this] {
             ProbeInterval* held = interval("F", 1.0f);
             ReverseTime* reversed = createAutoreleased<ReverseTime>(
                 [held](ReverseTime* made) { return made->initWithAction(held); });
             reversed->startWithTarget(node);
             // The time is mirrored, so 0.25 becomes 1 - 0.25 = 0.75 for the held action.
             reversed->update(0.25f);
         },
         // Entered past its start, the way back first passes the held action's end.
         {"F start", "report F 1", "F 1", "report F 0.75", "F 0.75"},
         {"F start", "report F 1", "report F 0.75"}},
        {"a targeted action's action",
         [this] {
             TargetedAction* targeted = TargetedAction::create(node, interval("G", 1.0f));
             // Started on a different node, while the held action has its own target. The time is
             // passed on as it is.
             targeted->startWithTarget(Node::create());
             targeted->update(0.5f);
         },
         {"G start", "report G 0.5", "G 0.5"},
         {"G start", "report G 0.5"}},
        {"an ease's inner action",
         [this] {
             EaseSineIn* ease = EaseSineIn::create(interval("H", 1.0f));
             ease->startWithTarget(node);
             // The easing curve ends at 1, so the inner action gets exactly 1 and the entry needs
             // no rounded curve value.
             ease->update(1.0f);
         },
         {"H start", "report H 1", "H 1"},
         {"H start", "report H 1"}},
    };
    for (const Case& c : cases) {
        for (const bool handled : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (handled ? ", handled" : ""));
            log.clear();
            // Set before the run, as the engine's answer to each report decides whether the
            // action's own update is called.
            engine->handleActionEvents = handled;
            c.run();
            EXPECT_EQ(log, handled ? c.handled : c.unhandled);
        }
    }
}

TEST_F(ActionScriptEventTest, TheSendersScriptTypeDecides)
{
    // Made before any engine: this sequence reports nothing for its members, which report for themselves
    // only when stepped.
    ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    EventLog quiet;
    ProbeInterval* member = ProbeInterval::create("M", 1.0f, &quiet);
    Sequence* native = Sequence::createWithTwoActions(member, ExtraAction::create());
    // The fixture's pointer is moved to the new engine too, since named() and interval() register
    // their actions through it.
    engine = new OrderingEngine(&log);
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    native->startWithTarget(node);
    // The sequence applies a time to its member here, and with an engine present by now. The
    // missing report shows that the moment of its creation decides.
    native->update(0.5f);
    EXPECT_TRUE(engine->actionReports.empty());

    // Speed reports nothing itself; its inner action does when stepped.
    Speed* speed = named("speed", Speed::create(interval("S", 1.0f), 1.0f));
    speed->startWithTarget(node);
    // A step of length 0 is enough, as the first step of the inner interval already applies time
    // 0. One report in total means that Speed added none of its own.
    speed->step(0.0f);
    ASSERT_EQ(engine->actionReports.size(), 1u);
    EXPECT_EQ(engine->actionReports[0].action, speed->getInnerAction());
}

TEST_F(ActionScriptEventTest, HoldersTieWhatTheyHold)
{
    // The two durations differ on purpose: the spawn below has to pad the 1 s action to match the
    // 2 s one.
    ProbeInterval* a = interval("A", 1.0f);
    ProbeInterval* b = interval("B", 2.0f);
    Sequence* sequence = Sequence::createWithTwoActions(a, b);
    EXPECT_TRUE(tied(sequence, a));
    EXPECT_TRUE(tied(sequence, b));

    Vector<FiniteTimeAction*> three;
    for (ProbeInterval* action : {interval("x", 1.0f), interval("y", 1.0f), interval("z", 1.0f)}) {
        three.pushBack(action);
    }
    Sequence* chain = Sequence::create(three);
    EXPECT_TRUE(tied(chain, three.at(0))) << "every action of the list is tied to the outer sequence";
    EXPECT_TRUE(tied(chain, three.at(1)));
    EXPECT_TRUE(tied(chain, three.at(2)));

    // The actions are used again by several holders. Earlier ties do not disturb the checks,
    // because each check names its owner.
    Spawn* spawn = Spawn::createWithTwoActions(a, b);
    EXPECT_TRUE(tied(spawn, b));
    EXPECT_TRUE(tied(spawn, a)) << "the shorter member is tied to the spawn too, besides its padding";

    Speed* speed = Speed::create(a, 1.0f);
    EXPECT_TRUE(tied(speed, a));
    // Counts the ties instead of looking for a pair, since the pair of speed and a is already
    // recorded and would be found in any case.
    const size_t tiesBefore = engine->ties.size();
    speed->setInnerAction(a);
    EXPECT_EQ(engine->ties.size(), tiesBefore) << "the same inner action changes nothing";
    // A real exchange does both halves: the old inner action is untied and the new one tied.
    speed->setInnerAction(b);
    EXPECT_TRUE(untied(speed, a));
    EXPECT_TRUE(tied(speed, b));

    RepeatForever* forever = RepeatForever::create(a);
    EXPECT_TRUE(tied(forever, a));
}

// A running action's script object is kept by its node's, never by the manager's: the director keeps
// the manager, so an action naming its node would keep the node alive for good.
TEST_F(ActionScriptEventTest, ATargetKeepsTheActionsItRunsAndTheManagerNone)
{
    // The three actions leave the manager in three different ways: done in an update, removed
    // singly, and removed with all the others of the target. In each case the node's tie must be
    // undone.
    ActionManager* manager = director->getActionManager();
    ProbeInstant* done = instant("I");
    ProbeInterval* removed = interval("A", 5.0f);
    ProbeInterval* ofAll = interval("B", 5.0f);
    manager->addAction(done, node, false);
    manager->addAction(removed, node, false);
    manager->addAction(ofAll, node, false);
    EXPECT_TRUE(tied(node, done));
    EXPECT_TRUE(tied(node, removed));
    EXPECT_FALSE(tied(manager, removed));
    // Only the instant action is done after this update; the other two last 5 s and stay tied
    // until they are removed below.
    manager->update(0.1f);
    EXPECT_TRUE(untied(node, done)) << "dropped when done";
    manager->removeAction(removed);
    EXPECT_TRUE(untied(node, removed));
    manager->removeAllActionsFromTarget(node);
    EXPECT_TRUE(untied(node, ofAll));
}

} // namespace
} // namespace qf::test
