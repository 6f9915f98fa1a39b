/*
 * Checks what a node tells its components and when: added, entered, updated, exited, removed.
 * LoggingComponent writes each notification into the fixture's log, and the tests compare the
 * whole log, so order, repeats and silence all count. Nodes are entered and exited by hand, and
 * updates reach them through the scheduler, which frame() advances. The last test uses a plain
 * Component instead and reads what it reports to a fake script engine.
 */
#include "FakeScriptEngine.h"
#include "SceneFixture.h"

#include "core/base/Scheduler.h"
#include "scene/components/Component.h"

#include <functional>

namespace qf::test {
namespace {

// Logs "<name> <event>" for each notification and runs an optional hook in its update.
class LoggingComponent : public Component {
public:
    // The result is autoreleased, so a node has to hold it for longer use. The log is a plain
    // pointer and must outlive the component, since removal still writes to it.
    static LoggingComponent* create(const std::string& name, CallLog* log)
    {
        auto* component = new LoggingComponent();
        component->setName(name);
        component->_log = log;
        component->autorelease();
        return component;
    }

    void update(float dt) override
    {
        Component::update(dt);
        _log->push_back(getName() + " update");
        // An empty std::function throws when called, hence the test. The hook comes last because
        // it may take the component off its node.
        if (onUpdate) {
            onUpdate(this);
        }
    }
    // Unlike update, these four do not pass the call on to Component; they only log.
    void onEnter() override { note("enter"); }
    void onExit() override { note("exit"); }
    void onAdd() override { note("add"); }
    void onRemove() override { note("remove"); }

    std::function<void(LoggingComponent*)> onUpdate;

private:
    void note(const char* event) { _log->push_back(getName() + " " + event); }

    CallLog* _log = nullptr;
};

class ComponentTest : public SceneTest {
protected:
    // Advances the scheduler by 0.1 s without drawing, so a node needs no scene to be updated,
    // only to have entered.
    void frame() { director->getScheduler()->update(0.1f); }

    CallLog log;
};

TEST_F(ComponentTest, ComponentsFollowTheirNodesLifeCycleAndUpdate)
{
    Node* node = Node::create();
    LoggingComponent* component = LoggingComponent::create("c", &log);
    EXPECT_TRUE(node->addComponent(component));
    EXPECT_EQ(component->getOwner(), node);
    EXPECT_EQ(node->getComponent("c"), component);
    frame();
    EXPECT_EQ(log, (CallLog{"c add"})) << "no update before the node runs";

    // Entering by hand takes the place of a running scene. The two frames up to onExit give the
    // two updates in the log; the frame after it gives none.
    node->onEnter();
    frame();
    frame();
    node->onExit();
    frame();
    EXPECT_EQ(log, (CallLog{"c add", "c enter", "c update", "c update", "c exit"}));
}

TEST_F(ComponentTest, NamesAreKeys)
{
    Node* node = Node::create();
    LoggingComponent* first = LoggingComponent::create("", &log);
    LoggingComponent* second = LoggingComponent::create("", &log);
    EXPECT_TRUE(node->addComponent(first));
    // Both components bear the same name, so the second is turned away: it gets no owner, and its
    // count stays at the one reference it was created with.
    EXPECT_FALSE(node->addComponent(second));
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_FALSE(node->removeComponent("missing"));
    // Removal by pointer compares the component itself. Going by the name alone would take the
    // first one off instead.
    EXPECT_FALSE(node->removeComponent(second)) << "another component of that name stays";
    EXPECT_EQ(node->getComponent(""), first);
    EXPECT_TRUE(node->removeComponent(first));
    EXPECT_EQ(first->getOwner(), nullptr);
    // The refused calls left no trace in the log: one add and one remove, both from the first
    // component.
    EXPECT_EQ(log, (CallLog{" add", " remove"}));

    // A node that never had a component must answer the same calls, including the removal of all
    // of them.
    Node* bare = Node::create();
    EXPECT_EQ(bare->getComponent("c"), nullptr);
    EXPECT_FALSE(bare->removeComponent("c"));
    bare->removeAllComponents();
}

// Counts its per-frame updates.
class CountingNode : public Node {
public:
    void update(float dt) override
    {
        // Counted before the base class runs, so the count tells whether the node was updated,
        // with or without components.
        ++updates;
        Node::update(dt);
    }

