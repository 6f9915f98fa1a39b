/*
 * Turns platform input into engine calls: touches go to the director's GL view, typed text and
 * keyboard movements to the IME dispatcher. Touches are converted from window points to surface
 * pixels, keyboard rectangles further on to design units. Text is accepted only between
 * becomeFirstResponder and resignFirstResponder while the view is in the window, and text still
 * being composed is held in markedText_ until it is committed or dropped. Once the keyboard has
 * been shown, a new touch closes the focused native input instead of reaching the game. The
 * keyboard can also push the view up, always measured from its original frame.
 */
#include "platform/ios/QFEAGLView.h"

#include "core/base/Director.h"
#include "core/events/IMEDelegate.h"
#include "core/events/IMEDispatcher.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFUITextInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qf {

namespace {

// The platform's small system font size, in points; the caret sits that far above the keyboard.
constexpr float kSmallSystemFontSize = 12.0f;

Rect scaled(const Rect& rect, float scaleX, float scaleY)
{
    return Rect(rect.origin.x * scaleX, rect.origin.y * scaleY, rect.size.width * scaleX, rect.size.height * scaleY);
}

} // namespace

void QFEAGLView::addSubview(QFUITextInput* subview)
{
    // Null and repeated pointers are ignored, so a subview is listed at most once. The list does
    // not keep its entries alive.
    if (subview && std::find(_subviews.begin(), _subviews.end(), subview) == _subviews.end()) {
        _subviews.push_back(subview);
    }
}

void QFEAGLView::removeSubview(QFUITextInput* subview)
{
    _subviews.erase(std::remove(_subviews.begin(), _subviews.end(), subview), _subviews.end());
}

void QFEAGLView::onTouches(TouchPhase phase, const PlatformTouch* touches, int count)
{
    if (!_inWindow) {
        return;
    }
    switch (phase) {
    case TouchPhase::BEGAN:
        touchesBegan(touches, count);
        break;
    case TouchPhase::MOVED:
        touchesMoved(touches, count);
        break;
    case TouchPhase::ENDED:
        touchesEnded(touches, count);
        break;
    case TouchPhase::CANCELLED:
        touchesCancelled(touches, count);
        break;
    }
}

void QFEAGLView::touchesBegan(const PlatformTouch* touches, int count)
{
    // isKeyboardShown_ is set at DID_SHOW and cleared at DID_HIDE, so touches that begin while the
    // keyboard is still appearing go to the game as usual. Moves, ends and cancellations are not
    // held back here.
    if (isKeyboardShown_) {
        handleTouchesAfterKeyboardShow();
        return;
    }
    passTouches(TouchPhase::BEGAN, touches, count);
}

void QFEAGLView::touchesMoved(const PlatformTouch* touches, int count)
{
    passTouches(TouchPhase::MOVED, touches, count);
}

void QFEAGLView::touchesEnded(const PlatformTouch* touches, int count)
{
    passTouches(TouchPhase::ENDED, touches, count);
}

void QFEAGLView::touchesCancelled(const PlatformTouch* touches, int count)
{
    passTouches(TouchPhase::CANCELLED, touches, count);
}

void QFEAGLView::passTouches(TouchPhase phase, const PlatformTouch* touches, int count)
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView || !touches) {
        return;
    }
    intptr_t ids[kMaxTouchesPerCall] = {};
    float xs[kMaxTouchesPerCall] = {};
    float ys[kMaxTouchesPerCall] = {};
    float forces[kMaxTouchesPerCall] = {};
    float maxForces[kMaxTouchesPerCall] = {};
    // Keeps the loop inside the fixed arrays: a negative count becomes 0 and touches beyond the
    // limit are dropped.
    const int collected = std::clamp(count, 0, kMaxTouchesPerCall);
    for (int i = 0; i < collected; ++i) {
        ids[i] = touches[i].id;
        // Made relative to the view before scaling, so touches still hit the right spot when the
        // keyboard has pushed the view up. With the frame's origin at y = -100 and scale 2, a
        // touch at window y = 200 lands at (200 + 100) × 2 = 600 pixels.
        xs[i] = (touches[i].x - _frame.origin.x) * _contentScaleFactor;
        ys[i] = (touches[i].y - _frame.origin.y) * _contentScaleFactor;
        forces[i] = touches[i].force;
        maxForces[i] = touches[i].maxForce;
    }
    switch (phase) {
    case TouchPhase::BEGAN:
        glView->handleTouchesBegin(collected, ids, xs, ys);
        break;
    case TouchPhase::MOVED:
        glView->handleTouchesMove(collected, ids, xs, ys, forces, maxForces);
        break;
    case TouchPhase::ENDED:
        glView->handleTouchesEnd(collected, ids, xs, ys);
        break;
    case TouchPhase::CANCELLED:
        glView->handleTouchesCancel(collected, ids, xs, ys);
        break;
    }
}

