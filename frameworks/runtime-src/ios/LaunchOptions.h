#pragma once

#include <string>

// Exit statuses of the game executable (those of sysexits.h where one fits).
constexpr int kExitFailure = 1;
// The game did not end within --timeout.
constexpr int kExitTimedOut = 2;
// A bad option.
constexpr int kExitUsage = 64;
// The bundle is missing or has no entry script.
constexpr int kExitNoBundle = 66;
// No display (or no GL ES context) to open the window on.
constexpr int kExitNoDisplay = 69;

// How the game executable was asked to run.
struct LaunchOptions {
    std::string bundlePath;    // empty: the default bundle
    std::string documentsPath; // empty: the default Documents folder
    int screenWidth = 960;     // points
    int screenHeight = 640;
    bool headless = false;
    int frames = 0; // with screenshotPath: the frame to save; 0: no screenshot
    std::string screenshotPath;
    double timeoutSeconds = 0.0; // 0: no limit
    int fixedFps = 0;            // frames that make a second of the game, drawn unpaced; 0: the clock's time
    bool showHelp = false;
};

// Reads "--bundle DIR", "--documents DIR", "--screen WxH", "--headless", "--frames N",
// "--screenshot FILE", "--timeout SECONDS", "--fixed-fps N" and "--help". False with a message for anything else,
// a malformed or out-of-range value, or only one of --frames and --screenshot.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error);

std::string launchUsage(const char* program);