    int updates = 0;
};

TEST_F(ComponentTest, RemovingTheLastComponentKeepsTheUpdateAndRemovingAllStopsIt)
{
    // Made with new and not autoreleased, so the test owns it and releases it at the end.
    auto* node = new CountingNode();
    node->onEnter();
    node->addComponent(LoggingComponent::create("a", &log));
    // Removing by name leaves the node's update scheduled even when no component remains.
    node->removeComponent("a");
    frame();
    EXPECT_EQ(node->updates, 1) << "the update still runs, doing nothing";
    node->addComponent(LoggingComponent::create("b", &log));
    node->addComponent(LoggingComponent::create("c", &log));
    frame();
    EXPECT_EQ(node->updates, 2);
    // Removing all of them stops the update as well, so the count stays at 2 in the next frame.
    node->removeAllComponents();
    frame();
    EXPECT_EQ(node->updates, 2);
    node->onExit();
    node->release();
}

TEST_F(ComponentTest, AComponentMayRemoveItsOwnerOrItselfDuringTheUpdate)
{
    Node* parent = Node::create();
    auto* owner = new Node();
    parent->addChild(owner);
    // From here the parent holds the only counted reference, so taking the owner off its parent
    // during the update would destroy it under its own call unless the update keeps it alive.
    owner->release();
    parent->onEnter();
    LoggingComponent* remover = LoggingComponent::create("remover", &log);
    remover->onUpdate = [](LoggingComponent* self) {
        // The owner is read first, because removeComponent clears it.
        Node* target = self->getOwner();
        target->removeComponent(self);
        target->removeFromParent();
    };
    owner->addComponent(remover);
    // A second component keeps the list non-empty while the hook changes it. Whether this one is
    // still updated in that frame is left open.
    owner->addComponent(LoggingComponent::create("other", &log));
    frame();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(remover->getOwner(), nullptr);
    parent->onExit();
}

TEST_F(ComponentTest, TheNodesDestructorRemovesItsComponents)
{
    auto* node = new Node();
    LoggingComponent* component = LoggingComponent::create("c", &log);
    node->addComponent(component);
    // Drops the only reference, so the destructor runs here. The component lives on in the
    // autorelease pool, and its cleared owner shows that it does not point at the dead node.
    node->release();
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_EQ(log, (CallLog{"c add", "c remove"}));
}

TEST_F(ComponentTest, JavaScriptComponentsOfferEachNotificationToTheScript)
{
    // Installed before the component is made, because a component settles at its creation whether
    // it reports to script.
    FakeScriptEngine* engine = FakeScriptEngine::install();
    // A plain Component, as the overrides of LoggingComponent do not reach the base class that
    // reports.
    Component* scripted = Component::create();
    scripted->setName("s");
    Node* node = Node::create();
    node->addComponent(scripted);
    node->onEnter();
    frame();
    node->onExit();
    node->removeComponent("s");
    std::vector<int32_t> codes;
    for (const auto& report : engine->componentReports) {
        EXPECT_EQ(report.component, scripted);
        codes.push_back(report.code);
    }
    // In the order of the calls above: 2 for add, 0 for enter, 4 for update, 1 for exit and 3 for
    // remove.
    EXPECT_EQ(codes, (std::vector<int32_t>{2, 0, 4, 1, 3}));

    // A call made from script clears the flag and sends nothing.
    engine->setCallFromScript(true);
    scripted->update(0.1f);
    EXPECT_FALSE(engine->isCallFromScript());
    // Still the five reports from above.
    EXPECT_EQ(engine->componentReports.size(), 5u);

    // A component made before the engine was installed never reports.
    ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    Component* native = Component::create();
    // A new engine starts with no reports, so a single one from the native component would show.
    engine = FakeScriptEngine::install();
    native->onAdd();
    EXPECT_TRUE(engine->componentReports.empty());
    EXPECT_TRUE(native->isEnabled());
}

} // namespace
} // namespace qf::test
