#pragma once

#include "platform/ios/PlatformEvents.h"
#include "platform/ios/PlatformWindow.h"

#include <memory>

class RootViewController;

// The platform's application delegate: launches the game (window, view, director, application
// object) and turns the platform's life-cycle notifications into the application object's calls.
// Receives the life-cycle events from the moment it exists. One per process. Main thread only.
class AppController : private qf::PlatformEventHandler {
public:
    // The window is made at launch with these settings (its size is the screen's).
    explicit AppController(const qf::WindowSettings& screen);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Makes the window, the root view controller and its view, the GL view and the application
    // object (when there is none), and runs the application. False, with a log line, when the
    // window or its GL view cannot be made.
    bool applicationDidFinishLaunching();

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Deletes the application object.
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();

    // The main window (owned by the platform layer), or null before launch.
    qf::PlatformWindow* window() const;
    RootViewController* viewController() const { return _viewController.get(); }

private:
    void onLifecycle(qf::LifecycleEvent event) override;
    // Whether the director's GL view shows its EAGL view on top in the window.
    static bool isGameViewOnTop();

    qf::WindowSettings _screen;
    std::unique_ptr<RootViewController> _viewController;
};
