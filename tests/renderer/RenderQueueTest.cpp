/*
 * Checks the order in which the renderer processes queued commands, and what happens to commands
 * it cannot draw. Custom commands that append their index to a log make the order visible, while a
 * bare queue is inspected group by group. Commands are filed by the sign of their global order,
 * sorted within the negative and positive groups, and drawn negative, zero, positive. Queues hold
 * plain pointers, so commands and logs must live until rendering is done.
 */
#include "RendererFixture.h"

#include "renderer/CustomCommand.h"
#include "renderer/RenderQueue.h"

#include <deque>
#include <string>
#include <vector>

namespace qf::test {
namespace {

struct OrderCase {
    const char* name;
    std::vector<float> globalOrders; // in order of addition
    std::vector<int> processed;      // indices into globalOrders, in processing order
};

class RenderQueueOrderTest : public RendererFixture, public ::testing::WithParamInterface<OrderCase> {};

// Custom commands that log their index when drawn.
std::deque<CustomCommand> recordingCommands(const std::vector<float>& globalOrders, std::vector<int>* log)
{
    // Sized once, so the elements stay where they are; callers hand their addresses to a renderer
    // or queue.
    std::deque<CustomCommand> commands(globalOrders.size());
    for (size_t i = 0; i < globalOrders.size(); ++i) {
        commands[i].init(globalOrders[i]);
        // The index is captured by value and the log by pointer, so the log must outlive the
        // render call.
        commands[i].func = [log, i] { log->push_back(static_cast<int>(i)); };
    }
    return commands;
}

TEST_P(RenderQueueOrderTest, RendererProcessesCommandsByGlobalOrderThenArrival)
{
    std::vector<int> log;
    std::deque<CustomCommand> commands = recordingCommands(GetParam().globalOrders, &log);
    for (CustomCommand& command : commands) {
        renderer->addCommand(&command);
    }
    renderer->render();
    EXPECT_EQ(log, GetParam().processed);
}

// In the third case the orders 5, 0, -5, 0.5, -0.5 run as indices 2, 4, 1, 3, 0. Ties must keep
// arrival order: in the fourth, the three commands of order 3 run as 0, 2, 6. Negative zero
// compares equal to zero, so it keeps its place among the zeros.
INSTANTIATE_TEST_SUITE_P(
    Orders, RenderQueueOrderTest,
    ::testing::Values(OrderCase{"MixedSigns", {-1, 0, 0, 2, 1}, {0, 1, 2, 4, 3}},
                      OrderCase{"ZeroKeepsArrival", {0, 0, 0, 0}, {0, 1, 2, 3}},
                      OrderCase{"NegativeBeforeZeroBeforePositive", {5, 0, -5, 0.5f, -0.5f}, {2, 4, 1, 3, 0}},
                      OrderCase{"EqualOrdersKeepArrival", {3, 1, 3, 1, -2, -2, 3}, {4, 5, 1, 3, 0, 2, 6}},
                      OrderCase{"NegativeZeroIsZero", {-0.0f, 0.0f, -1}, {2, 0, 1}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(RenderQueueTest, FilesCommandsIntoGroupsBySignOfGlobalOrder)
{
    std::vector<int> unused;
    std::deque<CustomCommand> commands = recordingCommands({2, -1, 0, 1, -3}, &unused);
    RenderQueue queue;
    for (CustomCommand& command : commands) {
        queue.push_back(&command);
    }
    EXPECT_EQ(queue.size(), 5u);
    // Before sorting, a group holds its commands in order of arrival: -1, then -3.
    EXPECT_EQ(queue.getGroup(RenderQueue::NEGATIVE_ORDER),
              (std::vector<RenderCommand*>{&commands[1], &commands[4]}));
    EXPECT_EQ(queue.getGroup(RenderQueue::ZERO_ORDER), (std::vector<RenderCommand*>{&commands[2]}));
    EXPECT_EQ(queue.getGroup(RenderQueue::POSITIVE_ORDER), (std::vector<RenderCommand*>{&commands[0], &commands[3]}));
    EXPECT_TRUE(queue.getGroup(RenderQueue::OPAQUE_3D).empty());
    EXPECT_TRUE(queue.getGroup(RenderQueue::TRANSPARENT_3D).empty());

    // Sorting puts -3 before -1 and 1 before 2.
    queue.sort();
    EXPECT_EQ(queue.getGroup(RenderQueue::NEGATIVE_ORDER),
              (std::vector<RenderCommand*>{&commands[4], &commands[1]}));
    EXPECT_EQ(queue.getGroup(RenderQueue::POSITIVE_ORDER), (std::vector<RenderCommand*>{&commands[3], &commands[0]}));

    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
}

TEST_F(RendererFixture, RenderEmptiesTheQueues)
{
    std::vector<int> log;
    std::deque<CustomCommand> commands = recordingCommands({0, 1}, &log);
    renderer->addCommand(&commands[0]);
    renderer->addCommand(&commands[1]);
    renderer->render();
    // The second call has nothing left to draw; had the queues kept their commands, the log would
    // read 0, 1, 0, 1.
    renderer->render();
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

TEST_F(RendererFixture, CommandsAddedBeforeTheViewAreDroppedUndrawn)
{
    // A separate renderer is needed to see the state before initGLView is called.
    auto* early = new Renderer();
    std::vector<int> log;
    std::deque<CustomCommand> commands = recordingCommands({0, -1}, &log);
    early->addCommand(&commands[0]);
    early->addCommand(&commands[1]);
    early->render();
    EXPECT_FALSE(early->isRendering());

    early->initGLView();
    // Had the early commands been kept, they would be drawn here, now that the view exists.
    early->render();
    EXPECT_TRUE(log.empty());

    // The dropped command can be queued again and is then drawn, so dropping it leaves it usable.
    early->addCommand(&commands[0]);
    early->render();
    EXPECT_EQ(log, (std::vector<int>{0}));
    delete early;
}

TEST_F(RendererFixture, RenderingFlagIsSetOnlyDuringRender)
{
    std::vector<bool> seen;
    CustomCommand command;
    command.init(0);
    // The callback runs inside render, the one moment at which the flag can be seen set.
    command.func = [this, &seen] { seen.push_back(renderer->isRendering()); };
    renderer->addCommand(&command);
    EXPECT_FALSE(renderer->isRendering());
    renderer->render();
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    EXPECT_FALSE(renderer->isRendering());
}

// A command of the base type only: code 0, which the renderer does not execute.
class UnknownCommand : public RenderCommand {};

TEST_F(RendererFixture, NullAndUnknownCommandsAreSkipped)
{
    std::vector<int> log;
    std::deque<CustomCommand> commands = recordingCommands({0}, &log);
    UnknownCommand unknown;
    EXPECT_EQ(unknown.getType(), RenderCommand::Type::UNKNOWN);
    // The two commands that cannot be drawn go in first, to show that they do not stop the valid
    // one after them.
    renderer->addCommand(nullptr);
    renderer->addCommand(&unknown);
    renderer->addCommand(&commands[0]);
    renderer->render();
    EXPECT_EQ(log, (std::vector<int>{0}));
}

} // namespace
} // namespace qf::test
