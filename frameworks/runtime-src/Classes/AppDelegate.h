#pragma once

#include "platform/ios/Application.h"

// The game's application object: starts the script engine with every script module, runs the boot
// scripts and "main.js", and turns background and foreground into the custom events "game_on_hide"
// and "game_on_show". Every start of the script machine, the first (through the platform's
// activation) and each restart alike, ends with one "game_on_show" and the start's log line. One per
// process, made and deleted by the AppController. Main thread only.
class AppDelegate : public qf::Application {
public:
    AppDelegate() = default;
    // Ends the audio engine (closing its device) and destroys the script engine manager (and with
    // it the script engine).
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // RGBA 8/8/8/8 with depth 24 and stencil 8.
    void initGLContextAttrs() override;

    // The line every activation and every restart of the script machine writes.
    static void logBecameActive();

    // The key that encrypted scripts are decrypted with: $QF_SCRIPT_KEY when set, otherwise the
    // game's own. Never print it.
    static std::string scriptKey();

private:
    // The script machine has started once: later starts are restarts.
    bool _started = false;
};
