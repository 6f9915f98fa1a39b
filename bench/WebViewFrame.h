#pragma once

// One engine frame of the web view benchmarks, as the game runs it: GLib's work, the scene, the
// overlay pass over a 960 × 640 window.

#include "core/base/Director.h"
#include "platform/ios/MainContext.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/WebOverlayView.h"

#include <GLES2/gl2.h>

inline void engineFrame(qf::Director* director)
{
    qf::MainContext::dispatchPending();
    qf::overlay::WebOverlayView::pump();
    director->mainLoop();
    qf::overlay::OverlayRegistry::getInstance().drawPass(960, 640);
    glFinish();
}
