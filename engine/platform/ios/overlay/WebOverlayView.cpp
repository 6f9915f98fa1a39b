#include "platform/ios/overlay/WebOverlayView.h"

#include "core/base/Log.h"
#include "platform/ios/DisplayLink.h"
#include "platform/ios/RunLoop.h"
#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/WebPage.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qf {
namespace overlay {

namespace {

const char* const kNoPage = "web pages cannot be shown here";

// Whether the text opens with a URL scheme ("http:", "file:", ...).
bool hasScheme(const std::string& text)
{
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        return false;
    }
    for (char c : text) {
        if (c == ':') {
            return true;
        }
        const bool schemeCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                     || c == '+' || c == '-' || c == '.';
        if (!schemeCharacter) {
            return false;
        }
    }
    return false;
}

// Whether the URL is a "javascript:" one, read as WebKit reads URLs (leading controls and spaces
// dropped, tabs and line breaks ignored, letters compared without case). WebKit runs such a URL in
// the page it has instead of loading it, and reports nothing.
bool isJavascriptURL(const std::string& url)
{
    static const char kScheme[] = "javascript:";
    size_t matched = 0;
    bool leading = true;
    for (const char c : url) {
        if ((leading && static_cast<unsigned char>(c) <= 0x20) || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        leading = false;
        if (g_ascii_tolower(c) != kScheme[matched]) {
            return false;
        }
        if (++matched == sizeof kScheme - 1) {
            return true;
        }
    }
    return false;
}

// A load that never reached WebKit, waiting for the next pump.
struct PendingFailure {
    WebOverlayView* view;
    std::string url;
};
std::vector<PendingFailure> s_pendingFailures;

// The longest side of a page WebKit is asked to lay out and draw, when the game's view is longer or
// unbounded: WebKit draws a page whole, however little of it shows, and draws nothing at all once a
// page has some ten thousand pixels a side.
constexpr float kLongestPageSide = 4096.0f;

// Where the page lies in window pixels: the whole box, or, along a side of the box longer than the
// game's view, as long a part of it as the view that holds the part shown. A page as large as the
// view costs no more than the view, however large the box.
Rect pageRectFor(const Rect& box, const Rect& shown)
{
    const Rect area = OverlayRegistry::visibleArea();
    const auto along = [](float boxStart, float boxLength, float shownStart, float shownLength, float areaLength,
                          float* start, float* length) {
        *length = std::min(boxLength, std::max(shownLength, std::min(areaLength, kLongestPageSide)));
        *start = boxStart + std::clamp(shownStart - boxStart, 0.0f, boxLength - *length);
    };
    Rect page;
    along(box.origin.x, box.size.width, shown.origin.x, shown.size.width, area.size.width, &page.origin.x,
          &page.size.width);
    along(box.origin.y, box.size.height, shown.origin.y, shown.size.height, area.size.height, &page.origin.y,
          &page.size.height);
    return page;
}

// The pending failures and the snapshot requests run at every refresh of the main run loop, from the
// first view on.
void pumpEveryFrame()
{
    static bool s_installed = false;
    if (s_installed) {
        return;
    }
    s_installed = true;
    if (DisplayLink* link = DisplayLink::create([](DisplayLink*) { WebOverlayView::pump(); })) {
        link->addToRunLoop(RunLoop::getMain());
    }
}

} // namespace

std::unique_ptr<WebOverlayView> WebOverlayView::create(WebOverlayListener* listener)
{
    std::unique_ptr<WebOverlayView> view(new (std::nothrow) WebOverlayView(listener));
    if (!view) {
        return nullptr;
    }
    pumpEveryFrame();
    view->_page = WebPage::create(view.get(), listener);
    // Without a page there is nothing to show or touch.
    if (view->_page) {
        view->setFollowsNode(true);
        view->_page->show(view->isShown());
        OverlayRegistry::getInstance().add(view.get());
    }
    return view;
}

WebOverlayView::WebOverlayView(WebOverlayListener* listener) : _listener(listener) {}

WebOverlayView::~WebOverlayView()
{
    s_pendingFailures.erase(std::remove_if(s_pendingFailures.begin(), s_pendingFailures.end(),
                                           [this](const PendingFailure& failure) { return failure.view == this; }),
                            s_pendingFailures.end());
    // The page goes first: no snapshot arrives for a view being destroyed.
    _page.reset();
    releaseTexture();
}

std::string WebOverlayView::resolveBaseURL(const std::string& text, const std::string& resourceFolder)
{
    if (hasScheme(text)) {
        return text;
    }
    const std::string path = !text.empty() && text[0] == '/' ? text : resourceFolder + "/" + text;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
        return std::string();
    }
    std::string result = uri;
    g_free(uri);
    if (result.back() != '/') {
        result += '/';
    }
    return result;
}

