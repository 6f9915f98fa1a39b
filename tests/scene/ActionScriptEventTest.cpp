#include "ActionProbes.h"
#include "FakeScriptEngine.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/Speed.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/Spawn.h"

#include <algorithm>
#include <map>

namespace qf::test {
namespace {

// A fake engine that also writes each action report into the probes' log, as "report <name> <time>".
class OrderingEngine : public FakeScriptEngine {
public:
    explicit OrderingEngine(EventLog* log) : _log(log) {}

    int32_t deliverScriptEvent(ScriptHookEvent* event) override
    {
        const int32_t answer = FakeScriptEngine::deliverScriptEvent(event);
        if (event->kind == ScriptHookKind::actionEvent) {
            const ActionReport& report = actionReports.back();
            _log->push_back(timeEntry("report " + nameOf(report.action), report.time));
        }
        return answer;
    }

    std::map<const Action*, std::string> names;

private:
    std::string nameOf(const Action* action) const
    {
        const auto found = names.find(action);
        return found == names.end() ? "?" : found->second;
    }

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

TEST_F(ActionScriptEventTest, IntervalActionsReportTheAppliedTimeAfterUpdating)
{
    ProbeInterval* action = interval("A", 1.0f);
    action->startWithTarget(node);
    action->step(0.3f);
    action->step(0.6f);
    action->step(0.6f);
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "report A 0", "A 0.6", "report A 0.6", "A 1", "report A 1"}));
}

TEST_F(ActionScriptEventTest, InstantActionsReportBeforeUpdatingAndSkipTheUpdateWhenHandled)
{
    ProbeInstant* action = instant("I");
    action->startWithTarget(node);
    action->step(0.1f);
    engine->handleActionEvents = true;
    action->step(0.1f);
    EXPECT_EQ(log, (EventLog{"I start", "report I 1", "I 1", "report I 1"}));
}

TEST_F(ActionScriptEventTest, CompositionsReportEachMemberAfterItsUpdate)
{
    Sequence* sequence = named("seq", Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 1.0f)));
    sequence->startWithTarget(node);
    sequence->update(0.75f);
    EXPECT_EQ(log, (EventLog{"A start", "A 1", "report A 1", "A stop", "B start", "B 0.5", "report B 0.5"}));

    log.clear();
    Spawn* spawn = Spawn::createWithTwoActions(interval("C", 1.0f), interval("D", 1.0f));
    spawn->startWithTarget(node);
    spawn->update(0.5f);
    EXPECT_EQ(log, (EventLog{"C start", "D start", "C 0.5", "report C 0.5", "D 0.5", "report D 0.5"}));

    log.clear();
    Repeat* repeat = Repeat::create(interval("E", 1.0f), 2);
    repeat->startWithTarget(node);
    repeat->update(0.75f);
    EXPECT_EQ(log, (EventLog{"E start", "E 1", "report E 1", "E stop", "E start", "E 0.5", "report E 0.5"}));
}

TEST_F(ActionScriptEventTest, TheSendersScriptTypeDecides)
{
    // Made before any engine: this sequence reports nothing for its members, which report for themselves
    // only when stepped.
    ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    EventLog quiet;
    ProbeInterval* member = ProbeInterval::create("M", 1.0f, &quiet);
    Sequence* native = Sequence::createWithTwoActions(member, ExtraAction::create());
    engine = new OrderingEngine(&log);
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    native->startWithTarget(node);
    native->update(0.5f);
    EXPECT_TRUE(engine->actionReports.empty());

    // Speed reports nothing itself; its inner action does when stepped.
    Speed* speed = named("speed", Speed::create(interval("S", 1.0f), 1.0f));
    speed->startWithTarget(node);
    speed->step(0.0f);
    ASSERT_EQ(engine->actionReports.size(), 1u);
    EXPECT_EQ(engine->actionReports[0].action, speed->getInnerAction());
}

TEST_F(ActionScriptEventTest, HoldersTieWhatTheyHold)
{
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
    EXPECT_TRUE(tied(chain, three.at(1))) << "inner actions are tied to the outer sequence too";
    EXPECT_TRUE(tied(chain, three.at(2)));

    Spawn* spawn = Spawn::createWithTwoActions(a, b);
    EXPECT_TRUE(tied(spawn, b));
    EXPECT_FALSE(tied(spawn, a)) << "the shorter member is tied inside its padding sequence";

    Speed* speed = Speed::create(a, 1.0f);
    EXPECT_TRUE(tied(speed, a));
    const size_t tiesBefore = engine->ties.size();
    speed->setInnerAction(a);
    EXPECT_EQ(engine->ties.size(), tiesBefore) << "the same inner action changes nothing";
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
    manager->update(0.1f);
    EXPECT_TRUE(untied(node, done)) << "dropped when done";
    manager->removeAction(removed);
    EXPECT_TRUE(untied(node, removed));
    manager->removeAllActionsFromTarget(node);
    EXPECT_TRUE(untied(node, ofAll));
}

} // namespace
} // namespace qf::test
