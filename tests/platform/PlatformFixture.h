#pragma once

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "platform/ios/GLViewImpl.h"
#include "platform/ios/HeadlessWindow.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/QFDirectorCaller.h"
#include "platform/ios/QFEAGLView.h"
#include "renderer/GLStateCache.h"
#include "support/GlesContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qf::test {

// Everything a platform test starts from: a headless main window of 480 × 320 points over an EGL
// pbuffer of as many pixels (its framebuffer 0 standing in for the window's), an active application
// and a fresh director. The director is ended afterwards, which ends its GL view and takes the EAGL
// view out of the window.
class PlatformTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 320.0f;

    void SetUp() override
    {
        ASSERT_TRUE(gl.isValid()) << gl.error();
        auto owned = std::make_unique<HeadlessWindow>(Size(kWidth, kHeight));
        window = owned.get();
        PlatformWindow::setMain(std::move(owned));
        PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
        // The state cache may remember another test's context.
        GL::invalidateStateCache();
        GL::bindTextureN(14, 0, GL_TEXTURE_2D);
        GL::bindTextureN(15, 0, GL_TEXTURE_2D);
        director = Director::getInstance();
        GL::invalidateStateCache();
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        QFDirectorCaller::destroy();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        PlatformWindow::setMain(nullptr);
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    }

    // A view over the whole window, in the window (laid out), behind a GL view the director uses.
    void attachView(float contentScale = 1.0f, const std::string& pixelFormat = kEAGLColorFormatRGBA8,
                    GLenum depthFormat = 0)
    {
        view = QFEAGLView::viewWithFrame(Rect(0.0f, 0.0f, kWidth, kHeight), pixelFormat, depthFormat);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->setContentScaleFactor(contentScale));
        view->addToMainWindow();
        glView = GLViewImpl::createWithEAGLView(view);
        ASSERT_NE(glView, nullptr);
        director->setOpenGLView(glView);
        window->pumpEvents();
    }

    GlesContext gl{static_cast<int>(kWidth), static_cast<int>(kHeight)};
    HeadlessWindow* window = nullptr;
    Director* director = nullptr;
    QFEAGLView* view = nullptr;
    GLViewImpl* glView = nullptr;
};

// One touch event as a listener saw it: the phase and, per touch, the id and the point in view
// coordinates (design units, origin top left).
struct SeenTouchEvent {
    EventTouch::EventCode code;
    std::vector<int32_t> ids;
    std::vector<Vec2> points;
};

// An all-at-once touch listener at fixed priority that records every event.
class TouchRecorder {
public:
    explicit TouchRecorder(EventDispatcher* dispatcher) : _dispatcher(dispatcher)
    {
        _listener = EventListenerTouchAllAtOnce::create();
        _listener->onTouchesBegan = record(EventTouch::EventCode::BEGAN);
        _listener->onTouchesMoved = record(EventTouch::EventCode::MOVED);
        _listener->onTouchesEnded = record(EventTouch::EventCode::ENDED);
        _listener->onTouchesCancelled = record(EventTouch::EventCode::CANCELLED);
        _dispatcher->addEventListenerWithFixedPriority(_listener, 1);
    }
    ~TouchRecorder() { _dispatcher->removeEventListener(_listener); }

    std::vector<SeenTouchEvent> events;

private:
    std::function<void(const std::vector<Touch*>&, Event*)> record(EventTouch::EventCode code)
    {
        return [this, code](const std::vector<Touch*>& touches, Event*) {
            SeenTouchEvent seen{code, {}, {}};
            for (Touch* touch : touches) {
                seen.ids.push_back(touch->getID());
                seen.points.push_back(touch->getLocationInView());
            }
            events.push_back(seen);
        };
    }

    EventDispatcher* _dispatcher;
    EventListenerTouchAllAtOnce* _listener = nullptr;
};

inline PlatformTouch platformTouch(intptr_t id, float x, float y)
{
    PlatformTouch touch;
    touch.id = id;
    touch.x = x;
    touch.y = y;
    return touch;
}

} // namespace qf::test
