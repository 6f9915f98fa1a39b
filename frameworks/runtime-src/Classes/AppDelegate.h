#pragma once

#include "platform/ios/Application.h"

// The game's application object: starts the script engine with every script module, runs the boot
// scripts and "main.js", and turns background and foreground into the custom events "game_on_hide"
// and "game_on_show". One per process, made and deleted by the AppController. Main thread only.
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

    // The key that encrypted scripts are decrypted with: $QF_SCRIPT_KEY when set, otherwise the
    // game's own. Never print it.
    static std::string scriptKey();
};
