/*
 * Sends keyboard notifications, typed text and key presses through the main window and checks what
 * arrives at an attached input receiver and how the view reacts. Most tests post platform events
 * to a headless window; the last fixture pushes SDL events into an SDL window instead. In both,
 * events take effect when the window is pumped, and text gets through only while the keyboard is
 * open. The receiver logs its calls in order, so comparing the whole log also catches missing,
 * extra or reordered calls.
 */
#include "platform/PlatformFixture.h"

#include "core/events/IMEDelegate.h"
#include "core/events/IMEDispatcher.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace qf::test {
namespace {

// A receiver that takes the keyboard whenever asked and writes down what reaches it.
class RecordingReceiver : public IMEDelegate {
public:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    // The length bounds the copy, so the text need not end in a null.
    void insertText(const char* text, size_t length) override { log.push_back("insert:" + std::string(text, length)); }
    void deleteBackward() override { log.push_back("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override { note("willShow", info); }
    void keyboardDidShow(KeyboardNotificationInfo& info) override { note("didShow", info); }
    void keyboardWillHide(KeyboardNotificationInfo& info) override { note("willHide", info); }
    void keyboardDidHide(KeyboardNotificationInfo& info) override { note("didHide", info); }

    std::vector<std::string> log;
    // Grows only with the four keyboard notifications, so its indices skip the insert and delete
    // entries of the log.
    std::vector<KeyboardNotificationInfo> infos;

private:
    void note(const char* what, const KeyboardNotificationInfo& info)
    {
        log.push_back(what);
        infos.push_back(info);
    }
};

// Compares within a thousandth, since converted frames come from divisions by the view's scale.
void expectRectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3f);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3f);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3f);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3f);
}

class KeyboardInputTest : public PlatformTest {
protected:
    // The receiver is attached here but the keyboard stays closed; tests that type must open it
    // first.
    void SetUp() override
    {
        PlatformTest::SetUp();
        attachView();
        ASSERT_TRUE(receiver.attachWithIME());
    }

    // Posts and pumps in one step, so the effects can be checked as soon as it returns.
    void deliver(const PlatformEvent& event)
    {
        window->postNativeEvent(event);
        window->pumpEvents();
    }

    // The pump comes before the clearing so that the opening notifications don't end up among the
    // entries a test checks.
    void openKeyboard()
    {
        glView->setIMEKeyboardState(true);
        window->pumpEvents();
        receiver.log.clear();
        receiver.infos.clear();
    }

    // Frames are in window points with y growing downwards from the top left.
    static PlatformEvent notification(KeyboardNotificationKind kind, const Rect& begin, const Rect& end)
    {
        KeyboardNotification result;
        result.kind = kind;
        result.beginFrame = begin;
        result.endFrame = end;
        result.duration = 0.25;
        return PlatformEvent::keyboard(result);
    }

    RecordingReceiver receiver;
};

TEST_F(KeyboardInputTest, OpeningTheKeyboardAnnouncesItAndTypedTextReachesTheReceiver)
{
    glView->setIMEKeyboardState(true);
    // Responder status and native text input switch on at once, before any event is pumped.
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(window->isNativeTextInputActive());
    window->pumpEvents();
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"willShow", "didShow"}));
    EXPECT_TRUE(view->isKeyboardShown());

    // The second character takes two bytes in UTF-8; the whole string must still arrive as one
    // insert.
    deliver(PlatformEvent::textInput("h\xC3\xA9"));
    deliver(PlatformEvent::deleteBackward());
    glView->setIMEKeyboardState(false);
    window->pumpEvents();
    deliver(PlatformEvent::textInput("late"));

    // No entry for "late": the receiver is still attached, but the keyboard has closed.
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"willShow", "didShow", "insert:h\xC3\xA9", "delete",
                                                      "willHide", "didHide"}));
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_FALSE(window->isNativeTextInputActive());
}

TEST_F(KeyboardInputTest, TextWithoutTheKeyboardOpenGoesNowhere)
{
    // The receiver has been attached since set-up, so this shows that attaching alone lets no text
    // through.
    deliver(PlatformEvent::textInput("x"));
    deliver(PlatformEvent::deleteBackward());
    EXPECT_TRUE(receiver.log.empty());
}

