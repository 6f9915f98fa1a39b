#include "platform/ios/Application.h"

namespace qf {

namespace {

Application* s_sharedApplication = nullptr;

} // namespace

Application::Application()
{
    s_sharedApplication = this;
}

Application::~Application()
{
    if (s_sharedApplication == this) {
        s_sharedApplication = nullptr;
    }
}

Application* Application::getInstance()
{
    return s_sharedApplication;
}

void Application::destroyInstance()
{
    Application* application = s_sharedApplication;
    s_sharedApplication = nullptr;
    delete application;
}

void Application::setAnimationInterval(float /*interval*/)
{
    // The frame driver that takes the interval is not part of this build yet.
}

void Application::applicationScreenSizeChanged(int /*newWidth*/, int /*newHeight*/)
{
}

} // namespace qf
