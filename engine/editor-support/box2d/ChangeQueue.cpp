/*
 * Puts off work that Box2D callbacks ask for, using three process-wide queues: changes behind a
 * running change, deletions behind calls that call out, and changes held for a world's step.
 * runOrDefer itself counts as a call that calls out, so deletions asked for by its changes run
 * after the waiting changes are done and running is cleared. An entry is taken off its queue
 * before it runs, so it may queue more.
 */
#include "ChangeQueue.h"

#include "DestroyNotice.h"

#include <deque>
#include <utility>

namespace qf::box2d {
namespace {

struct Waiting {
    void* subject;
    std::function<void()> change;
};

std::deque<Waiting>& waiting()
{
    static std::deque<Waiting> queue;
    return queue;
}

bool running = false;
int callsOut = 0;

std::deque<std::function<void()>>& deletions()
{
    static std::deque<std::function<void()>> queue;
    return queue;
}

void dropFreed(void* /*context*/, void* object, b2ObjectType /*type*/, bool /*worldDeleted*/)
{
    // Entries are blanked, not erased; the loop in runOrDefer skips them.
    for (Waiting& entry : waiting()) {
        if (entry.subject == object) {
            entry.change = nullptr;
        }
    }
}

struct AfterStep {
    const b2World* world;
    std::function<void()> change;
};

std::deque<AfterStep>& afterStep()
{
    static std::deque<AfterStep> queue;
    return queue;
}

} // namespace

void runOrDefer(void* subject, std::function<void()> change)
{
    // The observer is registered once, before the first change can free a subject.
    static const bool watching = (addDestroyObserver(dropFreed, nullptr), true);
    (void)watching;
    const CallingOut call;
    if (running) {
        waiting().push_back({subject, std::move(change)});
        return;
    }
    running = true;
    change();
    while (!waiting().empty()) {
        const std::function<void()> next = std::move(waiting().front().change);
        waiting().pop_front();
        if (next) {
            next();
        }
    }
    running = false;
}

bool changeRunning()
{
    return running;
}

CallingOut::CallingOut()
{
    ++callsOut;
}

CallingOut::~CallingOut()
{
    if (--callsOut > 0) {
        return;
    }
    while (!deletions().empty()) {
        // callsOut is zero here, so a deletion that itself makes a CallingOut drains the rest of
        // the queue when that ends.
        const std::function<void()> next = std::move(deletions().front());
        deletions().pop_front();
        next();
    }
}

void deleteWhenIdle(std::function<void()> deletion)
{
    if (callsOut > 0) {
        deletions().push_back(std::move(deletion));
        return;
    }
    deletion();
}

void runAfterStep(const b2World* world, std::function<void()> change)
{
    afterStep().push_back({world, std::move(change)});
}

void runChangesAfterStep(const b2World* world)
{
    // A change may ask for more; another world's stay queued for its own step.
    std::deque<AfterStep> others;
    while (!afterStep().empty()) {
        AfterStep next = std::move(afterStep().front());
        afterStep().pop_front();
        if (next.world == world) {
            next.change();
        } else {
            others.push_back(std::move(next));
        }
    }
    // The loop has emptied the queue, so this restores the other worlds' entries in their old
    // order.
    afterStep() = std::move(others);
}

} // namespace qf::box2d