TEST_F(KeyboardInputTest, TheViewBecomesFirstResponderOnlyWhenAsked)
{
    EXPECT_FALSE(view->canBecomeFirstResponder());
    EXPECT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(view->canBecomeFirstResponder());
    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_FALSE(view->canBecomeFirstResponder());
}

TEST_F(KeyboardInputTest, ComposedTextIsSentOnlyWhenCommitted)
{
    openKeyboard();
    deliver(PlatformEvent::textEditing("ni"));
    EXPECT_TRUE(receiver.log.empty());
    ASSERT_TRUE(view->markedText().has_value());
    EXPECT_EQ(*view->markedText(), "ni");

    // Committing replaces the marked text: only this character is inserted, never "ni".
    deliver(PlatformEvent::textInput("\xE4\xBD\xA0"));
    EXPECT_FALSE(view->markedText().has_value());

    deliver(PlatformEvent::textEditing("ha"));
    // Unmarking commits what was being composed, "ha"; the second call below finds nothing marked
    // and must not insert it again.
    view->unmarkText();
    EXPECT_FALSE(view->markedText().has_value());
    view->unmarkText();

    deliver(PlatformEvent::textEditing("x"));
    // Deleting during composition drops the marked "x" without inserting it, yet the receiver
    // still gets one delete.
    deliver(PlatformEvent::deleteBackward());
    EXPECT_FALSE(view->markedText().has_value());

    EXPECT_EQ(receiver.log, (std::vector<std::string>{"insert:\xE4\xBD\xA0", "insert:ha", "delete"}));
}

TEST_F(KeyboardInputTest, KeyboardFramesArriveInDesignUnitsFromTheBottomLeft)
{
    // 480 / 240 and 320 / 160 are both 2, so the design area fills the window without bars and a
    // point is half a unit.
    glView->setDesignResolutionSize(240, 160, ResolutionPolicy::SHOW_ALL);
    // A 100-point keyboard sliding up from below the 480 × 320 window.
    deliver(notification(KeyboardNotificationKind::WILL_SHOW, Rect(0, 320, 480, 100), Rect(0, 220, 480, 100)));
    deliver(notification(KeyboardNotificationKind::DID_SHOW, Rect(0, 320, 480, 100), Rect(0, 220, 480, 100)));

    ASSERT_EQ(receiver.infos.size(), 2u);
    // The starting frame's bottom edge is at 320 + 100 = 420, which is 100 points below the
    // window: -100 / 2 = -50. The end frame's bottom edge is at 320, hence 0.
    expectRectNear(receiver.infos[0].begin, Rect(0, -50, 240, 50));
    expectRectNear(receiver.infos[0].end, Rect(0, 0, 240, 50));
    EXPECT_FLOAT_EQ(receiver.infos[0].duration, 0.25f);
    // The caret sits a small font's height above the keyboard, counted from the top.
    expectRectNear(view->caretRectForPosition(), Rect(0, 320 - (50 + 12), 240, 0));

    // The notification alone marks the keyboard as hidden and empties the caret rectangle.
    deliver(notification(KeyboardNotificationKind::DID_HIDE, Rect(0, 220, 480, 100), Rect(0, 320, 480, 100)));
    EXPECT_TRUE(view->caretRectForPosition().equals(Rect::ZERO));
    EXPECT_FALSE(view->isKeyboardShown());
}

TEST_F(KeyboardInputTest, AnOverflowingDesignAreaMakesTheKeyboardTaller)
{
    // Scale 1.6: the design area is 480 × 480 pixels, 80 of them above and below the surface.
    glView->setDesignResolutionSize(300, 300, ResolutionPolicy::NO_BORDER);
    ASSERT_NEAR(glView->getViewPortRect().origin.y, -80.0f, 1e-3f);
    deliver(notification(KeyboardNotificationKind::WILL_SHOW, Rect(0, 320, 480, 100), Rect(0, 220, 480, 100)));

    ASSERT_EQ(receiver.infos.size(), 1u);
    // The 80 pixels cut off below the surface count as covered too: (100 + 80) / 1.6 = 112.5
    // units. The starting frame lies exactly that height below the design area.
    expectRectNear(receiver.infos[0].begin, Rect(0, -112.5f, 300, 112.5f));
    expectRectNear(receiver.infos[0].end, Rect(0, 0, 300, 112.5f));
}

