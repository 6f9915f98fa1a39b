#pragma once

#include "platform/ios/overlay/OverlayView.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qf {
namespace overlay {

class WebPage;

// What a web page view tells its owner. Called on the main thread from the main run loop's pass
// (from GLib's context or WebOverlayView::pump, never from inside a call the owner made into the
// view); the owner may use the view from the callback, but must not destroy it there.
class WebOverlayListener {
public:
    virtual ~WebOverlayListener() = default;
    // Asked before a navigation of any frame loads; false stops it.
    virtual bool webPageShouldStartLoad(const std::string& url) = 0;
    // A navigation of the top-level frame to the JavaScript interface scheme (see
    // setJavascriptInterfaceScheme): it is never loaded. Navigations of other frames to that scheme
    // are refused without a call.
    virtual void webPageJavascriptCall(const std::string& url) = 0;
    // The top-level page finished loading, or failed (the failing URL; navigations the view's own
    // policy stopped are not failures).
    virtual void webPageDidFinishLoad(const std::string& url) = 0;
    virtual void webPageDidFailLoad(const std::string& failingUrl) = 0;
};

// The overlay view kind of a web page, over WebKitGTK, placed at its node's box and shown only in
// frames that draw the node (see OverlayView::markDrawn). In a window on an X11 display the page is a
// child window of the game's window at the view's frame, shown and hidden as the view shows (and
// never while the frame is empty); elsewhere (headless runs, SDL's offscreen driver, tests) the page is
// rendered off screen and the overlay pass draws WebKit's latest snapshot of it at the frame. WebKit
// runs on the main thread through GLib's default context, which the main run loop runs at each pass
// (MainContext); the engine's GL context is current again whenever that returns. Where WebKit
// cannot show pages (no X display, its sandbox cannot start) the view has no page: it shows
// nothing, takes no touches, and every load fails. Owned by its widget; main thread only. Not
// thread-safe.
class WebOverlayView : public OverlayView {
public:
    // The listener is not owned and must outlive the view. Null only when memory runs out.
    static std::unique_ptr<WebOverlayView> create(WebOverlayListener* listener);
    ~WebOverlayView() override;

    // The scheme (ASCII letters compared without case) whose top-level navigations are handed to the
    // listener; empty: none.
    void setJavascriptInterfaceScheme(const std::string& scheme);
    const std::string& getJavascriptInterfaceScheme() const { return _jsScheme; }

    // An empty URL, and a "javascript:" one (which loads no page), are failed loads.
    void loadURL(const std::string& url);
    // baseURL is a whole URL (see resolveBaseURL).
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    // path is an absolute file path; an empty one is a failed load.
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    // Runs the script in the top-level page; its result is dropped.
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool scales);
    void setBounces(bool bounces);
    bool getScalesPageToFit() const { return _scalesPageToFit; }
    bool getBounces() const { return _bounces; }
    // The top-level page's URL; "" before the first load.
    std::string currentURL() const;

    // Frame in window pixels, and shown or hidden; the page follows at once. The page is laid out at
    // the frame's size and only its part inside the game's view shows (OverlayRegistry::visibleArea;
    // the view's own frame is that part), so what shows is what an uncut page would show there; the
    // page keeps its layout while only that part changes. Along a side of the frame longer than the
    // game's view (or than 4,096 pixels), the page is only as long as the view, lies where it holds
    // the part shown, and is scrolled by how far into the frame that is: however large the frame,
    // the page costs no more than the view. Nothing is done when neither the frame nor its part in
    // the game's view changed.
    void placeAt(const Rect& frameInWindowPixels);
    const Rect& getPlacedFrame() const { return _placedFrame; }
    // Where the page lies (window pixels): the placed frame, or the part of it described above.
    const Rect& getPageRect() const { return _pageRect; }
    void show(bool visible);

    // Whether WebKit shows a page for this view (else it has none, see above).
    bool hasPage() const { return _page != nullptr; }
    // Whether the page is a child window of the game's X11 window (else it is drawn from snapshots).
    bool isEmbeddedWindow() const;
    // The X11 window of the page when embedded, else 0 (for inspection).
    unsigned long nativeWindow() const;
    // Whether a snapshot of the page has been received (snapshot mode only).
    bool hasSnapshot() const { return _snapshotWidth > 0; }

    void draw(OverlayPainter& painter) override;
    void onShownChanged(bool shown) override;
    // The page takes touches that begin on it (the embedded window gets them from the X server; a
    // snapshot takes them so that the scene below does not).
    bool onTouchBegan(intptr_t id, const Vec2& windowPoint) override;

    // Reports the loads that failed before reaching WebKit and asks for the snapshots that are due
    // (a display link of the main run loop calls it at each refresh, from the first view on). Cheap
    // when nothing waits.
    static void pump();
    // A base URL for the HTML or data loads: a text with a scheme stays as it is; any other is a
    // file path (relative ones under resourceFolder), made a file URL with every character that needs
    // it escaped, ending in "/". "" when the path cannot be made a URL.
    static std::string resolveBaseURL(const std::string& text, const std::string& resourceFolder);

    // From the page: a new snapshot of the whole page (ARGB32 premultiplied rows, native byte order).
    void receiveSnapshot(int width, int height, int stride, const uint8_t* argb);

private:
    explicit WebOverlayView(WebOverlayListener* listener);

    // Reported to the listener, with a log line, at the next pump.
    void failLater(const std::string& failingUrl, const std::string& reason);
    void releaseTexture();

    WebOverlayListener* _listener;
    std::unique_ptr<WebPage> _page;
    Rect _placedFrame;
    Rect _pageRect;
    std::string _jsScheme;
    bool _scalesPageToFit = false;
    bool _bounces = true;
    // The part shown of the latest snapshot as RGBA rows, premultiplied, and where it lies (window
    // pixels).
    std::vector<uint8_t> _snapshot;
    int _snapshotWidth = 0;
    int _snapshotHeight = 0;
    Rect _snapshotRect;
    bool _textureStale = false;
    GLuint _texture = 0;
    GLint _textureWidth = 0;
    GLint _textureHeight = 0;
};

} // namespace overlay
} // namespace qf