void QFEAGLView::handleTouchesAfterKeyboardShow()
{
    for (QFUITextInput* subview : _subviews) {
        if (subview->isFirstResponder()) {
            // At most one input gives up the focus. Leaving the loop straight away also means the
            // list is not walked further if giving up the focus changes it.
            subview->resignFirstResponder();
            break;
        }
    }
}

// Not a pure query: asking drops any text being composed. It answers yes only after
// becomeFirstResponder has cleared isUseUITextField.
bool QFEAGLView::canBecomeFirstResponder()
{
    markedText_.reset();
    return !isUseUITextField;
}

bool QFEAGLView::becomeFirstResponder()
{
    // Must be cleared before canBecomeFirstResponder is asked, which would otherwise refuse.
    isUseUITextField = false;
    if (!_inWindow || !canBecomeFirstResponder()) {
        return false;
    }
    // Asking again while already focused succeeds without starting text input a second time.
    if (!_isFirstResponder) {
        _isFirstResponder = true;
        if (PlatformWindow* window = PlatformWindow::getMain()) {
            window->startTextInput();
        }
    }
    return true;
}

bool QFEAGLView::resignFirstResponder()
{
    // Restored even if the view was not focused, so canBecomeFirstResponder refuses until the next
    // becomeFirstResponder.
    isUseUITextField = true;
    if (_isFirstResponder) {
        _isFirstResponder = false;
        if (PlatformWindow* window = PlatformWindow::getMain()) {
            window->stopTextInput();
        }
    }
    return true;
}

