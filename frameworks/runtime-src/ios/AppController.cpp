/*
 * Brings the game up step by step and passes the platform's life-cycle events on to the
 * application object and the analytics. Launch needs its order: application object, GL attributes,
 * window, root view, GL view, director, then run. A step that fails returns false and leaves the
 * earlier ones in place. Later events arrive through onLifecycle, which picks the matching method.
 */
#include "AppController.h"

#include "AppDelegate.h"
#include "RootViewController.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "platform/ios/Analytics.h"
#include "platform/ios/GLViewImpl.h"
#include "platform/ios/JSB_PlatformIOS.h"
#include "platform/ios/QFEAGLView.h"

#include <new>

AppController::AppController(const qf::WindowSettings& screen) : _screen(screen)
{
    qf::PlatformEvents::addHandler(this);
}

AppController::~AppController()
{
    // The handler was registered by raw pointer, so it has to be taken out before this object goes
    // away.
    qf::PlatformEvents::removeHandler(this);
}

qf::PlatformWindow* AppController::window() const
{
    return qf::PlatformWindow::getMain();
}

bool AppController::applicationDidFinishLaunching()
{
    qf::Analytics::setDebugOutputEnabled(false);

    if (!qf::Application::getInstance()) {
        new (std::nothrow) AppDelegate(); // becomes the shared instance
    }
    qf::Application* application = qf::Application::getInstance();
    // Null here means that the nothrow allocation above gave nothing.
    if (!application) {
        qf::log("AppController: no memory for the application object");
        return false;
    }
    // Must come before convertAttrs and before the depth and stencil bits are read for the window
    // below, as both use the attributes set here.
    application->initGLContextAttrs();
    qf::GLViewImpl::convertAttrs();

    // A main window that already exists is kept, and the settings in _screen are then not applied.
    if (!qf::PlatformWindow::getMain()) {
        // Frames can go straight into the window's framebuffer when it has the view's depth buffer.
        _screen.depthBits = qf::GLView::getGLContextAttrs().depthBits;
        _screen.stencilBits = qf::GLView::getGLContextAttrs().stencilBits;
        std::unique_ptr<qf::PlatformWindow> window = qf::PlatformWindow::createSdlWindow(_screen);
        if (!window) {
            qf::log("AppController: the window could not be made");
            return false;
        }
        qf::PlatformWindow::setMain(std::move(window));
    }
    _viewController = std::make_unique<RootViewController>();
    // loadView takes its size from the main window and fails without one, so the window comes
    // first.
    if (!_viewController->loadView()) {
        qf::log("AppController: the game view could not be made");
        return false;
    }

    qf::GLViewImpl* glView = qf::GLViewImpl::createWithEAGLView(_viewController->view());
    if (!glView) {
        qf::log("AppController: the GL view could not be made");
        return false;
    }
    // Later calls, such as isGameViewOnTop, find the game view through the director.
    qf::Director::getInstance()->setOpenGLView(glView);

    qf::JSB_PlatformIOS::registerClass();
    application->run();
    return true;
}

void AppController::applicationWillResignActive()
{
}

void AppController::applicationDidBecomeActive()
{
    // Makes the same call as applicationWillEnterForeground but without asking whether the game
    // view is on top, so the application object can get it twice when both events arrive.
    if (qf::Application* application = qf::Application::getInstance()) {
        application->applicationWillEnterForeground();
    }
    qf::Analytics::onResume();
    AppDelegate::logBecameActive();
}

void AppController::applicationDidEnterBackground()
{
    // Events can come from construction on, before launch has made an application object, hence
    // the null test.
    if (qf::Application* application = qf::Application::getInstance()) {
        application->applicationDidEnterBackground();
    }
    qf::Analytics::onPause();
}

void AppController::applicationWillEnterForeground()
{
    qf::Application* application = qf::Application::getInstance();
    // Only the application object depends on the view being on top; the analytics resume either
    // way.
    if (application && isGameViewOnTop()) {
        application->applicationWillEnterForeground();
    }
    qf::Analytics::onResume();
}

void AppController::applicationWillTerminate()
{
    qf::Application::destroyInstance();
    qf::Analytics::onTerminate();
}

void AppController::applicationDidReceiveMemoryWarning()
{
}

bool AppController::isGameViewOnTop()
{
    const qf::GLView* glView = qf::Director::getInstance()->getOpenGLView();
    // The cast relies on the director's view having been made from a QFEAGLView, as launch does.
    // With no GL view or no EAGL view the answer is false.
    const auto* eaglView = glView ? static_cast<const qf::QFEAGLView*>(glView->getEAGLView()) : nullptr;
    // The game view is the window's only view: when it is in the window it is the last one.
    return eaglView && eaglView->isInWindow();
}

void AppController::onLifecycle(qf::LifecycleEvent event)
{
    switch (event) {
    case qf::LifecycleEvent::WILL_RESIGN_ACTIVE:
        applicationWillResignActive();
        break;
    case qf::LifecycleEvent::DID_BECOME_ACTIVE:
        applicationDidBecomeActive();
        break;
    case qf::LifecycleEvent::DID_ENTER_BACKGROUND:
        applicationDidEnterBackground();
        break;
    case qf::LifecycleEvent::WILL_ENTER_FOREGROUND:
        applicationWillEnterForeground();
        break;
    case qf::LifecycleEvent::WILL_TERMINATE:
        applicationWillTerminate();
        break;
    }
}
