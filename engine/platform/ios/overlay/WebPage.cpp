#include "platform/ios/overlay/WebPage.h"

#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "core/base/Log.h"
#include "platform/ios/MainBundle.h"
#include "platform/ios/PlatformGLContext.h"
#include "platform/ios/overlay/WebOverlayView.h"
#include "platform/ios/overlay/WebPageSandbox.h"

#include <gmodule.h>

#include <filesystem>
#include <string>

// Present only in sanitizer builds: tells the leak check that WebKit's script machine is in the process.
extern "C" __attribute__((weak)) void qf_leak_check_webkit_loaded();

namespace qf {
namespace overlay {

namespace {

const WebPageHost s_host = {
    [](const char* message) { qf::log("%s", message); },
    &PlatformGLContext::getCurrentContext,
    [](PlatformGLContext* context) { PlatformGLContext::setCurrentContext(context); },
    &MainBundle::bundlePath,
    &MainBundle::documentsPath,
    [](WebOverlayView* owner, int width, int height, int stride, const uint8_t* argb) {
        owner->receiveSnapshot(width, height, stride, argb);
    },
};

enum class ModuleState { NOT_TRIED, OPEN, FAILED };
ModuleState s_moduleState = ModuleState::NOT_TRIED;
const WebPageModule* s_module = nullptr;

std::string moduleBesideProgram()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        return {};
    }
    return (program.parent_path() / std::filesystem::path(QF_WEBKIT_PAGE_MODULE).filename()).string();
}

// The module is opened through GModule, never with a bare dlopen: GStreamer's threads load their
// plugins with GModule's lock held and then wait for the dynamic loader's lock, while some of
// WebKit's libraries (libsoup) call GModule from their constructors, which run under the loader's
// lock. Taking GModule's lock first, as every plugin load does, keeps the two locks in one order.
// The module stays open for the rest of the program: GTK and WebKit cannot be unloaded.
const WebPageModule* openModule()
{
    if (s_moduleState != ModuleState::NOT_TRIED) {
        return s_module;
    }
    s_moduleState = ModuleState::FAILED;
    const std::string& noSandbox = WebPageSandbox::whyItCannotStart();
    if (!noSandbox.empty()) {
        qf::log("WebView: WebKit's sandbox cannot start here (%s); web views show no pages", noSandbox.c_str());
        return nullptr;
    }
    // A copy beside the program wins over the one in the build tree, so a moved program keeps its pages.
    const std::string besideProgram = moduleBesideProgram();
    const auto flags = static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL);
    GModule* module = besideProgram.empty() || !std::filesystem::exists(besideProgram)
                          ? nullptr
                          : g_module_open(besideProgram.c_str(), flags);
    if (!module) {
        module = g_module_open(QF_WEBKIT_PAGE_MODULE, flags);
    }
    if (!module) {
        qf::log("WebView: cannot open the web page module: %s", g_module_error());
        return nullptr;
    }
    gpointer entry = nullptr;
    if (g_module_symbol(module, "qf_webkit_page_module", &entry) && entry) {
        s_module = reinterpret_cast<WebPageModuleEntry>(entry)(&s_host);
    }
    if (!s_module) {
        qf::log("WebView: %s is not a web page module", g_module_name(module));
        return nullptr;
    }
    s_moduleState = ModuleState::OPEN;
    MainContext::setDispatchGuard(&s_module->dispatchGuard);
    if (qf_leak_check_webkit_loaded) {
        qf_leak_check_webkit_loaded();
    }
    return s_module;
}

EventListenerCustom* s_resetListener = nullptr;

// The idle views go at the next engine reset, as the pages of that run are gone by then.
void releaseIdleViewsAtReset()
{
    if (s_resetListener) {
        return;
    }
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    s_resetListener = dispatcher->addCustomEventListener(Director::EVENT_RESET, [dispatcher](EventCustom*) {
        WebPage::releaseIdleViews();
        dispatcher->removeEventListener(s_resetListener);
        s_resetListener = nullptr;
    });
}

} // namespace

std::unique_ptr<WebPage> WebPage::create(WebOverlayView* owner, WebOverlayListener* listener)
{
    const WebPageModule* module = openModule();
    if (!module) {
        return nullptr;
    }
    releaseIdleViewsAtReset();
    return std::unique_ptr<WebPage>(module->create(owner, listener));
}

void WebPage::releaseIdleViews()
{
    if (s_module) {
        s_module->releaseIdleViews();
    }
}

void WebPage::requestSnapshots()
{
    if (s_module) {
        s_module->requestSnapshots();
    }
}

} // namespace overlay
} // namespace qf
