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

void dropFreed(void* /*context*/, void* object, b2ObjectType /*type*/, bool /*worldDeleted*/)
{
    for (Waiting& entry : waiting()) {
        if (entry.subject == object) {
            entry.change = nullptr;
        }
    }
}

} // namespace

void runOrDefer(void* subject, std::function<void()> change)
{
    static const bool watching = (addDestroyObserver(dropFreed, nullptr), true);
    (void)watching;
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

} // namespace qf::box2d
