#pragma once

#include "core/math/Geometry.h"

#include <cstddef>
#include <string>

namespace qf {

// What the platform view reports with each keyboard show or hide: the keyboard's frames (in GL
// coordinates) at the start and the end of its animation, and the animation's length in seconds.
struct KeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// A receiver of keyboard text. Every receiver is registered with the IMEDispatcher from construction
// to destruction; at most one at a time is attached and receives the text. The defaults refuse both
// attaching and detaching and ignore everything. Main thread only.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    // Asks the dispatcher to make this the receiver of the keyboard text.
    virtual bool attachWithIME();
    // Asks the dispatcher to take the keyboard text away from this receiver.
    virtual bool detachWithIME();

protected:
    friend class IMEDispatcher;

    IMEDelegate();

    virtual bool canAttachWithIME();
    virtual void didAttachWithIME();
    virtual bool canDetachWithIME();
    virtual void didDetachWithIME();
    // UTF-8 text of length bytes, not necessarily zero-terminated.
    virtual void insertText(const char* text, size_t length);
    virtual void deleteBackward();
    virtual const std::string& getContentText();

    // Sent to every registered receiver, attached or not.
    virtual void keyboardWillShow(KeyboardNotificationInfo& info);
    virtual void keyboardDidShow(KeyboardNotificationInfo& info);
    virtual void keyboardWillHide(KeyboardNotificationInfo& info);
    virtual void keyboardDidHide(KeyboardNotificationInfo& info);
};

} // namespace qf
