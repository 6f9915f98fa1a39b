#pragma once

#include <string>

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
    bool showHelp = false;
};

// Reads "--bundle DIR", "--documents DIR", "--screen WxH", "--headless", "--frames N",
// "--screenshot FILE", "--timeout SECONDS" and "--help". False with a message for anything else,
// a malformed or out-of-range value, or only one of --frames and --screenshot.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions* options, std::string* error);

std::string launchUsage(const char* program);
