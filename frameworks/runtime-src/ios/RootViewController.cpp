/*
 * Makes the game view once, at the size of the main window, and reports changes of orientation to
 * the application object. Resizes reach onWindowResized through the handler registered in the
 * constructor and are compared with the orientation stored by loadView. A resize that keeps the
 * orientation is not passed on.
 */
#include "RootViewController.h"

#include "core/base/Director.h"
#include "platform/ios/Application.h"
#include "platform/ios/GLView.h"
#include "platform/ios/GLViewImpl.h"
#include "platform/ios/QFEAGLView.h"

RootViewController::RootViewController()
{
    qf::PlatformEvents::addHandler(this);
}

RootViewController::~RootViewController()
{
    qf::PlatformEvents::removeHandler(this);
    if (_view) {
        // Balances the retain in loadView.
        _view->release();
    }
}

bool RootViewController::loadView()
{
    qf::PlatformWindow* window = qf::PlatformWindow::getMain();
    // A repeated call succeeds without making a second view; without a window and a view it fails.
    if (!window || _view) {
        return _view != nullptr;
    }
    const qf::Size screen = window->getSizeInPoints();
    _view = qf::QFEAGLView::viewWithFrame(qf::Rect(0.0f, 0.0f, screen.width, screen.height),
                                          qf::GLViewImpl::getPixelFormat(), qf::GLViewImpl::getDepthFormat(), false,
                                          nullptr, false, 0);
    if (!_view) {
        return false;
    }
    _view->retain();
    _view->addToMainWindow();
    _orientation = window->getInterfaceOrientation();
    return true;
}

bool RootViewController::supportsInterfaceOrientation(qf::InterfaceOrientation orientation) const
{
    const auto bit = static_cast<uint32_t>(orientation);
    // Orientation 3 tests the mask with 1u << 3, which is 8. Value 0 is refused, and the upper
    // bound keeps the shift within 32 bits, beyond which it is undefined.
    return bit > 0 && bit < 32 && (kSupportedInterfaceOrientations & (1u << bit)) != 0;
}

void RootViewController::didRotateFromInterfaceOrientation(qf::InterfaceOrientation /*fromInterfaceOrientation*/)
{
    qf::GLView* glView = qf::Director::getInstance()->getOpenGLView();
    auto* eaglView = glView ? static_cast<qf::QFEAGLView*>(glView->getEAGLView()) : nullptr;
    qf::Application* application = qf::Application::getInstance();
    // Either can be missing before launch has finished; the change is then not reported.
    if (eaglView && application) {
        application->applicationScreenSizeChanged(eaglView->getWidth(), eaglView->getHeight());
    }
}

void RootViewController::onWindowResized(const qf::Size& /*sizeInPoints*/)
{
    const qf::PlatformWindow* window = qf::PlatformWindow::getMain();
    if (!window) {
        return;
    }
    const qf::InterfaceOrientation previous = _orientation;
    const qf::InterfaceOrientation current = window->getInterfaceOrientation();
    // An unsupported orientation is not stored, so returning from it to the previous one counts as
    // no change.
    if (current == previous || !supportsInterfaceOrientation(current) || !shouldAutorotate()) {
        return;
    }
    // Stored before the call, so that a resize raised during it is compared with the new
    // orientation.
    _orientation = current;
    didRotateFromInterfaceOrientation(previous);
}
