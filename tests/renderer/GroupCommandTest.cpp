/*
 * Checks how group commands and the renderer's queues work together. A group command is added to
 * the current queue, then its queue id is pushed so that later commands land in the group's own
 * queue until popGroup(). render() orders the commands inside a queue by global order and draws a
 * group's queue at the place of its group command. Recorder commands append their names to a log,
 * which makes the draw order comparable.
 */
#include "RendererFixture.h"

#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class GroupCommandTest : public RendererFixture {
protected:
    // A custom command that logs its name when drawn; kept alive by the test.
    CustomCommand* recorder(const std::string& name, float globalOrder = 0)
    {
        customs.emplace_back();
        customs.back().init(globalOrder);
        // The name is captured by copy because the function runs later, inside render(), when the
        // caller's string may be gone.
        customs.back().func = [this, name] { log.push_back(name); };
        return &customs.back();
    }

    // The renderer is handed pointers to these commands. A deque keeps the addresses of existing
    // elements valid when emplace_back() adds another, which a vector would not.
    std::deque<CustomCommand> customs;
    std::vector<std::string> log;
};

TEST_F(GroupCommandTest, FirstGroupGetsQueueOneAndIdsAreRecycled)
{
    auto first = std::make_unique<GroupCommand>();
    EXPECT_EQ(first->getType(), RenderCommand::Type::GROUP);
    EXPECT_EQ(first->getRenderQueueID(), 1);
    auto second = std::make_unique<GroupCommand>();
    EXPECT_EQ(second->getRenderQueueID(), 2);

    // Gives id 1 back while 2 is still taken, so the next group gets 1 rather than 3.
    first.reset();
    GroupCommand reused;
    EXPECT_EQ(reused.getRenderQueueID(), 1);

    reused.init(5.0f);
    EXPECT_EQ(reused.getRenderQueueID(), 1);
    EXPECT_EQ(reused.getGlobalOrder(), 5.0f);
    // Ids 1 and 2 are both in use at this point, so the manager hands out 3.
    EXPECT_EQ(renderer->getGroupCommandManager()->getGroupID(), 3);
}

TEST_F(GroupCommandTest, NestedGroupsDrawTheirQueuesInPlace)
{
    GroupCommand outer;
    GroupCommand inner;
    outer.init(0);
    inner.init(0);

    renderer->addCommand(recorder("a"));
    renderer->addCommand(&outer);
    renderer->pushGroup(outer.getRenderQueueID());
    renderer->addCommand(recorder("b"));
    renderer->addCommand(&inner);
    renderer->pushGroup(inner.getRenderQueueID());
    // Added in reverse to show the sort by global order. Orders 1 and 2 count only within the
    // inner queue, so both commands still draw before "d", which has order 0 in the outer one.
    renderer->addCommand(recorder("c2", 2));
    renderer->addCommand(recorder("c1", 1));
    renderer->popGroup();
    renderer->addCommand(recorder("d"));
    renderer->popGroup();
    renderer->addCommand(recorder("e"));
    renderer->addCommand(recorder("z", -1));
    renderer->render();

    EXPECT_EQ(log, (std::vector<std::string>{"z", "a", "b", "c1", "c2", "d", "e"}));

    // Every queue starts the next frame empty.
    log.clear();
    renderer->addCommand(&outer);
    renderer->render();
    EXPECT_TRUE(log.empty());
}

TEST_F(GroupCommandTest, GroupWalkSavesAndRestoresTheGLState)
{
    GroupCommand group;
    group.init(0);
    std::vector<bool> cullFace;
    CustomCommand probe;
    probe.init(0);
    probe.func = [&cullFace] { cullFace.push_back(enabled(GL_CULL_FACE)); };
    CustomCommand enableCullFace;
    enableCullFace.init(0);
    enableCullFace.func = [] { glEnable(GL_CULL_FACE); };

    // The group switches culling on (its probe sees it); the group's end restores what it found, the
    // main queue's state (off), and the main queue's end restores what render() found (on).
    glEnable(GL_CULL_FACE);
    // The same probe goes into both queues. The group comes first in the main queue, so the first
    // recorded value is from inside the group and the second from after it.
    renderer->addCommand(&group);
    renderer->addCommand(&probe);
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(&enableCullFace);
    renderer->addCommand(&probe);
    renderer->popGroup();
    renderer->render();

    EXPECT_EQ(cullFace, (std::vector<bool>{true, false}));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
}

TEST_F(GroupCommandTest, PoppingNeverRemovesTheMainQueue)
{
    renderer->popGroup();
    renderer->popGroup();
    renderer->addCommand(recorder("a"));
    renderer->render();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(GroupCommandTest, GroupCommandMayOutliveTheRenderer)
{
    auto survivor = std::make_unique<GroupCommand>();
    EXPECT_EQ(survivor->getRenderQueueID(), 1);
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();

    // Its pool no longer makes queues, and giving ids back touches no freed renderer.
    survivor->init(1.0f);
    EXPECT_EQ(survivor->getRenderQueueID(), -1);
    survivor.reset();

    // The next director's renderer hands out ids of its own.
    renderer = Director::getInstance()->getRenderer();
    renderer->initGLView();
    GroupCommand fresh;
    EXPECT_EQ(fresh.getRenderQueueID(), 1);
    renderer->addCommand(&fresh);
    renderer->pushGroup(fresh.getRenderQueueID());
    renderer->addCommand(recorder("in a group"));
    renderer->popGroup();
    renderer->render();
    EXPECT_EQ(log, (std::vector<std::string>{"in a group"}));
}

TEST_F(GroupCommandTest, CommandsUnderAGroupWithoutQueueAreDropped)
{
    // A group without a queue reports id -1, and 99 was not handed out to any group here. Commands
    // added under either id are dropped instead of falling through to the main queue, and each
    // push still needs its pop.
    renderer->pushGroup(-1);
    renderer->addCommand(recorder("lost"));
    renderer->popGroup();
    renderer->pushGroup(99);
    renderer->addCommand(recorder("lost too"));
    renderer->popGroup();
    renderer->addCommand(recorder("kept"));
    renderer->render();
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

} // namespace
} // namespace qf::test
