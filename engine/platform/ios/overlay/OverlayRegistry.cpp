/*
 * Keeps the overlay views in one vector, bottom to top: touches and hit tests walk it backwards,
 * drawing walks it forwards. A touch that a view takes at its start is tied to that view in a map
 * until it ends, is cancelled or the view is removed. The draw pass first settles which views
 * show, using the pass counter, then draws them inside a saved GL state. Callbacks may change the
 * registry, so that pass walks copies and asks contains before it uses a pointer.
 */
#include "platform/ios/overlay/OverlayRegistry.h"

#include "core/base/Director.h"
#include "platform/ios/GLView.h"
#include "platform/ios/PlatformWindow.h"
#include "platform/ios/QFEAGLView.h"
#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/overlay/OverlayView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <limits>

namespace qf {
namespace overlay {

namespace {

// The GL state the overlay pass changes, read before it and put back after it, so that the
// engine's own cache of that state stays true.
class SavedGLState {
public:
    SavedGLState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &_activeTexture);
        // The active unit is read first, since this call changes it; the binding read next is then
        // the one of unit 0.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &_texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &_arrayBuffer);
        glGetIntegerv(GL_VIEWPORT, _viewport);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &_unpackAlignment);
        glGetIntegerv(GL_BLEND_SRC_RGB, &_blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &_blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &_blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &_blendDstAlpha);
        _blend = glIsEnabled(GL_BLEND);
        _scissor = glIsEnabled(GL_SCISSOR_TEST);
        _depth = glIsEnabled(GL_DEPTH_TEST);
        _cull = glIsEnabled(GL_CULL_FACE);
        GLint attributes = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        // Caps the count at the array's size: with 8 attributes reported 8 are saved, with 32 only
        // the first 16, so both loops stay inside _attributeEnabled.
        _attributes = std::min<GLint>(attributes, kMaxAttributes);
        for (GLint i = 0; i < _attributes; ++i) {
            glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &_attributeEnabled[i]);
        }
    }

    ~SavedGLState()
    {
        glUseProgram(static_cast<GLuint>(_program));
        // Goes back before the active unit does: the saved binding belongs to unit 0, so unit 0
        // must still be active here.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_texture));
        glActiveTexture(static_cast<GLenum>(_activeTexture));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(_arrayBuffer));
        glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, _unpackAlignment);
        glBlendFuncSeparate(static_cast<GLenum>(_blendSrcRgb), static_cast<GLenum>(_blendDstRgb),
                            static_cast<GLenum>(_blendSrcAlpha), static_cast<GLenum>(_blendDstAlpha));
        setEnabled(GL_BLEND, _blend);
        setEnabled(GL_SCISSOR_TEST, _scissor);
        setEnabled(GL_DEPTH_TEST, _depth);
        setEnabled(GL_CULL_FACE, _cull);
        // Arrays that were off are switched off again too, otherwise one enabled during the pass
        // would stay on for the engine's next draw call.
        for (GLint i = 0; i < _attributes; ++i) {
            if (_attributeEnabled[i]) {
                glEnableVertexAttribArray(static_cast<GLuint>(i));
            } else {
                glDisableVertexAttribArray(static_cast<GLuint>(i));
            }
        }
    }

    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    static constexpr GLint kMaxAttributes = 16;

    static void setEnabled(GLenum capability, GLboolean enabled)
    {
        if (enabled) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }

    GLint _program = 0;
    GLint _activeTexture = GL_TEXTURE0;
    GLint _texture = 0;
    GLint _arrayBuffer = 0;
    GLint _viewport[4] = {};
    // Views that upload pixels set the alignment their rows need.
    GLint _unpackAlignment = 4;
    GLint _blendSrcRgb = GL_ONE;
    GLint _blendDstRgb = GL_ZERO;
    GLint _blendSrcAlpha = GL_ONE;
    GLint _blendDstAlpha = GL_ZERO;
    GLboolean _blend = GL_FALSE;
    GLboolean _scissor = GL_FALSE;
    GLboolean _depth = GL_FALSE;
    GLboolean _cull = GL_FALSE;
    GLint _attributes = 0;
    GLint _attributeEnabled[kMaxAttributes] = {};
};

