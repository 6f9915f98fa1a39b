#pragma once

// What the web view tests need around the engine: an X display for WebKit's GTK (a private Xvfb
// when the environment has none), the tests' HTTP server on 127.0.0.1, and a
// folder of this process that WebKit's sandbox may read (it learns its folders once per process).

#include "support/LocalHttpServer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {

// Makes sure DISPLAY names a reachable X server, starting Xvfb (which ends with this process) when
// none is set. False when no server could be started.
bool ensureXDisplay();

// Why this machine cannot show web pages (WebKit's sandbox cannot start here), or "" when it can.
std::string whyWebPagesCannotShow();

// A folder that lives as long as the process and is removed at exit, ending in "/".
const std::string& processFolder();

} // namespace qf::test