void WebOverlayView::failLater(const std::string& failingUrl, const std::string& reason)
{
    qf::log("WebView: loading \"%s\" failed: %s", failingUrl.c_str(), reason.c_str());
    s_pendingFailures.push_back({this, failingUrl});
}

void WebOverlayView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _jsScheme = scheme;
    if (_page) {
        _page->setJavascriptInterfaceScheme(scheme);
    }
}

void WebOverlayView::loadURL(const std::string& url)
{
    if (!_page) {
        failLater(url, kNoPage);
    } else if (url.empty()) {
        failLater(url, "the URL is empty");
    } else if (isJavascriptURL(url)) {
        failLater(url, "a javascript: URL is not a page (evaluateJS runs script)");
    } else {
        _page->loadURL(url);
    }
}

void WebOverlayView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    if (_page) {
        _page->loadHTMLString(html, baseURL);
    } else {
        failLater(baseURL, kNoPage);
    }
}

void WebOverlayView::loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                              const std::string& baseURL)
{
    if (_page) {
        _page->loadData(bytes, mimeType, encoding, baseURL);
    } else {
        failLater(baseURL, kNoPage);
    }
}

void WebOverlayView::loadFile(const std::string& path)
{
    gchar* uri = !path.empty() && path[0] == '/' ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
    if (!uri) {
        failLater(path, "no such file");
        return;
    }
    loadURL(uri);
    g_free(uri);
}

void WebOverlayView::stopLoading()
{
    if (_page) {
        _page->stopLoading();
    }
}

void WebOverlayView::reload()
{
    if (_page) {
        _page->reload();
    }
}

bool WebOverlayView::canGoBack() const
{
    return _page && _page->canGoBack();
}

bool WebOverlayView::canGoForward() const
{
    return _page && _page->canGoForward();
}

void WebOverlayView::goBack()
{
    if (_page) {
        _page->goBack();
    }
}

void WebOverlayView::goForward()
{
    if (_page) {
        _page->goForward();
    }
}

void WebOverlayView::evaluateJS(const std::string& script)
{
    if (_page) {
        _page->evaluateJS(script);
    }
}

void WebOverlayView::setScalesPageToFit(bool scales)
{
    _scalesPageToFit = scales;
    if (_page) {
        _page->setZoomToFit(scales);
    }
}

void WebOverlayView::setBounces(bool bounces)
{
    _bounces = bounces;
}

std::string WebOverlayView::currentURL() const
{
    return _page ? _page->currentURL() : std::string();
}

void WebOverlayView::placeAt(const Rect& frameInWindowPixels)
{
    const Rect shown = OverlayRegistry::cutToVisibleArea(frameInWindowPixels);
    if (frameInWindowPixels.equals(_placedFrame) && shown.equals(getFrame())) {
        return;
    }
    _placedFrame = frameInWindowPixels;
    _pageRect = pageRectFor(frameInWindowPixels, shown);
    setFrame(shown);
    if (_page) {
        _page->place(shown, _pageRect, _pageRect.origin - frameInWindowPixels.origin);
    }
}

void WebOverlayView::show(bool visible)
{
    // The page follows in onShownChanged.
    setVisible(visible);
}

void WebOverlayView::onShownChanged(bool shown)
{
    if (_page) {
        _page->show(shown);
    }
}

bool WebOverlayView::isEmbeddedWindow() const
{
    return _page && _page->isEmbedded();
}