// The part of rect inside area; where none is, an empty rect at area's point nearest to rect.
Rect cutRect(const Rect& rect, const Rect& area)
{
    // left and top are the lower bounds for right and bottom, so width and height cannot go
    // negative. In an area of 100 × 40 at the origin, a rect at (-10, 20) sized 50 × 30 gives left
    // 0, top 20, right 40 and bottom 40, thus 40 × 20; one starting at x 150 gives left and right
    // 100, thus width 0. The area's own size must not be negative, as std::clamp needs ordered
    // bounds.
    const float left = std::clamp(rect.origin.x, area.origin.x, area.origin.x + area.size.width);
    const float top = std::clamp(rect.origin.y, area.origin.y, area.origin.y + area.size.height);
    const float right = std::clamp(rect.origin.x + rect.size.width, left, area.origin.x + area.size.width);
    const float bottom = std::clamp(rect.origin.y + rect.size.height, top, area.origin.y + area.size.height);
    return Rect(left, top, right - left, bottom - top);
}

} // namespace

OverlayRegistry& OverlayRegistry::getInstance()
{
    // Never destroyed: views may leave it from destructors that run at exit.
    static OverlayRegistry* registry = new OverlayRegistry();
    return *registry;
}

void OverlayRegistry::add(OverlayView* view)
{
    if (!view) {
        return;
    }
    // Taking the old entry out first keeps a view in the list only once, which lets remove stop at
    // the first match. Raising leaves captured touches and the focus alone.
    _views.erase(std::remove(_views.begin(), _views.end(), view), _views.end());
    _views.push_back(view);
}

void OverlayRegistry::remove(OverlayView* view)
{
    const auto found = std::find(_views.begin(), _views.end(), view);
    if (found == _views.end()) {
        return;
    }
    _views.erase(found);
    // Later events of these touches find no entry in routeTouches and count as untaken, so they do
    // not reach the removed view.
    for (auto touch = _capturedTouches.begin(); touch != _capturedTouches.end();) {
        touch = touch->second == view ? _capturedTouches.erase(touch) : std::next(touch);
    }
    if (_focus == view) {
        // Gone: it is not told.
        _focus = nullptr;
    }
}

bool OverlayRegistry::contains(const OverlayView* view) const
{
    // Compares pointers without following them, so it can be asked about a view that was destroyed
    // meanwhile.
    return std::find(_views.begin(), _views.end(), view) != _views.end();
}

OverlayView* OverlayRegistry::viewAt(const Vec2& windowPoint) const
{
    for (auto view = _views.rbegin(); view != _views.rend(); ++view) {
        if ((*view)->isShown() && (*view)->contains(windowPoint)) {
            return *view;
        }
    }
    return nullptr;
}

void OverlayRegistry::setFocus(OverlayView* view)
{
    if (view && !contains(view)) {
        return;
    }
    if (view == _focus) {
        return;
    }
    OverlayView* old = _focus;
    // Stored before anyone is told, so getFocus already gives the new holder inside the old one's
    // onFocusChanged. If that call destroys the new holder, remove clears _focus and the check
    // below fails.
    _focus = view;
    if (old) {
        old->onFocusChanged(false);
    }
    // The old holder's call may have moved the focus again.
    if (_focus == view && view) {
        view->onFocusChanged(true);
    }
}

bool OverlayRegistry::deliverText(const std::string& text)
{
    return _focus && _focus->onTextInput(text);
}

bool OverlayRegistry::deliverKey(int32_t keyCode, bool down)
{
    return _focus && _focus->onKey(keyCode, down);
}

bool OverlayRegistry::deliverEditing(const std::string& text)
{
    return _focus && _focus->onTextEditing(text);
}

