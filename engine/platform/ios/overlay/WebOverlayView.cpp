#include "platform/ios/overlay/WebOverlayView.h"

#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/WebPage.h"

#include <glib.h>

#include <cstring>

namespace qf {
namespace overlay {

namespace {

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

} // namespace

std::unique_ptr<WebOverlayView> WebOverlayView::create(WebOverlayListener* listener)
{
    std::unique_ptr<WebOverlayView> view(new WebOverlayView());
    view->_page = WebPage::create(view.get(), listener);
    if (!view->_page) {
        return nullptr;
    }
    OverlayRegistry::getInstance().add(view.get());
    return view;
}

WebOverlayView::~WebOverlayView()
{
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

void WebOverlayView::setJavascriptInterfaceScheme(const std::string& scheme)
{
    _jsScheme = scheme;
    _page->setJavascriptInterfaceScheme(scheme);
}

void WebOverlayView::loadURL(const std::string& url)
{
    _page->loadURL(url);
}

void WebOverlayView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    _page->loadHTMLString(html, baseURL);
}

void WebOverlayView::loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                              const std::string& baseURL)
{
    _page->loadData(bytes, mimeType, encoding, baseURL);
}

void WebOverlayView::loadFile(const std::string& path)
{
    gchar* uri = !path.empty() && path[0] == '/' ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
    if (!uri) {
        _page->failLater(path);
        return;
    }
    _page->loadURL(uri);
    g_free(uri);
}

void WebOverlayView::stopLoading()
{
    _page->stopLoading();
}

void WebOverlayView::reload()
{
    _page->reload();
}

bool WebOverlayView::canGoBack() const
{
    return _page->canGoBack();
}

bool WebOverlayView::canGoForward() const
{
    return _page->canGoForward();
}

void WebOverlayView::goBack()
{
    _page->goBack();
}

void WebOverlayView::goForward()
{
    _page->goForward();
}

void WebOverlayView::evaluateJS(const std::string& script)
{
    _page->evaluateJS(script);
}

void WebOverlayView::setScalesPageToFit(bool scales)
{
    _scalesPageToFit = scales;
    _page->setZoomToFit(scales);
}

void WebOverlayView::setBounces(bool bounces)
{
    _bounces = bounces;
}

std::string WebOverlayView::currentURL() const
{
    return _page->currentURL();
}

void WebOverlayView::placeAt(const Rect& frameInWindowPixels)
{
    setFrame(frameInWindowPixels);
    _page->place(frameInWindowPixels);
}

void WebOverlayView::show(bool visible)
{
    setVisible(visible);
    _page->show(visible);
}

bool WebOverlayView::isEmbeddedWindow() const
{
    return _page->isEmbedded();
}

unsigned long WebOverlayView::nativeWindow() const
{
    return _page->nativeWindow();
}

void WebOverlayView::receiveSnapshot(int width, int height, int stride, const uint8_t* argb)
{
    if (width <= 0 || height <= 0 || stride < width * 4 || !argb) {
        return;
    }
    _snapshot.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint8_t* out = _snapshot.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = argb + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x, out += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, row + x * 4, 4);
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
            out[3] = static_cast<uint8_t>(pixel >> 24);
        }
    }
    _snapshotWidth = width;
    _snapshotHeight = height;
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
    painter.drawTexture(_texture, getFrame(), true);
}

bool WebOverlayView::onTouchBegan(intptr_t id, const Vec2& windowPoint)
{
    (void)id;
    (void)windowPoint;
    return true;
}

void WebOverlayView::pump()
{
    WebPage::pump();
}

} // namespace overlay
} // namespace qf
