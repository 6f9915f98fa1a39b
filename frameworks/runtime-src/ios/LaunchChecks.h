#pragma once

#include "LaunchOptions.h"
#include "platform/ios/PlatformWindow.h"

#include <string>

// What must hold before the game opens its window, so that a mistake ends the run at once with a
// line saying what is wrong instead of a black or invisible game.

// The bundle folder exists and holds "main.js" (or its compiled "main.jsc"). False with the problem,
// which names the bundle.
bool checkBundle(const std::string& bundlePath, std::string* problem);

// Checks the bundle, then, with a hidden probe window, that a display is reachable and that the
// screen fits a GL surface. Prints what is wrong to the standard error (a refused screen size with
// the usage, as other bad options) and returns the exit status; 0 when the game may start.
int checkLaunch(const std::string& bundlePath, const qf::WindowSettings& screen, const char* program);