bool OverlayRegistry::routeTouches(TouchPhase phase, int count, const intptr_t ids[], const float xs[],
                                   const float ys[], float pixelsPerPoint, const Forward& forward)
{
    // A call made from inside forward stops here and answers false, so its batch is not offered to
    // the views a second time.
    if (_forwarding || count <= 0 || (_views.empty() && _capturedTouches.empty())) {
        return false;
    }
    std::vector<intptr_t> restIds;
    std::vector<float> restXs;
    std::vector<float> restYs;
    bool taken = false;
    for (int i = 0; i < count; ++i) {
        // Only the views get pixels: x 10 at a scale of 2 is tested as 20, while restXs keeps 10
        // for forward.
        const Vec2 point(xs[i] * pixelsPerPoint, ys[i] * pixelsPerPoint);
        OverlayView* view = nullptr;
        if (phase == TouchPhase::Began) {
            // The views under the finger, top first, until one takes it.
            for (auto candidate = _views.rbegin(); candidate != _views.rend() && !view; ++candidate) {
                if ((*candidate)->isShown() && (*candidate)->contains(point)
                    && (*candidate)->onTouchBegan(ids[i], point)) {
                    view = *candidate;
                }
            }
            if (view) {
                _capturedTouches[ids[i]] = view;
            }
        } else {
            // After the start neither position nor isShown matters: a finger that slid off the
            // frame still reports to the view that took it.
            const auto captured = _capturedTouches.find(ids[i]);
            if (captured != _capturedTouches.end()) {
                view = captured->second;
                if (phase != TouchPhase::Moved) {
                    // Erased before the handler runs, because a handler that removes its view
                    // changes this map; view already holds the pointer.
                    _capturedTouches.erase(captured);
                }
                if (phase == TouchPhase::Moved) {
                    view->onTouchMoved(ids[i], point);
                } else if (phase == TouchPhase::Ended) {
                    view->onTouchEnded(ids[i], point);
                } else {
                    view->onTouchCancelled(ids[i], point);
                }
            }
        }
        if (view) {
            taken = true;
        } else {
            restIds.push_back(ids[i]);
            restXs.push_back(xs[i]);
            restYs.push_back(ys[i]);
        }
    }
    // Of three touches with one taken, forward gets the other two and the answer is true; with all
    // three taken, forward does not run and the answer is still true.
    if (!taken) {
        return false;
    }
    if (!restIds.empty() && forward) {
        _forwarding = true;
        forward(static_cast<int>(restIds.size()), restIds.data(), restXs.data(), restYs.data());
        _forwarding = false;
    }
    return true;
}

Rect OverlayRegistry::visibleArea()
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) {
        // Half the range lies on each side of zero, so origin plus size comes to max / 2 and does
        // not overflow in cutRect.
        const float huge = std::numeric_limits<float>::max();
        return Rect(-huge / 2.0f, -huge / 2.0f, huge, huge);
    }
    const float zoom = glView->getFrameZoomFactor();
    Rect area(0.0f, 0.0f, glView->getFrameSize().width * zoom, glView->getFrameSize().height * zoom);
    auto* view = static_cast<QFEAGLView*>(glView->getEAGLView());
    if (!view) {
        return area;
    }
    // The view may sit lifted in its window, part of it above the window's top.
    const float scale = view->getContentScaleFactor();
    // The frame is in points, the area in pixels. A view of 750 × 1334 pixels lifted by 100 points
    // at scale 2 starts at y -200; cut to a window of 375 × 667 points, it leaves 750 × 1134
    // pixels at the top.
    area.origin = Vec2(view->getFrame().origin.x * scale, view->getFrame().origin.y * scale);
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        const Size points = window->getSizeInPoints();
        return cutRect(area, Rect(0.0f, 0.0f, points.width * scale, points.height * scale));
    }
    return area;
}

Rect OverlayRegistry::cutToVisibleArea(const Rect& rect)
{
    return cutRect(rect, visibleArea());
}

void OverlayRegistry::drawPass(int width, int height)
{
    // A copy: a view told it no longer shows may add or remove views.
    const std::vector<OverlayView*> settled = _views;
    for (OverlayView* view : settled) {
        if (contains(view)) {
            view->settleDrawn(_passes);
        }
    }
    // Counted after settling and before the early return, so it advances even when nothing is
    // drawn. A node drawn while the count is 7 matches the pass that settles with 7; the next one
    // settles with 8, and the old mark no longer counts.
    ++_passes;
    const bool anyShown = std::any_of(_views.begin(), _views.end(), [](OverlayView* view) { return view->isShown(); });
    if (!anyShown || width <= 0 || height <= 0) {
        return;
    }
    // Lives to the end of the function, so its destructor puts the state back after the last view
    // has drawn.
    const SavedGLState saved;
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    OverlayPainter painter(width, height);
    // A copy: a view's draw may add or remove views.
    const std::vector<OverlayView*> views = _views;
    for (OverlayView* view : views) {
        if (contains(view) && view->isShown()) {
            view->draw(painter);
        }
    }
}

} // namespace overlay
} // namespace qf
