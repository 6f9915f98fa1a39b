/*
 * Hears a page's navigations to the JS scheme through a chain of asynchronous WebKit answers.
 * decideNavigation queues the decision and asks for the frame count; frameCountReady then hears
 * the call at once, or lets the navigation go so that decideResponse hears it. loadFinished holds
 * the page's finish while either queue has entries, up to a time limit. Hearing anything may end
 * the page and this object, so state is updated before the listener is called.
 */
#include "platform/ios/overlay/WebKitPageCalls.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

namespace qf {
namespace overlay {

namespace {

// The script world of the engine's own round trips to a page, which the page's scripts cannot change.
const char* const kRoundTripWorld = "quillfen";

// How long a page's did-finish waits at most for the calls it made meanwhile to be heard.
constexpr long long kMostFinishWaitMicros = 5000000;

// Lower case, to match the stored scheme: "Game:go" gives "game". Null, or text without a scheme,
// gives "".
std::string schemeOf(const char* uri)
{
    if (!uri) {
        return std::string();
    }
    char* scheme = g_uri_parse_scheme(uri);
    char* lower = scheme ? g_ascii_strdown(scheme, -1) : nullptr;
    std::string result = lower ? lower : "";
    g_free(lower);
    g_free(scheme);
    return result;
}

} // namespace

WebKitPageCalls::WebKitPageCalls(Listener& listener, WebKitWebView* view, GCancellable* cancellable)
    : _listener(listener), _view(view), _cancellable(cancellable)
{
}

// Each queued decision still holds the reference taken in decideNavigation. Requests under way
// hold a bare pointer to this object, so they must end as cancelled once it is gone.
WebKitPageCalls::~WebKitPageCalls()
{
    for (const AwaitingCheck& call : _awaitingCheck) {
        webkit_policy_decision_ignore(call.decision);
        g_object_unref(call.decision);
    }
}

bool WebKitPageCalls::isCall(const char* uri) const
{
    // Without the test for empty, a URI without a scheme would match a page that has no JS scheme.
    return !_scheme.empty() && schemeOf(uri) == _scheme;
}

void WebKitPageCalls::decideNavigation(const std::string& url, WebKitPolicyDecision* decision)
{
    // The reference keeps the decision open after this returns, until frameCountReady or the
    // destructor settles it.
    _awaitingCheck.push_back({url, WEBKIT_POLICY_DECISION(g_object_ref(decision))});
    webkit_web_view_evaluate_javascript(_view, "window.frames.length", -1, kRoundTripWorld, nullptr, _cancellable,
                                        frameCountReady, this);
}

void WebKitPageCalls::frameCountReady(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    JSCValue* frames = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    // Tested before data is used: after a cancel the object may no longer exist.
    if (cancelled) {
        return;
    }
    // A page whose frames could not be counted (its process ended) is taken to have some.
    const bool noFrames = frames && jsc_value_is_number(frames) && jsc_value_to_double(frames) == 0;
    if (frames) {
        g_object_unref(frames);
    }
    auto* calls = static_cast<WebKitPageCalls*>(data);
    const AwaitingCheck call = calls->_awaitingCheck.front();
    // Taken off the queue first, or a page ended by hearCall would have its destructor settle and
    // release this decision again.
    calls->_awaitingCheck.pop_front();
    if (!noFrames) {
        calls->_inFlight.push_back(call.url);
        webkit_policy_decision_use(call.decision);
        g_object_unref(call.decision);
        return;
    }
    webkit_policy_decision_ignore(call.decision);
    g_object_unref(call.decision);
    calls->_listener.hearCall(call.url);
}

bool WebKitPageCalls::decideResponse(WebKitResponsePolicyDecision* decision)
{
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    if (!isCall(uri)) {
        return false;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    const std::string url = uri ? uri : "";
    // When the URL is not in flight, this is end(), and every call in flight counts as made before
    // it.
    const auto answeredCall = std::find(_inFlight.begin(), _inFlight.end(), url);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        _listener.warn("WebView: a frame's navigation to the JS scheme was refused: " + url);
        if (answeredCall != _inFlight.end()) {
            // Only this entry goes; those before it may be the page's own calls, still to be
            // heard.
            _inFlight.erase(answeredCall);
        }
    } else {
        // The page's calls that the next replaced come first, in the order it made them.
        std::vector<std::string> heard(_inFlight.begin(), answeredCall);
        heard.push_back(url);
        // With a, b, c in flight, a response for b hears a and b and leaves c.
        _inFlight.erase(_inFlight.begin(), answeredCall == _inFlight.end() ? answeredCall : answeredCall + 1);
        for (const std::string& call : heard) {
            if (!_listener.hearCall(call)) {
                // The page is gone, so no member may be touched; the response was still decided,
                // hence true.
                return true;
            }
        }
    }
    if (!callsPending()) {
        finishHeldLoad();
    }
    return true;
}

bool WebKitPageCalls::loadStarted()
{
    return callsPending() || finishHeldLoad();
}

bool WebKitPageCalls::loadFinished(const std::string& url)
{
    if (_scheme.empty()) {
        return _listener.hearFinish(url);
    }
    // A finish still held (a call WebKit dropped) is the former document's: it is reported first.
    if (!finishHeldLoad()) {
        return false;
    }
    _finishHeld = true;
    _heldFinishURL = url;
    // The time limit runs from here, over all the round trips of this finish.
    _finishHeldSinceMicros = g_get_monotonic_time();
    startFinishRoundTrip();
    return true;
}

bool WebKitPageCalls::finishHeldLoad()
{
    if (!_finishHeld) {
        return true;
    }
    // Cleared before the listener hears it, so that the same finish is not reported twice.
    _finishHeld = false;
    return _listener.hearFinish(std::move(_heldFinishURL));
}

void WebKitPageCalls::startFinishRoundTrip()
{
    static const char kAfterPageTimers[] = "for (var turn = 0; turn < 2; ++turn) {"
                                           " await new Promise(function (resolve) { setTimeout(resolve, 0); }); }"
                                           " return 0;";
    // Runs the text as the body of an async function, so the answer comes only after both awaited
    // timers.
    webkit_web_view_call_async_javascript_function(_view, kAfterPageTimers, -1, nullptr, kRoundTripWorld, nullptr,
                                                   _cancellable, finishRoundTripEnded, this);
}

void WebKitPageCalls::finishRoundTripEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (value) {
        g_object_unref(value);
    }
    auto* calls = static_cast<WebKitPageCalls*>(data);
    // The finish may have been reported meanwhile, by a response or a new load. A script that
    // failed for another reason still goes on below, so it cannot hold the finish back.
    if (cancelled || !calls->_finishHeld) {
        return;
    }
    // Round trips again while calls are pending: one that WebKit dropped is never answered.
    if (!calls->callsPending() || g_get_monotonic_time() - calls->_finishHeldSinceMicros >= kMostFinishWaitMicros) {
        calls->finishHeldLoad();
    } else {
        calls->startFinishRoundTrip();
    }
}

} // namespace overlay
} // namespace qf
