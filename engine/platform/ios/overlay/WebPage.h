#pragma once

// Private to the overlay's web page view: the page behind a WebOverlayView. Its WebKitGTK
// implementation (WebKitPage) lives in a module of its own, libqf_webkit_page.so, opened when the
// first page is made, so that a program loads WebKitGTK and GTK (about a hundred shared libraries)
// only once it shows a web page. Main thread only.

#include "core/math/Geometry.h"
#include "platform/ios/MainContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qf {

class PlatformGLContext;

namespace overlay {

class WebOverlayListener;
class WebOverlayView;

class WebPage {
public:
    // Opens the module on first use; null, with a log line, when WebKit's sandbox cannot start here
    // (the module is then never opened), the module cannot be opened or the page cannot start (GTK
    // finds no display to open).
    static std::unique_ptr<WebPage> create(WebOverlayView* owner, WebOverlayListener* listener);
    // Asks WebKit for the snapshots that are due (see WebOverlayView::pump); nothing before the
    // module is open.
    static void requestSnapshots();
    // Ends the web views kept for new pages; nothing before the module is open. Done at every
    // engine reset (restart and exit).
    static void releaseIdleViews();

    virtual ~WebPage() = default;

    virtual bool isEmbedded() const = 0;
    virtual unsigned long nativeWindow() const = 0;

    virtual void setJavascriptInterfaceScheme(const std::string& scheme) = 0;
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    virtual void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                          const std::string& baseURL) = 0;
    virtual void evaluateJS(const std::string& script) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual std::string currentURL() const = 0;
    virtual void setZoomToFit(bool fit) = 0;

    // The page's window at the frame (the part of the widget's box shown), the page laid out at the
    // size of pageInWindowPixels and shown where that rectangle lies (it holds the frame), its
    // document scrolled on by scroll (where the page rectangle lies in a box too large to lay a page
    // out at).
    virtual void place(const Rect& frameInWindowPixels, const Rect& pageInWindowPixels, const Vec2& scroll) = 0;
    virtual void show(bool visible) = 0;
};

// What the module uses of the engine, handed to it when it is opened (the module links nothing of
// the engine, so that it shares the program's one copy of its state).
struct WebPageHost {
    void (*log)(const char* message);
    PlatformGLContext* (*currentGLContext)();
    void (*makeGLContextCurrent)(PlatformGLContext* context);
    std::string (*bundlePath)();
    std::string (*documentsPath)();
    // A new snapshot of the owner's page (ARGB32 premultiplied rows, native byte order).
    void (*receiveSnapshot)(WebOverlayView* owner, int width, int height, int stride, const uint8_t* argb);
};

// The module's entry point, "qf_webkit_page_module": given the host, its functions. The guard
// brackets what the main run loop dispatches from GLib's context once the module is open: it keeps
// the engine's GL context current outside GTK's drawing.
struct WebPageModule {
    WebPage* (*create)(WebOverlayView* owner, WebOverlayListener* listener);
    void (*requestSnapshots)();
    void (*releaseIdleViews)();
    MainContext::DispatchGuard dispatchGuard;
};
using WebPageModuleEntry = const WebPageModule* (*)(const WebPageHost* host);

} // namespace overlay
} // namespace qf