TEST_F(KeyboardInputTest, TheKeyboardShiftMovesTheViewUpFromWhereItWasMade)
{
    glView->setDesignResolutionSize(240, 160, ResolutionPolicy::SHOW_ALL);
    view->doAnimationWhenKeyboardMoveWithDuration(0.3f, 10.0f);
    // 10 design units at scale 2 are 20 points, and up is negative y.
    EXPECT_TRUE(view->getFrame().equals(Rect(0, -20, 480, 320)));
    view->doAnimationWhenKeyboardMoveWithDuration(0.3f, -5.0f);
    // A negative distance puts the view back at 0: not at -10, as counting from the shifted frame
    // would give, nor at 10, below its original place.
    EXPECT_TRUE(view->getFrame().equals(Rect(0, 0, 480, 320)));
}

TEST_F(KeyboardInputTest, AnotherEditClickedRepeatsTheLastWillShow)
{
    // No keyboard has been shown yet, so there is no notification to repeat.
    view->doAnimationWhenAnotherEditBeClicked();
    window->pumpEvents();
    EXPECT_TRUE(receiver.log.empty());

    openKeyboard();
    view->doAnimationWhenAnotherEditBeClicked();
    // The repeat arrives without a pump, and no "didShow" follows it.
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"willShow"}));
}

class SdlKeyboardInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment must be set before SDL starts its video. The offscreen driver is forced;
        // the last argument 0 on the next two lines keeps values that are already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::unique_ptr<PlatformWindow> sdlWindow = PlatformWindow::createSdlWindow(WindowSettings{"keys", 320, 200});
        if (!sdlWindow) {
            // Google Test still calls TearDown after a skip, with the director and receiver null.
            GTEST_SKIP() << "SDL cannot open an offscreen window here";
        }
        // The window has to be the main one before the view can be added to it below.
        PlatformWindow::setMain(std::move(sdlWindow));
        director = Director::getInstance();
        view = QFEAGLView::viewWithFrame(Rect(0, 0, 320, 200), kEAGLColorFormatRGBA8);
        ASSERT_NE(view, nullptr);
        view->addToMainWindow();
        glView = GLViewImpl::createWithEAGLView(view);
        director->setOpenGLView(glView);
        receiver = std::make_unique<RecordingReceiver>();
        ASSERT_TRUE(receiver->attachWithIME());
    }

    void TearDown() override
    {
        // The receiver goes first, while the director and its view still exist; the main window
        // goes last, after the pool has released its objects.
        receiver.reset();
        if (director) {
            director->end();
            director->mainLoop();
        }
        QFDirectorCaller::destroy();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        PlatformWindow::setMain(nullptr);
    }

    // Sends only the press, without a release. SDL copies the event into its queue, so a local one
    // will do.
    static void pushKey(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    static void pushText(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // Longer text is cut to fit; the zeroed event keeps the last byte null, so the text stays
        // terminated.
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        SDL_PushEvent(&event);
    }

    Director* director = nullptr;
    QFEAGLView* view = nullptr;
    GLViewImpl* glView = nullptr;
    std::unique_ptr<RecordingReceiver> receiver;
};

TEST_F(SdlKeyboardInputTest, TypedTextBackspaceAndReturnReachTheReceiver)
{
    glView->setIMEKeyboardState(true);
    PlatformWindow::getMain()->pumpEvents();
    receiver->log.clear();

    pushText("ok");
    pushKey(SDLK_BACKSPACE);
    pushKey(SDLK_RETURN);
    // One pump handles all three events and must keep their order; Return arrives as an inserted
    // newline, Backspace as a delete.
    PlatformWindow::getMain()->pumpEvents();

    EXPECT_EQ(receiver->log, (std::vector<std::string>{"insert:ok", "delete", "insert:\n"}));
    glView->setIMEKeyboardState(false);
}

} // namespace
} // namespace qf::test
