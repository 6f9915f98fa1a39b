/*
 * Each life-cycle call appends one entry to a single function-local list, built on first use.
 */
#include "platform/ios/Analytics.h"

namespace qf {

namespace {

std::vector<Analytics::Call>& callLog()
{
    static std::vector<Analytics::Call> calls;
    return calls;
}

} // namespace

void Analytics::setDebugOutputEnabled(bool enabled)
{
    callLog().push_back(enabled ? Call::DebugOutputOn : Call::DebugOutputOff);
}

void Analytics::onResume()
{
    callLog().push_back(Call::Resume);
}

void Analytics::onPause()
{
    callLog().push_back(Call::Pause);
}

void Analytics::onTerminate()
{
    callLog().push_back(Call::Terminate);
}

// Returns the live list, not a copy: later calls change it and may invalidate iterators into it.
const std::vector<Analytics::Call>& Analytics::calls()
{
    return callLog();
}

void Analytics::clearCalls()
{
    callLog().clear();
}

} // namespace qf
