/*
 * Keeps the registry of keyboard text receivers and decides which of them gets the text. Attaching
 * moves a single pointer once both sides consent, and inserted text and deletions go to that
 * receiver alone. Keyboard show and hide notices go to the whole registry through notifyAll().
 */
#include "core/events/IMEDispatcher.h"

#include "core/events/IMEDelegate.h"

#include <algorithm>
#include <list>
#include <vector>

namespace qf {

struct IMEDispatcher::Impl {
    bool isRegistered(IMEDelegate* delegate) const
    {
        return std::find(delegates.begin(), delegates.end(), delegate) != delegates.end();
    }

    // Newest first.
    std::list<IMEDelegate*> delegates;
    IMEDelegate* attached = nullptr;
};

IMEDispatcher* IMEDispatcher::sharedDispatcher()
{
    // Built on first use, so a delegate constructed during static initialisation already finds it.
    static IMEDispatcher dispatcher;
    return &dispatcher;
}

IMEDispatcher::IMEDispatcher()
    : _impl(std::make_unique<Impl>())
{
}

IMEDispatcher::~IMEDispatcher() = default;

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (!delegate || _impl->isRegistered(delegate)) {
        return;
    }
    _impl->delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    if (!delegate || !_impl->isRegistered(delegate)) {
        return;
    }
    if (_impl->attached == delegate) {
        // Cleared without calling any hook, since this runs from the delegate's destructor, when
        // its subclass parts are already gone.
        _impl->attached = nullptr;
    }
    _impl->delegates.remove(delegate);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || !_impl->isRegistered(delegate)) {
        return false;
    }
    IMEDelegate* previous = _impl->attached;
    if (previous) {
        if (previous == delegate) {
            return true;
        }
        // The current receiver is asked first; if it refuses, the newcomer is not asked.
        if (!previous->canDetachWithIME() || !delegate->canAttachWithIME()) {
            return false;
        }
        // Cleared before the hook, so a detach request made from didDetachWithIME() returns false
        // and does not recurse.
        _impl->attached = nullptr;
        previous->didDetachWithIME();
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    _impl->attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    // The null test must come first: with nothing attached, a null delegate would equal the
    // attached pointer and be dereferenced.
    if (!delegate || _impl->attached != delegate || !delegate->canDetachWithIME()) {
        return false;
    }
    _impl->attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    if (!text || length == 0 || !_impl->attached) {
        return;
    }
    _impl->attached->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_impl->attached) {
        _impl->attached->deleteBackward();
    }
}

void IMEDispatcher::notifyAll(KeyboardNotificationInfo& info, void (IMEDelegate::*notify)(KeyboardNotificationInfo&))
{
    // A receiver may destroy itself or others from its callback.
    const std::vector<IMEDelegate*> delegates(_impl->delegates.begin(), _impl->delegates.end());
    for (IMEDelegate* delegate : delegates) {
        // Checked again before each call: if A's callback destroys B, the copied pointer to B is
        // skipped.
        if (_impl->isRegistered(delegate)) {
            (delegate->*notify)(info);
        }
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info)
{
    notifyAll(info, &IMEDelegate::keyboardWillShow);
}

void IMEDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info)
{
    notifyAll(info, &IMEDelegate::keyboardDidShow);
}

void IMEDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info)
{
    notifyAll(info, &IMEDelegate::keyboardWillHide);
}

void IMEDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info)
{
    notifyAll(info, &IMEDelegate::keyboardDidHide);
}

} // namespace qf
