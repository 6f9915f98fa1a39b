/*
 * Checks how the qf::ScriptEngineManager singleton owns a script engine and forwards node and
 * action events to it. RecordingEngine takes the place of a real engine: it flattens each event
 * into a DeliveredEvent and answers with a preset number, which the manager's static send
 * functions turn into a bool. Because the singleton outlives a single test, TearDown destroys it,
 * so every test begins without an engine.
 */
#include "core/base/ScriptEngineManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds what was behind the event's data pointer, so it can be read after delivery. Pointers are
// copied as they are, and parameter stays null for node events.
struct DeliveredEvent {
    qf::ScriptHookKind kind;
    void* subject;
    int32_t code;
    void* parameter;
};

// Records what the manager hands over and answers with a preset result.
class RecordingEngine : public qf::ScriptEngineProtocol {
public:
    // The counter is optional and must outlive the engine, because the destructor writes to it;
    // that is how a test notices a deletion.
    explicit RecordingEngine(int* destroyedCount = nullptr)
        : _destroyedCount(destroyedCount)
    {
    }
    ~RecordingEngine() override
    {
        if (_destroyedCount) {
            ++*_destroyedCount;
        }
    }

    int32_t scriptKind() const override { return 2; }
    void linkScriptObject(qf::Ref*, qf::Ref*, qf::TieReason) override {}
    void unlinkScriptObject(qf::Ref*, qf::Ref*, qf::TieReason) override {}
    void unlinkChildrenRecursive(qf::Node*) override {}
    void dropHandler(int32_t) override {}
    // The kind decides which type data is cast to, so the two must match. Other kinds leave no
    // record but still return the preset result.
    int32_t deliverScriptEvent(qf::ScriptHookEvent* event) override
    {
        if (event->kind == qf::ScriptHookKind::nodeEvent) {
            auto* data = static_cast<qf::NodeHookData*>(event->data);
            events.push_back({event->kind, data->node, static_cast<int32_t>(*data->code), nullptr});
        } else if (event->kind == qf::ScriptHookKind::actionEvent) {
            auto* data = static_cast<qf::ActionHookData*>(event->data);
            events.push_back({event->kind, data->action, static_cast<int32_t>(*data->code), data->parameter});
        }
        return result;
    }
    void setCallFromScript(bool flag) override { callFromScript = flag; }
    bool isCallFromScript() const override { return callFromScript; }

    std::vector<DeliveredEvent> events;
    int32_t result = 0;
    bool callFromScript = false;

private:
    int* _destroyedCount;
};

class ScriptEngineManagerTest : public testing::Test {
protected:
    void TearDown() override { qf::ScriptEngineManager::destroyInstance(); }

    // Hands ownership to the manager; the returned pointer is good until the engine is replaced or
    // the manager destroyed.
    RecordingEngine* install()
    {
        auto* engine = new RecordingEngine();
        qf::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine;
    }

    // Both pointers are mere addresses inside storage, with no Node or Action behind them, so they
    // may be compared and passed on but not dereferenced.
    qf::Node* node = reinterpret_cast<qf::Node*>(&storage[0]);
    qf::Action* action = reinterpret_cast<qf::Action*>(&storage[1]);

private:
    char storage[2] = {};
};

TEST_F(ScriptEngineManagerTest, StartsWithoutEngine)
{
    EXPECT_EQ(qf::ScriptEngineManager::getInstance()->currentEngine(), nullptr);
    EXPECT_FALSE(qf::ScriptEngineManager::sendNodeEventToJS(node, qf::NodeScriptEvent::onEnter));
    EXPECT_FALSE(qf::ScriptEngineManager::sendNodeEventToJSExtended(node, qf::NodeScriptEvent::onExit));
    float time = 1.0f;
    EXPECT_FALSE(qf::ScriptEngineManager::sendActionEventToJS(action, qf::ActionScriptEvent::step, &time));
}

