#pragma once

#include <cstddef>
#include <memory>

namespace qf {

class IMEDelegate;
struct KeyboardNotificationInfo;

// The process-wide registry of keyboard-text receivers and the one that currently holds the keyboard.
// Text goes only to the attached receiver; keyboard show and hide notices go to every receiver,
// newest first. Receivers are not owned. Main thread only.
class IMEDispatcher {
public:
    // Created on first use; destroyed when the process exits.
    static IMEDispatcher* sharedDispatcher();

    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

    // Receivers register themselves from construction to destruction; null and repeats are ignored.
    void addDelegate(IMEDelegate* delegate);
    // Forgets the receiver; when it was attached nothing is attached afterwards (no callback runs).
    void removeDelegate(IMEDelegate* delegate);
    // The attached receiver must agree to let go and the new one to attach, asked in that order.
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);

    // Ignored without an attached receiver, for null text or for no bytes.
    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

private:
    struct Impl;

    IMEDispatcher();
    ~IMEDispatcher();

    // Calls notify on every receiver, newest first, skipping any that a callback removed.
    void notifyAll(KeyboardNotificationInfo& info, void (IMEDelegate::*notify)(KeyboardNotificationInfo&));

    std::unique_ptr<Impl> _impl;
};

} // namespace qf
