/*
 * Base receiver of keyboard text whose registration follows its lifetime. Attach and detach
 * requests go to the shared dispatcher, which calls back into the virtual hooks; a subclass must
 * override canAttachWithIME() to receive text.
 */
#include "core/events/IMEDelegate.h"

#include "core/events/IMEDispatcher.h"

namespace qf {

IMEDelegate::IMEDelegate()
{
    IMEDispatcher::sharedDispatcher()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::sharedDispatcher()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

bool IMEDelegate::canAttachWithIME()
{
    return false;
}

void IMEDelegate::didAttachWithIME()
{
}

bool IMEDelegate::canDetachWithIME()
{
    // An attached receiver that keeps this default also blocks others, because the dispatcher asks
    // it before handing the text over.
    return false;
}

void IMEDelegate::didDetachWithIME()
{
}

void IMEDelegate::insertText(const char* /*text*/, size_t /*length*/)
{
}

void IMEDelegate::deleteBackward()
{
}

const std::string& IMEDelegate::getContentText()
{
    // Static because the returned reference must outlive the call.
    static const std::string kEmptyText;
    return kEmptyText;
}

void IMEDelegate::keyboardWillShow(KeyboardNotificationInfo& /*info*/)
{
}

void IMEDelegate::keyboardDidShow(KeyboardNotificationInfo& /*info*/)
{
}

void IMEDelegate::keyboardWillHide(KeyboardNotificationInfo& /*info*/)
{
}

void IMEDelegate::keyboardDidHide(KeyboardNotificationInfo& /*info*/)
{
}

} // namespace qf
