#pragma once

// What the web view tests need around the engine: an X display for WebKit's GTK (a private Xvfb
// when the environment has none), the tests' HTTP server on 127.0.0.1, and a
// folder of this process that WebKit's sandbox may read (it learns its folders once per process).

#include "support/LocalHttpServer.h"
#include "support/XServer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

// Why this machine cannot show web pages (WebKit's sandbox cannot start here), or "" when it can.
std::string whyWebPagesCannotShow();

// The tests that need WebKit to show pages skip, saying why, where it cannot.
#define SKIP_UNLESS_WEB_PAGES_SHOW()                                                                       \
    if (const std::string whyNoPages = ::qf::test::whyWebPagesCannotShow(); !whyNoPages.empty())           \
    GTEST_SKIP() << "web pages cannot be shown here: " << whyNoPages

// A folder that lives as long as the process and is removed at exit, ending in "/".
const std::string& processFolder();

} // namespace qf::test