TEST_F(ScriptEngineManagerTest, NodeEventReachesEngine)
{
    RecordingEngine* engine = install();
    // Any nonzero result counts as true, so 5 and -1 do as well as 1. Both send functions deliver
    // here, which makes two records per case.
    const struct {
        qf::NodeScriptEvent code;
        int32_t result;
    } cases[] = {
        {qf::NodeScriptEvent::onEnter, 1},
        {qf::NodeScriptEvent::onExit, 0},
        {qf::NodeScriptEvent::onEnterTransitionDidFinish, 5},
        {qf::NodeScriptEvent::onExitTransitionDidStart, 0},
        {qf::NodeScriptEvent::cleanup, -1},
    };
    for (const auto& testCase : cases) {
        engine->events.clear();
        engine->result = testCase.result;
        EXPECT_EQ(qf::ScriptEngineManager::sendNodeEventToJS(node, testCase.code), testCase.result != 0);
        EXPECT_EQ(qf::ScriptEngineManager::sendNodeEventToJSExtended(node, testCase.code), testCase.result != 0);
        ASSERT_EQ(engine->events.size(), 2u);
        for (const DeliveredEvent& event : engine->events) {
            EXPECT_EQ(event.kind, qf::ScriptHookKind::nodeEvent);
            EXPECT_EQ(event.subject, node);
            EXPECT_EQ(event.code, static_cast<int32_t>(testCase.code));
        }
    }
}

TEST_F(ScriptEngineManagerTest, CallFromScriptIsClearedOnceByNodeEvent)
{
    RecordingEngine* engine = install();
    // With a nonzero preset, the first false can come only from the flag, not from the engine's
    // answer.
    engine->result = 1;
    engine->callFromScript = true;
    EXPECT_FALSE(qf::ScriptEngineManager::sendNodeEventToJS(node, qf::NodeScriptEvent::onEnter));
    EXPECT_FALSE(engine->callFromScript);
    EXPECT_TRUE(engine->events.empty());
    EXPECT_TRUE(qf::ScriptEngineManager::sendNodeEventToJS(node, qf::NodeScriptEvent::onEnter));
    EXPECT_EQ(engine->events.size(), 1u);
}

TEST_F(ScriptEngineManagerTest, ExtendedNodeEventLeavesCallFromScriptSet)
{
    RecordingEngine* engine = install();
    engine->result = 1;
    engine->callFromScript = true;
    EXPECT_FALSE(qf::ScriptEngineManager::sendNodeEventToJSExtended(node, qf::NodeScriptEvent::onExit));
    // Unlike sendNodeEventToJS, this variant holds the event back without resetting the flag.
    EXPECT_TRUE(engine->callFromScript);
    EXPECT_TRUE(engine->events.empty());
}

TEST_F(ScriptEngineManagerTest, ActionEventCarriesTime)
{
    RecordingEngine* engine = install();
    float time = 0.75f;
    engine->result = 0;
    EXPECT_FALSE(qf::ScriptEngineManager::sendActionEventToJS(action, qf::ActionScriptEvent::step, &time));
    engine->result = 3;
    EXPECT_TRUE(qf::ScriptEngineManager::sendActionEventToJS(action, qf::ActionScriptEvent::step, &time));
    ASSERT_EQ(engine->events.size(), 2u);
    EXPECT_EQ(engine->events[0].kind, qf::ScriptHookKind::actionEvent);
    EXPECT_EQ(engine->events[0].subject, action);
    EXPECT_EQ(engine->events[0].code, 0);
    EXPECT_EQ(*static_cast<float*>(engine->events[0].parameter), 0.75f);
}

TEST_F(ScriptEngineManagerTest, ReplacingEngineDeletesOldOne)
{
    int destroyed = 0;
    auto* first = new RecordingEngine(&destroyed);
    qf::ScriptEngineManager* manager = qf::ScriptEngineManager::getInstance();
    manager->setScriptEngine(first);
    // Setting the current engine again must not delete it, or the manager would be left with a
    // dangling pointer.
    manager->setScriptEngine(first);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(manager->currentEngine(), first);

    auto* second = new RecordingEngine(&destroyed);
    manager->setScriptEngine(second);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager->currentEngine(), second);

    // Destroying the manager deletes the engine it holds, raising the count from 1 to 2. The
    // second call finds no instance and does nothing, and getInstance() then builds a new manager
    // without an engine.
    qf::ScriptEngineManager::destroyInstance();
    EXPECT_EQ(destroyed, 2);
    qf::ScriptEngineManager::destroyInstance();
    EXPECT_EQ(qf::ScriptEngineManager::getInstance()->currentEngine(), nullptr);
}

TEST_F(ScriptEngineManagerTest, ClearingEngineDeletesIt)
{
    int destroyed = 0;
    qf::ScriptEngineManager::getInstance()->setScriptEngine(new RecordingEngine(&destroyed));
    // Passing null deletes the held engine and leaves the manager with none, so the event below
    // returns false.
    qf::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(qf::ScriptEngineManager::sendNodeEventToJS(node, qf::NodeScriptEvent::cleanup));
}

} // namespace
