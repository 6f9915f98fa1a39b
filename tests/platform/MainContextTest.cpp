#include "platform/ios/MainContext.h"
#include "platform/ios/RunLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A source on GLib's default context that counts its dispatches and, until removed, stays ready: a
// context that always has work. Each dispatch takes at least busyMicros of the clock.
class EndlessWork {
public:
    explicit EndlessWork(gint64 busyMicros = 0) : _busyMicros(busyMicros)
    {
        _id = g_idle_add(&EndlessWork::dispatch, this);
    }
    ~EndlessWork() { g_source_remove(_id); }
    EndlessWork(const EndlessWork&) = delete;
    EndlessWork& operator=(const EndlessWork&) = delete;

    int dispatches() const { return _dispatches; }

private:
    static gboolean dispatch(gpointer data)
    {
        auto* work = static_cast<EndlessWork*>(data);
        ++work->_dispatches;
        const gint64 until = g_get_monotonic_time() + work->_busyMicros;
        while (g_get_monotonic_time() < until) {
        }
        return G_SOURCE_CONTINUE;
    }

    gint64 _busyMicros;
    guint _id = 0;
    int _dispatches = 0;
};

// Dispatches whatever earlier tests left on the default context.
void drainDefaultContext()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(MainContextTest, APassOverAContextThatAlwaysHasWorkEnds)
{
    drainDefaultContext();
    {
        // Unbounded, this pass would never return.
        EndlessWork work;
        const int dispatched = MainContext::dispatchPending();
        EXPECT_GE(dispatched, 1);
        EXPECT_EQ(work.dispatches(), dispatched);
    }
    {
        // Work slower than a pass may take: one dispatch per pass, the rest at the passes after.
        EndlessWork work(MainContext::kBudgetMicros + 1000);
        EXPECT_EQ(MainContext::dispatchPending(), 1);
        EXPECT_EQ(MainContext::dispatchPending(), 1);
        EXPECT_EQ(work.dispatches(), 2);
    }
}

std::vector<std::string>* s_trace = nullptr;

TEST(MainContextTest, TheGuardBracketsOnlyPassesThatDispatch)
{
    drainDefaultContext();
    std::vector<std::string> trace;
    s_trace = &trace;
    const MainContext::DispatchGuard guard = {[] { s_trace->push_back("begin"); },
                                              [] { s_trace->push_back("end"); }};
    MainContext::setDispatchGuard(&guard);

    EXPECT_EQ(MainContext::dispatchPending(), 0);
    EXPECT_TRUE(trace.empty());

    g_idle_add(
        [](gpointer) -> gboolean {
            s_trace->push_back("work");
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(MainContext::dispatchPending(), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "work", "end"}));

    MainContext::setDispatchGuard(nullptr);
    s_trace = nullptr;
}

TEST(MainContextTest, ARunLoopPassRunsWhatTheContextHasPending)
{
    drainDefaultContext();
    bool ran = false;
    g_idle_add(
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &ran);
    RunLoop::getMain()->runOnce(std::chrono::steady_clock::now());
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace qf::test
