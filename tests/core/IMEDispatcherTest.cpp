/*
 * Checks how the shared input method dispatcher hands the keyboard from one receiver to another
 * and whom it tells about it. Constructing a delegate registers it with the dispatcher and
 * destroying it takes it out again. At most one registered delegate is attached and gets the text,
 * while keyboard notices go to all of them. The recording delegates of a test write into one log,
 * so the order of calls across receivers can be compared as a list.
 */
#include "core/events/IMEDelegate.h"
#include "core/events/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qf {
namespace {

using CallLog = std::vector<std::string>;

// A receiver that logs "<name>.<call>" and answers the can-questions as configured.
class RecordingDelegate : public IMEDelegate {
public:
    // The log is borrowed and must outlive the delegate. The two flags are the fixed answers to
    // the attach and detach questions.
    RecordingDelegate(const std::string& name, CallLog* log, bool canAttach = true, bool canDetach = true)
        : _name(name)
        , _log(log)
        , _canAttach(canAttach)
        , _canDetach(canDetach)
    {
    }

    // Runs inside the notice, which lets a test change the set of receivers while the dispatcher
    // is going through it.
    std::function<void()> onKeyboardWillShow;

protected:
    bool canAttachWithIME() override
    {
        record("canAttach");
        return _canAttach;
    }
    void didAttachWithIME() override { record("didAttach"); }
    bool canDetachWithIME() override
    {
        record("canDetach");
        return _canDetach;
    }
    void didDetachWithIME() override { record("didDetach"); }
    // The length decides how much is taken, since the text may go on after it.
    void insertText(const char* text, size_t length) override { record("insert " + std::string(text, length)); }
    void deleteBackward() override { record("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override
    {
        // Logged before the hook runs, so the entry is there whatever the hook does. The duration
        // is cut to a whole number: 2.0 is logged as "willShow 2".
        record("willShow " + std::to_string(static_cast<int>(info.duration)));
        if (onKeyboardWillShow) {
            onKeyboardWillShow();
        }
    }
    void keyboardDidShow(KeyboardNotificationInfo&) override { record("didShow"); }
    void keyboardWillHide(KeyboardNotificationInfo&) override { record("willHide"); }
    void keyboardDidHide(KeyboardNotificationInfo&) override { record("didHide"); }

private:
    void record(const std::string& call) { _log->push_back(_name + "." + call); }

    std::string _name;
    CallLog* _log;
    bool _canAttach;
    bool _canDetach;
};

// Everything the base class does by default.
class DefaultDelegate : public IMEDelegate {};

// The dispatcher is shared by all tests of the process, so each test relies on its delegates being
// destroyed at its end. The log belongs to the fixture and outlives the delegates declared in the
// test bodies.
class IMEDispatcherTest : public ::testing::Test {
protected:
    IMEDispatcher* dispatcher = IMEDispatcher::sharedDispatcher();
    CallLog log;

    // Returns the calls logged since the last take and leaves the log empty, so each expectation
    // covers one step.
    CallLog take()
    {
        CallLog taken;
        taken.swap(log);
        return taken;
    }
};

TEST_F(IMEDispatcherTest, AttachAsksAndNotifiesInOrder)
{
    RecordingDelegate first("a", &log);
    RecordingDelegate second("b", &log);

    EXPECT_TRUE(first.attachWithIME());
    EXPECT_EQ(take(), (CallLog{"a.canAttach", "a.didAttach"}));

    EXPECT_TRUE(second.attachWithIME());
    // Both receivers are asked before either is told, so a refusal can still stop the change with
    // nothing to undo.
    EXPECT_EQ(take(), (CallLog{"a.canDetach", "b.canAttach", "a.didDetach", "b.didAttach"}));
}

TEST_F(IMEDispatcherTest, AttachingCurrentReceiverChangesNothing)
{
    RecordingDelegate receiver("a", &log);
    ASSERT_TRUE(receiver.attachWithIME());
    take();
    EXPECT_TRUE(receiver.attachWithIME());
    EXPECT_EQ(take(), CallLog{});
}

TEST_F(IMEDispatcherTest, CurrentReceiverThatWillNotLetGoKeepsTheKeyboard)
{
    RecordingDelegate holder("a", &log, true, false);
    RecordingDelegate other("b", &log);
    ASSERT_TRUE(holder.attachWithIME());
    take();

    EXPECT_FALSE(other.attachWithIME());
    // The new receiver is not even asked.
    EXPECT_EQ(take(), (CallLog{"a.canDetach"}));
    EXPECT_FALSE(holder.detachWithIME());
    take();

    // Sending text shows who really holds the keyboard, apart from what the attach and detach
    // calls returned.
    dispatcher->dispatchInsertText("x", 1);
    EXPECT_EQ(take(), (CallLog{"a.insert x"}));
}

TEST_F(IMEDispatcherTest, NewReceiverThatWillNotAttachLeavesCurrentInPlace)
{
    RecordingDelegate holder("a", &log);
    RecordingDelegate refuser("b", &log, false, true);
    ASSERT_TRUE(holder.attachWithIME());
    take();

    // The holder has agreed to let go by the time the newcomer refuses, yet it gets no didDetach
    // and stays attached.
    EXPECT_FALSE(refuser.attachWithIME());
    EXPECT_EQ(take(), (CallLog{"a.canDetach", "b.canAttach"}));
    dispatcher->dispatchDeleteBackward();
    EXPECT_EQ(take(), (CallLog{"a.delete"}));
}

TEST_F(IMEDispatcherTest, DefaultReceiverCanNeitherAttachNorDetach)
{
    DefaultDelegate plain;
    // The base class answers no to attaching, so a subclass has to override canAttachWithIME to
    // receive text.
    EXPECT_FALSE(plain.attachWithIME());
    EXPECT_FALSE(plain.detachWithIME());
}

TEST_F(IMEDispatcherTest, DetachOnlyTheCurrentWillingReceiver)
{
    RecordingDelegate current("a", &log);
    RecordingDelegate idle("b", &log);
    ASSERT_TRUE(current.attachWithIME());
    take();

    // A receiver that is not attached is turned away without being asked, which is why the log
    // stays empty.
    EXPECT_FALSE(idle.detachWithIME());
    EXPECT_FALSE(dispatcher->detachDelegateWithIME(nullptr));
    EXPECT_EQ(take(), CallLog{});

    EXPECT_TRUE(current.detachWithIME());
    EXPECT_EQ(take(), (CallLog{"a.canDetach", "a.didDetach"}));
    dispatcher->dispatchInsertText("x", 1);
    EXPECT_EQ(take(), CallLog{});
}

TEST_F(IMEDispatcherTest, TextGoesOnlyToAttachedReceiverAndNeverEmpty)
{
    RecordingDelegate receiver("a", &log);
    dispatcher->dispatchInsertText("early", 5);
    dispatcher->dispatchDeleteBackward();
    EXPECT_EQ(take(), CallLog{});

    ASSERT_TRUE(receiver.attachWithIME());
    take();
    dispatcher->dispatchInsertText("", 0);
    dispatcher->dispatchInsertText(nullptr, 3);
    // The length counts bytes, not characters: "h" takes one and the accented letter two in UTF-8,
    // so 3 covers both. A null text is dropped even when its length is not zero.
    dispatcher->dispatchInsertText("h\xC3\xA9llo", 3);
    EXPECT_EQ(take(), (CallLog{"a.insert h\xC3\xA9"}));
}

// Only the older delegate is attached, but both get each notice, starting with the one registered
// last.
TEST_F(IMEDispatcherTest, KeyboardNoticesReachEveryReceiverNewestFirst)
{
    RecordingDelegate older("old", &log);
    RecordingDelegate newer("new", &log);
    ASSERT_TRUE(older.attachWithIME());
    take();

    KeyboardNotificationInfo info;
    info.duration = 2.0f;
    dispatcher->dispatchKeyboardWillShow(info);
    dispatcher->dispatchKeyboardDidShow(info);
    dispatcher->dispatchKeyboardWillHide(info);
    dispatcher->dispatchKeyboardDidHide(info);
    EXPECT_EQ(take(), (CallLog{"new.willShow 2", "old.willShow 2", "new.didShow", "old.didShow", "new.willHide",
                               "old.willHide", "new.didHide", "old.didHide"}));
}

TEST_F(IMEDispatcherTest, DestroyedCurrentReceiverFreesTheKeyboardSilently)
{
    auto* doomed = new RecordingDelegate("doomed", &log);
    ASSERT_TRUE(doomed->attachWithIME());
    delete doomed;
    // Destruction neither asks nor notifies the receiver. The dispatcher must still forget it, or
    // the insert below would call a deleted object.
    EXPECT_EQ(take(), (CallLog{"doomed.canAttach", "doomed.didAttach"}));

    dispatcher->dispatchInsertText("x", 1);
    RecordingDelegate next("next", &log);
    EXPECT_TRUE(next.attachWithIME());
    EXPECT_EQ(take(), (CallLog{"next.canAttach", "next.didAttach"}));
}

TEST_F(IMEDispatcherTest, ReceiverDestroyedDuringNoticeIsSkipped)
{
    auto* victim = new RecordingDelegate("victim", &log);
    // Created after the victim, so it is notified first and deletes a receiver that the running
    // notice has yet to reach. The dispatcher has to notice the removal before it goes on.
    RecordingDelegate killer("killer", &log);
    killer.onKeyboardWillShow = [&victim] {
        delete victim;
        victim = nullptr;
    };

    KeyboardNotificationInfo info;
    dispatcher->dispatchKeyboardWillShow(info);
    EXPECT_EQ(take(), (CallLog{"killer.willShow 0"}));
    EXPECT_EQ(victim, nullptr);
}

TEST_F(IMEDispatcherTest, RegistrationIsIdempotentAndIgnoresNull)
{
    RecordingDelegate receiver("a", &log);
    // The constructor has registered the receiver already. A second entry would show up as two
    // didHide calls.
    dispatcher->addDelegate(&receiver);
    dispatcher->addDelegate(nullptr);
    KeyboardNotificationInfo info;
    dispatcher->dispatchKeyboardDidHide(info);
    EXPECT_EQ(take(), (CallLog{"a.didHide"}));

    dispatcher->removeDelegate(&receiver);
    dispatcher->removeDelegate(&receiver);
    dispatcher->removeDelegate(nullptr);
    dispatcher->dispatchKeyboardDidHide(info);
    // Once removed, the receiver cannot attach and is not even asked, although it would have
    // agreed.
    EXPECT_FALSE(receiver.attachWithIME());
    EXPECT_EQ(take(), CallLog{});
}

} // namespace
} // namespace qf