void QFEAGLView::insertText(const std::string& text)
{
    // Committed text replaces the composition, so the marked text is dropped first; code called by
    // the dispatcher then already sees none.
    markedText_.reset();
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

void QFEAGLView::deleteBackward()
{
    markedText_.reset();
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void QFEAGLView::setMarkedText(const std::string& markedText)
{
    if (markedText_ && *markedText_ == markedText) {
        return;
    }
    // Kept here only. The engine receives composed text when unmarkText commits it, or as separate
    // text through insertText.
    markedText_ = markedText;
}

void QFEAGLView::unmarkText()
{
    if (!markedText_) {
        return;
    }
    // Moved out and cleared before the dispatch, so a receiver that looks at markedText() or calls
    // unmarkText again does not find the same text and insert it twice.
    const std::string text = std::move(*markedText_);
    markedText_.reset();
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
}

void QFEAGLView::onTextInput(const std::string& text)
{
    if (_inWindow && _isFirstResponder) {
        insertText(text);
    }
}

void QFEAGLView::onTextEditing(const std::string& text)
{
    if (_inWindow && _isFirstResponder) {
        setMarkedText(text);
    }
}

void QFEAGLView::onDeleteBackward()
{
    if (_inWindow && _isFirstResponder) {
        deleteBackward();
    }
}

void QFEAGLView::onKeyboardNotification(const KeyboardNotification& notification)
{
    onUIKeyboardNotification(notification);
}

void QFEAGLView::onUIKeyboardNotification(const KeyboardNotification& notification)
{
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) {
        return;
    }
    // Window points into this view's points, origin moved to the bottom left.
    const float viewHeight = _frame.size.height;
    Rect begin(notification.beginFrame.origin - _frame.origin, notification.beginFrame.size);
    Rect end(notification.endFrame.origin - _frame.origin, notification.endFrame.size);
    // Flips y: in a view 480 points high, a keyboard at y = 280 with height 200 gets the origin
    // 480 - 280 - 200 = 0, the bottom edge.
    begin.origin.y = viewHeight - begin.origin.y - begin.size.height;
    end.origin.y = viewHeight - end.origin.y - end.size.height;

    begin = scaled(begin, _contentScaleFactor, _contentScaleFactor);
    end = scaled(end, _contentScaleFactor, _contentScaleFactor);

    // With the design area overflowing the surface the keyboard covers more of it.
    const float offsetY = glView->getViewPortRect().origin.y;
    // The offset is negative here, so subtracting it adds height: with -40, a keyboard 400 pixels
    // high counts as 440.
    if (offsetY < 0.0f) {
        begin.origin.y += offsetY;
        begin.size.height -= offsetY;
        end.size.height -= offsetY;
    }

    // The GL view's scale is pixels per design unit, so its inverse leads from pixels to the units
    // the game works in: 400 pixels at a scale of 2 become 200 units.
    const float scaleX = 1.0f / glView->getScaleX();
    const float scaleY = 1.0f / glView->getScaleY();
    KeyboardNotificationInfo info;
    info.begin = scaled(begin, scaleX, scaleY);
    info.end = scaled(end, scaleX, scaleY);
    info.duration = static_cast<float>(notification.duration);

    IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
    switch (notification.kind) {
    case KeyboardNotificationKind::WILL_SHOW:
        // Kept so that doAnimationWhenAnotherEditBeClicked can announce the keyboard again. Hiding
        // the keyboard does not clear it.
        keyboardShowNotification_ = notification;
        dispatcher->dispatchKeyboardWillShow(info);
        break;
    case KeyboardNotificationKind::DID_SHOW:
        dispatcher->dispatchKeyboardDidShow(info);
        caretRect_ = info.end;
        caretRect_.origin.y =
            viewHeight - (caretRect_.origin.y + caretRect_.size.height + std::trunc(kSmallSystemFontSize));
        caretRect_.size.height = 0.0f;
        // Set after the dispatch, so receivers of the did-show call still see isKeyboardShown() as
        // false; in the same way, did-hide receivers still see true.
        isKeyboardShown_ = true;
        break;
    case KeyboardNotificationKind::WILL_HIDE:
        dispatcher->dispatchKeyboardWillHide(info);
        break;
    case KeyboardNotificationKind::DID_HIDE:
        caretRect_ = Rect::ZERO;
        dispatcher->dispatchKeyboardDidHide(info);
        isKeyboardShown_ = false;
        break;
    }
}

void QFEAGLView::doAnimationWhenKeyboardMoveWithDuration(float /*duration*/, float distance)
{
    // The frame moves at once: no keyboard slides in on the desktop.
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) {
        return;
    }
    // Design units to pixels to points: a distance of 100 at a GL scale of 1.5 and a content scale
    // of 3 moves the view up by 100 × 1.5 / 3 = 50 points. Starting from originalRect_ keeps
    // repeated moves from adding up, and a distance of 0 puts the view back.
    const float pointsUp = std::max(distance, 0.0f) * glView->getScaleY() / _contentScaleFactor;
    setFrame(Rect(originalRect_.origin.x, originalRect_.origin.y - pointsUp, originalRect_.size.width,
                  originalRect_.size.height));
}

void QFEAGLView::doAnimationWhenAnotherEditBeClicked()
{
    // When the user goes from one text field to another the keyboard may already be up; posting
    // the last will-show notification again lets the new field react to it. Before the first
    // will-show there is nothing to post.
    if (keyboardShowNotification_) {
        const KeyboardNotification notification = *keyboardShowNotification_;
        PlatformEvents::post(PlatformEvent::keyboard(notification));
    }
}

} // namespace qf
