#pragma once

#include "platform/ios/PlatformEvents.h"
#include "platform/ios/PlatformWindow.h"

#include <cstdint>

namespace qf {
class QFEAGLView;
}

// The window's root view controller: its view is the full-window QFEAGLView the game draws into
// (retained from loadView to the destructor). It reports rotations to the application object.
// Main thread only.
class RootViewController : private qf::PlatformEventHandler {
public:
    // Portrait, landscape left and landscape right; not upside down.
    static constexpr uint32_t kSupportedInterfaceOrientations = 26;

    RootViewController();
    ~RootViewController() override;
    RootViewController(const RootViewController&) = delete;
    RootViewController& operator=(const RootViewController&) = delete;

    // Makes the view over the whole main window with the GL view's colour and depth formats, no
    // retained back-buffer, no share group and no multisampling, and puts it into the window.
    // False when there is no main window or no GL surface.
    bool loadView();
    qf::QFEAGLView* view() const { return _view; }

    uint32_t supportedInterfaceOrientations() const { return kSupportedInterfaceOrientations; }
    bool supportsInterfaceOrientation(qf::InterfaceOrientation orientation) const;
    bool shouldAutorotate() const { return true; }
    bool prefersStatusBarHidden() const { return true; }
    bool prefersHomeIndicatorAutoHidden() const { return true; }

    // Tells the application object the view's new size in pixels.
    void didRotateFromInterfaceOrientation(qf::InterfaceOrientation fromInterfaceOrientation);

private:
    void onWindowResized(const qf::Size& sizeInPoints) override;

    qf::QFEAGLView* _view = nullptr;
    qf::InterfaceOrientation _orientation = qf::InterfaceOrientation::UNKNOWN;
};
