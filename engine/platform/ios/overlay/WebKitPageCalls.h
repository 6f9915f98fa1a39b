#pragma once

// A page's calls to the game (part of the web page module, see WebKitPage.h): its navigations to the
// JS interface scheme, which are never loaded but heard, in the order the page made them, and its
// did-finish, held until the calls it made while it loaded were heard. Main thread only.
//
// A navigation to the scheme waits, undecided, for a look at the page's frames. In a page without
// frames it is the page's own call: heard then and not let go. Letting it go would start its load,
// and a load that starts cancels the page's next navigation if that is scheduled but not started
// yet, so of a chain of calls from timers some would be lost. In a page with frames it is let go,
// as only its response tells the page's own calls from its frames' (refused, with a line); WebKit
// drops a navigation that the next one replaces before that response, so a call of the page is
// heard with the first response after it.

#include <deque>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;
typedef void* gpointer;

namespace qf {
namespace overlay {

class WebKitPageCalls {
public:
    // Where the calls go. Hearing one may end the page, and its calls with it: each answers whether
    // the page lives on.
    class Listener {
    public:
        virtual bool hearCall(const std::string& url) = 0;
        virtual bool hearFinish(const std::string& url) = 0;
        virtual void warn(const std::string& line) = 0;

    protected:
        ~Listener() = default;
    };

    // The view and the cancellable outlive this.
    WebKitPageCalls(Listener& listener, WebKitWebView* view, GCancellable* cancellable);
    // Navigations still undecided are not loaded.
    ~WebKitPageCalls();
    WebKitPageCalls(const WebKitPageCalls&) = delete;
    WebKitPageCalls& operator=(const WebKitPageCalls&) = delete;

    // The scheme in lower case; empty: the page makes no calls.
    void setScheme(const std::string& scheme) { _scheme = scheme; }
    const std::string& scheme() const { return _scheme; }
    bool isCall(const char* uri) const;

    // A navigation of a frame of the view (not a new window) to the scheme.
    void decideNavigation(const std::string& url, WebKitPolicyDecision* decision);
    // A response of the view's: decided here when it is a call's (false: it is not).
    bool decideResponse(WebKitResponsePolicyDecision* decision);
    // The load events of the view. A load that starts ends a finish still held once no call is
    // in flight (the page's navigation to the scheme starts as the current page's URL); a committed
    // document ends the former one's calls in flight; a finished load holds its did-finish. The
    // first and the last answer whether the page lives on.
    bool loadStarted();
    void documentCommitted() { _inFlight.clear(); }
    bool loadFinished(const std::string& url);

private:
    struct AwaitingCheck {
        std::string url;
        WebKitPolicyDecision* decision;
    };

    bool callsPending() const { return !_inFlight.empty() || !_awaitingCheck.empty(); }
    bool finishHeldLoad();
    void startFinishRoundTrip();
    static void frameCountReady(GObject* source, GAsyncResult* result, gpointer data);
    static void finishRoundTripEnded(GObject* source, GAsyncResult* result, gpointer data);

    Listener& _listener;
    WebKitWebView* _view;
    GCancellable* _cancellable;
    std::string _scheme;
    // Navigations waiting for the look at the frames, in the order the page made them (the looks
    // are answered in that order).
    std::deque<AwaitingCheck> _awaitingCheck;
    // The URLs of navigations let go whose response has not come yet, in the order the page made
    // them.
    std::deque<std::string> _inFlight;
    // A page's did-finish waits for a round trip to its web process that ends after the page's due
    // timers, and those they set at once, have run, and for its calls pending then: a few seconds at
    // most, as WebKit drops a navigation that one of another kind replaced, or a stop, without a word.
    bool _finishHeld = false;
    std::string _heldFinishURL;
    long long _finishHeldSinceMicros = 0;
};

} // namespace overlay
} // namespace qf