unsigned long WebOverlayView::nativeWindow() const
{
    return _page ? _page->nativeWindow() : 0;
}

void WebOverlayView::receiveSnapshot(int width, int height, int stride, const uint8_t* argb)
{
    if (width <= 0 || height <= 0 || stride < width * 4 || !argb || !(_pageRect.size.width > 0.0f)
        || !(_pageRect.size.height > 0.0f)) {
        return;
    }
    // The snapshot is of the whole page: only the part shown is kept, so a page larger than the
    // game's view costs no more than the view.
    const float pixelsPerWidth = static_cast<float>(width) / _pageRect.size.width;
    const float pixelsPerHeight = static_cast<float>(height) / _pageRect.size.height;
    const Rect& frame = getFrame();
    const auto pixel = [](float value, int limit) {
        return static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(limit)));
    };
    const int left = pixel(std::floor((frame.origin.x - _pageRect.origin.x) * pixelsPerWidth), width);
    const int top = pixel(std::floor((frame.origin.y - _pageRect.origin.y) * pixelsPerHeight), height);
    const int right = pixel(std::ceil((frame.getMaxX() - _pageRect.origin.x) * pixelsPerWidth), width);
    const int bottom = pixel(std::ceil((frame.getMaxY() - _pageRect.origin.y) * pixelsPerHeight), height);
    if (right <= left || bottom <= top) {
        return;
    }
    const int keptWidth = right - left;
    const int keptHeight = bottom - top;
    _snapshot.resize(static_cast<size_t>(keptWidth) * static_cast<size_t>(keptHeight) * 4);
    uint8_t* out = _snapshot.data();
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = argb + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = left; x < right; ++x, out += 4) {
            uint32_t argbPixel;
            std::memcpy(&argbPixel, row + static_cast<size_t>(x) * 4, 4);
            out[0] = static_cast<uint8_t>(argbPixel >> 16);
            out[1] = static_cast<uint8_t>(argbPixel >> 8);
            out[2] = static_cast<uint8_t>(argbPixel);
            out[3] = static_cast<uint8_t>(argbPixel >> 24);
        }
    }
    _snapshotWidth = keptWidth;
    _snapshotHeight = keptHeight;
    _snapshotRect =
        Rect(_pageRect.origin.x + static_cast<float>(left) / pixelsPerWidth,
             _pageRect.origin.y + static_cast<float>(top) / pixelsPerHeight,
             static_cast<float>(keptWidth) / pixelsPerWidth, static_cast<float>(keptHeight) / pixelsPerHeight);
    _textureStale = true;
}

void WebOverlayView::releaseTexture()
{
    if (_texture) {
        glDeleteTextures(1, &_texture);
        _texture = 0;
    }
    _textureStale = true;
}

void WebOverlayView::draw(OverlayPainter& painter)
{
    if (isEmbeddedWindow() || _snapshotWidth <= 0) {
        return;
    }
    if (_textureStale) {
        if (!_texture) {
            glGenTextures(1, &_texture);
        }
        glBindTexture(GL_TEXTURE_2D, _texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (_textureWidth == _snapshotWidth && _textureHeight == _snapshotHeight) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _snapshotWidth, _snapshotHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                            _snapshot.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _snapshotWidth, _snapshotHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         _snapshot.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            _textureWidth = _snapshotWidth;
            _textureHeight = _snapshotHeight;
        }
        _textureStale = false;
    }
    painter.drawTexture(_texture, _snapshotRect, getFrame(), true);
}

bool WebOverlayView::onTouchBegan(intptr_t id, const Vec2& windowPoint)
{
    (void)id;
    (void)windowPoint;
    return true;
}

void WebOverlayView::pump()
{
    // One at a time from the queue: a listener may end views, whose failures leave the queue with
    // them.
    for (size_t waiting = s_pendingFailures.size(); waiting > 0 && !s_pendingFailures.empty(); --waiting) {
        const PendingFailure failure = s_pendingFailures.front();
        s_pendingFailures.erase(s_pendingFailures.begin());
        failure.view->_listener->webPageDidFailLoad(failure.url);
    }
    WebPage::requestSnapshots();
}

} // namespace overlay
} // namespace qf
