#pragma once

// The smallest concrete application object, for the tests that reach the shared application from
// script. Deleting it tears the script-engine manager and the autorelease pools down with it (as
// the shell's application does), so a test deletes it only after the fixture's own tear-down.

#include "platform/ios/Application.h"

namespace qf::test {

class TestApplication : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

} // namespace qf::test
