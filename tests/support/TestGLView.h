#pragma once

#include "platform/ios/GLView.h"

#include <functional>
#include <vector>

namespace qf::test {

// What a TestGLView saw; owned by the test so that it outlives the view.
struct TestGLViewRecord {
    int pollEventsCalls = 0;
    // Runs in every pollEvents, as input does: before the frame's update.
    std::function<void()> duringPollEvents;
    int swapBuffersCalls = 0;
    int endCalls = 0;
    bool destroyed = false;
    std::vector<Rect> viewportsInPoints;
    // Each request to show (true) or hide (false) the on-screen keyboard.
    std::vector<bool> keyboardRequests;
};

// A GL view without a window or a frame driver, so that tests can drive Director::mainLoop frame by
// frame. Its frame and design resolution are equal, with scale 1, until setGeometry changes them.
// end() releases the view, as the platform's view does with the director's reference.
class TestGLView : public GLView {
public:
    TestGLView(const Size& designSize, TestGLViewRecord* record);
    ~TestGLView() override;

    // Sets the geometry a design-resolution policy would have produced.
    void setGeometry(const Size& frameSize, const Size& designSize, float scaleX, float scaleY,
                     const Rect& viewPort, int32_t resolutionPolicy);

    void end() override;
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override { _record->keyboardRequests.push_back(open); }
    void pollEvents() override;
    void setViewPortInPoints(float x, float y, float w, float h) override;

private:
    TestGLViewRecord* _record;
};

} // namespace qf::test
