// The edit box: its widget, the idle labels, the overlay's text field fed by the window's text
// input (events posted through a headless window), the script class and its delegate.

#include "EditBoxFixture.h"

#include "core/events/IMEDispatcher.h"
#include "platform/ios/Device.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/Label.h"
#include "ui/Helper.h"
#include "ui/Scale9Sprite.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using ui::EditBox;

::testing::AssertionResult sameRect(const Rect& a, const Rect& b)
{
    if (a.equals(b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", "
                                         << a.size.height << ") vs (" << b.origin.x << ", " << b.origin.y << ", "
                                         << b.size.width << ", " << b.size.height << ")";
}
using ui::EditBoxImplIOS;

TEST_F(EditBoxTest, AOneLineBoxReportsBeginChangesReturnAndEndInOrder)
{
    makeBox();
    // Made from a file name the box starts multi-line, though its own mode says one line.
    EXPECT_TRUE(field()->isMultiline());
    EXPECT_EQ(box()->getInputMode(), EditBox::SINGLE_LINE);
    eval("box.setInputMode(6);");
    EXPECT_FALSE(field()->isMultiline());
    tap();
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(window_->isNativeTextInputActive());
    type("h");
    type("i");
    type("\n");
    EXPECT_EQ(log(), R"(["begin:true","changed:h","changed:hi","return","end:hi"])");
    EXPECT_FALSE(field()->isEditing());
    EXPECT_FALSE(window_->isNativeTextInputActive());
    EXPECT_EQ(json("box.getString()"), "\"hi\"");
    // Back to idle: the text label shows the text.
    EXPECT_EQ(static_cast<EditBoxImplIOS*>(box()->getImplementation())->getTextLabel()->getString(), "hi");
    // Text typed after editing ended reaches nobody.
    type("x");
    EXPECT_EQ(json("box.getString()"), "\"hi\"");
}

TEST_F(EditBoxTest, AMultiLineBoxTakesReturnAsALineBreakUnlessALimitIsSetAndEndsOnEscape)
{
    struct Case {
        const char* setup;
        const char* expected;
    } cases[] = {
        {"box.setInputMode(0);", R"(["begin:true","changed:a","changed:a\n","changed:a\nb","end:a\nb"])"},
        {"box.setInputMode(0); box.setMaxLength(10);",
         R"(["begin:true","changed:a","return","changed:a\n","changed:a\nb","end:a\nb"])"},
    };
    for (const Case& c : cases) {
        makeBox(c.setup);
        tap();
        type("a");
        type("\n");
        type("b");
        EXPECT_TRUE(field()->isEditing()) << c.setup;
        key(SDLK_ESCAPE);
        EXPECT_EQ(log(), c.expected) << c.setup;
        eval("box.removeFromParent();");
    }
}

TEST_F(EditBoxTest, TheMaximumLengthCountsUtf16UnitsAndNeverSplitsACharacter)
{
    makeBox("box.setMaxLength(3);");
    tap();
    type("\xC3\xA9");             // é: one unit
    type("\xF0\x9F\x98\x80");     // 😀: two units
    type("a");                    // a fourth unit: refused
    EXPECT_EQ(field()->qfui_text(), "\xC3\xA9\xF0\x9F\x98\x80");
    backspace();                  // the whole emoji goes
    EXPECT_EQ(field()->qfui_text(), "\xC3\xA9");
    type("cd");
    type("xyz");                  // a paste that would pass the limit is refused whole
    EXPECT_EQ(field()->qfui_text(), "\xC3\xA9" "cd");
    EXPECT_EQ(json("box.getMaxLength()"), "3");

    struct Cut {
        std::string text;
        size_t units;
        std::string expected;
    } cuts[] = {
        {"ab\xF0\x9F\x98\x80", 3, "ab"},
        {"ab\xF0\x9F\x98\x80", 4, "ab\xF0\x9F\x98\x80"},
        {"\xC3\xA9\xE2\x82\xAC", 1, "\xC3\xA9"},
        {"abc", 0, ""},
    };
    for (const Cut& cut : cuts) {
        EXPECT_EQ(overlay::EditFieldView::truncateToUtf16(cut.text, cut.units), cut.expected) << cut.units;
    }
}

TEST_F(EditBoxTest, ACompositionIsShownButNotReportedUntilCommitted)
{
    makeBox();
    tap();
    type("a");
    compose("\xE3\x81\xAB");
    EXPECT_EQ(field()->getMarkedText(), "\xE3\x81\xAB");
    EXPECT_EQ(field()->displayText(), "a\xE3\x81\xAB");
    EXPECT_EQ(field()->qfui_text(), "a");
    compose("");
    type("\xE3\x81\xAB");
    EXPECT_EQ(field()->getMarkedText(), "");
    EXPECT_EQ(log(), R"(["begin:true","changed:a","changed:a)" "\xE3\x81\xAB" R"("])");
}

TEST_F(EditBoxTest, CaretKeysAndDeletionMoveByWholeCharacters)
{
    makeBox();
    tap();
    type("a\xF0\x9F\x98\x80" "b");
    key(SDLK_LEFT);
    backspace();
    EXPECT_EQ(field()->qfui_text(), "ab");
    key(SDLK_HOME);
    key(SDLK_DELETE);
    EXPECT_EQ(field()->qfui_text(), "b");
    key(SDLK_END);
    type("c");
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    type("\xC3\xA9");
    key(SDLK_RIGHT);
    key(SDLK_DELETE);
    EXPECT_EQ(field()->qfui_text(), "\xC3\xA9" "b");
}

// Backspace and Delete remove what the caret steps over, a whole grapheme cluster: never half a flag
// or a family, nor a letter without its mark.
TEST_F(EditBoxTest, BackspaceAndDeleteRemoveWholeClusters)
{
    const struct {
        const char* what;
        const char* cluster;
    } cases[] = {
        {"a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"a family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        {"a thumb with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"e with a combining acute", "e\xCC\x81"},
        {"a Devanagari syllable", "\xE0\xA4\x95\xE0\xA4\xBF"},
        {"a Hangul syllable in jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
    };
    makeBox();
    tap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field()->qfui_setText("");
        type(std::string("a") + c.cluster);
        backspace();
        EXPECT_EQ(field()->qfui_text(), "a");
        type(std::string(c.cluster) + "b");
        key(SDLK_HOME);
        key(SDLK_RIGHT);
        key(SDLK_DELETE);
        EXPECT_EQ(field()->qfui_text(), "ab");
    }
    // A line feed of a multi-line text is one place too.
    field()->qfui_setText("a\nb");
    key(SDLK_END);
    key(SDLK_LEFT);
    backspace();
    EXPECT_EQ(field()->qfui_text(), "ab");
}

// A pasted text far wider than a line shows (300,000 characters, some two million pixels) is shown
// up to the cut, said once in the log, and stays editable at its end and its start.
TEST_F(EditBoxTest, ATextPastWhatALineShowsIsCutOnceAndStaysEditable)
{
    makeBox("box.setFontColor({r: 0, g: 0, b: 255});");
    tap();
    std::string text;
    while (text.size() < 300000) {
        text += "lorem ipsum ";
    }
    const auto blue = [] { return countPixels(100, 100, 200, 40, 0xf0f0f000, 0x0000f000); };
    ::testing::internal::CaptureStdout();
    type(text);
    drawFrame();
    EXPECT_GT(blue(), 0) << "the end of what shows";
    const Rect caret = field()->caretRect();
    EXPECT_GT(caret.size.width, 0.0f);
    EXPECT_GT(caret.origin.x, 200.0f) << "at the right of the field";
    type("X");
    drawFrame();
    backspace();
    drawFrame();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(field()->qfui_text(), text);
    const std::string cut = "EditBox: a line of text wider than 65536 pixels shows only its first 65536\n";
    EXPECT_NE(output.find(cut), std::string::npos) << output;
    EXPECT_EQ(output.find(cut), output.rfind(cut)) << "said once: " << output;

    key(SDLK_HOME);
    type("X");
    drawFrame();
    EXPECT_EQ(field()->qfui_text(), "X" + text);
    EXPECT_GT(blue(), 0) << "the start";
    EXPECT_LT(field()->caretRect().origin.x, 130.0f);
}

TEST_F(EditBoxTest, FlagsMaskPasswordsByCharacterAndCapitalise)
{
    struct Case {
        int flag;
        const char* typed;
        const char* expected;
    } cases[] = {
        {4, "ab c", "AB C"},
        // Every letter, whatever its script.
        {4, "shout \xC3\xA9 \xC3\xB1" "and\xC3\xBA \xCE\xB1\xCE\xB2 \xD0\xB6\xD1\x83\xD0\xBA 1!",
         "SHOUT \xC3\x89 \xC3\x91" "AND\xC3\x9A \xCE\x91\xCE\x92 \xD0\x96\xD0\xA3\xD0\x9A 1!"},
        {2, "hi there", "Hi There"},
        {2, "\xC3\xA9t\xC3\xA9 \xC3\xBC" "ber", "\xC3\x89t\xC3\xA9 \xC3\x9C" "ber"},
        {3, "hi. there", "Hi. There"},
        {3, "\xC3\xA7" "a. \xC3\xA9t\xC3\xA9", "\xC3\x87" "a. \xC3\x89t\xC3\xA9"},
        {5, "hi \xC3\xA9", "hi \xC3\xA9"},
    };
    for (const Case& c : cases) {
        makeBox("box.setInputFlag(" + std::to_string(c.flag) + ");");
        tap();
        // One character at a time, as typed.
        const std::string typed = c.typed;
        for (size_t at = 0; at < typed.size();) {
            size_t next = at + 1;
            while (next < typed.size() && (static_cast<unsigned char>(typed[next]) & 0xC0) == 0x80) {
                ++next;
            }
            type(typed.substr(at, next - at));
            at = next;
        }
        EXPECT_EQ(field()->qfui_text(), c.expected) << c.flag;
        eval("box.removeFromParent();");
    }
    makeBox("box.setInputFlag(0); box.setString('\xC3\xA9" "a');");
    auto* impl = static_cast<EditBoxImplIOS*>(box()->getImplementation());
    // One dot per character, however many bytes each takes.
    EXPECT_EQ(impl->getTextLabel()->getString(), "\xE2\x97\x8F\xE2\x97\x8F");
    tap();
    EXPECT_TRUE(field()->qfui_secureTextEntry());
    EXPECT_EQ(field()->displayText(), "\xE2\x97\x8F\xE2\x97\x8F");
}

TEST_F(EditBoxTest, HidingTheBoxWhileEditingKeepsEditingAndWhatIsTypedAfter)
{
    makeBox("box.setInputMode(6); box.setFontColor({r: 0, g: 0, b: 255});");
    auto* impl = static_cast<EditBoxImplIOS*>(box()->getImplementation());
    tap();
    type("WW");
    eval("box.setVisible(false);");
    // The field and both labels are hidden; editing goes on and typing still reaches the box.
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(box()->getImplementation()->isEditing());
    runFrames(1);
    overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    EXPECT_EQ(countPixels(100, 100, 200, 40, 0xf0f0f000, 0x0000f000), 0);
    EXPECT_FALSE(impl->getTextLabel()->isVisible());
    EXPECT_FALSE(impl->getPlaceholderLabel()->isVisible());
    EXPECT_TRUE(window_->isNativeTextInputActive());
    type("b");
    // Shown again while editing: the labels stay hidden until editing ends.
    eval("box.setVisible(true);");
    EXPECT_FALSE(impl->getTextLabel()->isVisible());
    type("c");
    type("\n");
    EXPECT_EQ(log(), R"(["begin:true","changed:WW","changed:WWb","changed:WWbc","return","end:WWbc"])");
    EXPECT_EQ(json("box.getString()"), R"("WWbc")");
    EXPECT_TRUE(impl->getTextLabel()->isVisible());
    EXPECT_EQ(impl->getTextLabel()->getString(), "WWbc");
}

// A box whose ancestor is hidden while it is edited is not drawn: neither is its field, which takes
// no touch; editing goes on, and the field shows again with its ancestor.
TEST_F(EditBoxTest, HidingAnAncestorWhileEditingHidesTheFieldAndKeepsEditing)
{
    makeBox("box.setInputMode(6); box.setFontColor({r: 0, g: 0, b: 255});"
            "var holder = new qf.Node(); scene.addChild(holder); box.removeFromParent(false); holder.addChild(box);");
    tap();
    type("WW");
    const auto fieldPixels = [this] {
        runFrames(1);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        return countPixels(100, 100, 200, 40, 0xf0f0f000, 0x0000f000);
    };
    EXPECT_GT(fieldPixels(), 0);
    eval("holder.setVisible(false);");
    EXPECT_EQ(fieldPixels(), 0);
    EXPECT_FALSE(field()->isShown());
    EXPECT_TRUE(field()->isEditing());
    EXPECT_TRUE(window_->isNativeTextInputActive());
    type("b");
    eval("holder.setVisible(true);");
    EXPECT_GT(fieldPixels(), 0);
    type("\n");
    EXPECT_EQ(log(), R"(["begin:true","changed:WW","changed:WWb","return","end:WWb"])");
}

TEST_F(EditBoxTest, AClonedBoxNeverReachesTheBoxItWasClonedFrom)
{
    makeBox("var copy = box.clone(); copy.setPosition(100, 200); scene.addChild(copy);");
    // A tap on the clone leaves the model alone.
    began(150, 220);
    ended(150, 220);
    EXPECT_FALSE(field()->isEditing());
    EXPECT_EQ(log(), "[]");
    // Nor does it reach the model once that is freed (AddressSanitizer would see freed memory read).
    eval("box.removeFromParent(); box = undefined;");
    collectGarbage();
    runFrames(2);
    began(150, 220);
    ended(150, 220);
    EXPECT_EQ(log(), "[]");
    EXPECT_EQ(overlay::OverlayRegistry::getInstance().getFocus(), nullptr);
    eval("copy.removeFromParent(); copy = undefined;");
}

TEST_F(EditBoxTest, CreationWithoutAUsableBackgroundFailsWithTheArgumentError)
{
    for (const char* args : {"null", "undefined", "''"}) {
        const std::string out = printed(std::string("var bad = qfui.EditBox.create({width: 10, height: 10}, ") + args + ");");
        EXPECT_EQ(json("bad === undefined || bad === null"), "true") << args;
        EXPECT_TRUE(contains(out, "Failed to invoke js_qf_ui_EditBox_create")) << args << out;
    }
    const std::string out = printed("var bad = qfui.EditBox.create({width: 10, height: 10}, 'nowhere.png', 1);");
    EXPECT_EQ(json("bad === undefined || bad === null"), "true");
    EXPECT_TRUE(contains(out, "Failed to invoke js_qf_ui_EditBox_create")) << out;
    EXPECT_EQ(EditBox::create(Size(10, 10), static_cast<ui::Scale9Sprite*>(nullptr)), nullptr);
    // A sprite works, and so does a file name.
    EXPECT_EQ(json("qfui.EditBox.create({width: 10, height: 10}, qfui.Scale9Sprite.create('" + background
                   + "')).getBackgroundSprite() instanceof qfui.Scale9Sprite"),
              "true");
}

// The box sizes and places only the background it holds: one the game took out and put elsewhere
// keeps the size and place the game gave it when the box is resized.
TEST_F(EditBoxTest, ABackgroundMovedElsewhereIsNoLongerLaidOutByTheBox)
{
    makeBox("var moved = box.getBackgroundSprite(); box.removeProtectedChild(moved, false);"
            "var holder = new qf.Node(); scene.addChild(holder); holder.addChild(moved);"
            "moved.setContentSize({width: 30, height: 20}); moved.setPosition(5, 6);"
            "box.setContentSize({width: 300, height: 50});");
    drawFrame();
    EXPECT_EQ(json("[moved.getContentSize(), moved.getPosition(), box.getBackgroundSprite() === moved]"),
              "[{\"width\":30,\"height\":20},{\"x\":5,\"y\":6},true]");
}

// A box of a negative size or one larger than any texture is refused with the argument error.
TEST_F(EditBoxTest, SizesNegativeOrBeyondATextureAreRefused)
{
    eval("var sprite = qfui.Scale9Sprite.create('" + background + "');");
    const struct {
        const char* call;
        const char* binding;
    } kRefusals[] = {
        {"var bad = qfui.EditBox.create({width: 1e9, height: 40}, sprite)", "js_qf_ui_EditBox_create"},
        {"var bad = qfui.EditBox.create({width: 200, height: -40}, sprite)", "js_qf_ui_EditBox_create"},
        {"var bad = qfui.EditBox.create({width: 1e9, height: 40}, file)", "js_qf_ui_EditBox_create"},
        {"var bad = qfui.EditBox.create({width: 200, height: 1e30}, file, 0)", "js_qf_ui_EditBox_create"},
        {"var bad = qfui.EditBox.create({width: -1, height: 40}, sprite, sprite, sprite)", "js_qf_ui_EditBox_create"},
        {"var bad = new qfui.EditBox(); bad.initWithSizeAndBackgroundSprite({width: 1e9, height: 40}, file)",
         "js_qf_ui_EditBox_initWithSizeAndBackgroundSprite"},
        {"box.setContentSize(1e9, 40)", "js_qf_ui_EditBox_setContentSize"},
        {"box.setContentSize({width: -200, height: 40})", "js_qf_ui_EditBox_setContentSize"},
    };
    makeBox("var file = '" + background + "';");
    for (const auto& refusal : kRefusals) {
        const std::string out = printed(std::string(refusal.call) + ";");
        EXPECT_TRUE(contains(out, std::string("Failed to invoke ") + refusal.binding)) << refusal.call << out;
    }
    EXPECT_EQ(json("[box.getContentSize(), qfui.EditBox.create({width: 300, height: 50}, file).getContentSize()]"),
              R"([{"width":200,"height":40},{"width":300,"height":50}])");
}

TEST_F(EditBoxTest, TheDelegateOutlivesAReplacedUserObjectAndLostReferencesUnderCollection)
{
    makeBox("box.setUserObject(new qf.Node());");
    for (int i = 0; i < 3; ++i) {
        collectGarbage();
        runFrames(1);
    }
    tap();
    type("z");
    EXPECT_EQ(log(), R"(["begin:true","changed:z"])");
    // A second delegate replaces the first; null installs one that does nothing.
    eval("var second = []; box.setDelegate({editBoxTextChanged: function (b, t) { second.push(t); }});");
    type("y");
    EXPECT_EQ(json("second"), R"(["zy"])");
    EXPECT_EQ(log(), R"(["begin:true","changed:z"])");
    EXPECT_EQ(json("box._delegate.editBoxTextChanged !== undefined"), "true");
    eval("box.setDelegate(null);");
    type("x");
    EXPECT_EQ(json("second"), R"(["zy"])");
    const std::string out = printed("box.setDelegate();");
    EXPECT_TRUE(contains(out, "wrong number of arguments: 0, was expecting 1")) << out;
}

TEST_F(EditBoxTest, HostileDelegatesLeaveTheBoxWorking)
{
    const char* const delegates[] = {
        "box.setDelegate(42);",
        "box.setDelegate('text');",
        "box.setDelegate(new Proxy({}, {get: function () { throw new Error('trap'); }}));",
        "box.setDelegate({editBoxTextChanged: function () { throw new Error('thrown'); }});",
        "box.setDelegate({editBoxTextChanged: 'not a function'});",
        "Object.defineProperty(box, '_delegate', {get: function () { throw new Error('getter'); }});",
        "box._delegate = {editBoxEditingDidEnd: function (b) { b.removeFromParent(); box = undefined; }};",
    };
    for (const char* delegate : delegates) {
        // Alive to the end of the frame, whatever the delegate did with it.
        ui::EditBox* edited = nullptr;
        output([&] {
            makeBox(std::string("box.setInputMode(6);") + delegate);
            edited = box();
            tap();
            type("a");
            type("\n");
        });
        EXPECT_STREQ(edited->getText(), "a") << delegate;
        EXPECT_FALSE(static_cast<EditBoxImplIOS*>(edited->getImplementation())->getField()->isEditing()) << delegate;
        eval("if (box) { box.removeFromParent(); }");
        runFrames(1);
    }
}

TEST_F(EditBoxTest, TheFieldFollowsABoxMovedOrScaledWhileEditing)
{
    makeBox();
    tap();
    runFrames(1);
    EXPECT_TRUE(sameRect(field()->getFrame(), ui::Helper::convertBoundingBoxToScreen(box())));
    eval("box.setPosition(20, 30);");
    runFrames(1);
    EXPECT_TRUE(sameRect(field()->getFrame(), Rect(20, kHeight - 70, 200, 40)));
    eval("box.setScale(2);");
    runFrames(1);
    EXPECT_TRUE(sameRect(field()->getFrame(), ui::Helper::convertBoundingBoxToScreen(box())));
    EXPECT_TRUE(field()->getFrame().size.equals(Size(400, 80)));
    // The input method's window is told where the field is.
    EXPECT_TRUE(window_->getTextInputRect().origin.equals(field()->getFrame().origin));
}

TEST_F(EditBoxTest, TheKeyboardLiftsOnlyACoveredBoxAndItsHeightIsASetting)
{
    makeBox();
    KeyboardNotificationInfo info;
    info.end = Rect(0, 0, kWidth, 150);
    IMEDispatcher::sharedDispatcher()->dispatchKeyboardWillShow(info);
    EXPECT_FLOAT_EQ(box()->getAdjustHeight(), 150.0f - (100.0f - 4.0f));
    eval("box.setPosition(100, 200);");
    info.end = Rect(0, 0, kWidth, 50);
    IMEDispatcher::sharedDispatcher()->dispatchKeyboardWillShow(info);
    EXPECT_FLOAT_EQ(box()->getAdjustHeight(), 54.0f);

    // The simulated keyboard's notifications carry its height (0 unless set).
    struct Recorder : PlatformEventHandler {
        void onKeyboardNotification(const KeyboardNotification& n) override { frames.push_back(n.endFrame); }
        std::vector<Rect> frames;
    } recorder;
    PlatformEvents::addHandler(&recorder);
    window_->setSimulatedKeyboardHeight(120);
    eval("box.setPosition(100, 100);");
    tap();
    window_->pumpEvents();
    key(SDLK_ESCAPE);
    window_->pumpEvents();
    PlatformEvents::removeHandler(&recorder);
    ASSERT_EQ(recorder.frames.size(), 4u);
    EXPECT_TRUE(sameRect(recorder.frames[1], Rect(0, kHeight - 120, kWidth, 120)));
    EXPECT_TRUE(sameRect(recorder.frames[3], Rect(0, kHeight, kWidth, 120)));
}

TEST_F(EditBoxTest, PlaceholderAndTextShowInTheirColours)
{
    makeBox("box.setPlaceHolder('WWWWWW'); box.setPlaceholderFontColor({r: 255, g: 0, b: 0});"
            "box.setFontColor({r: 0, g: 255, b: 0, a: 255});");
    // Strongly red (the placeholder) and strongly green (the text) pixels in the box.
    auto inBox = [this](uint32_t want) {
        runFrames(1);
        return countPixels(100, 100, 200, 40, 0xf0f00000, want);
    };
    EXPECT_GT(inBox(0xf0000000), 0);
    EXPECT_EQ(inBox(0x00f00000), 0);
    eval("box.setString('WWWWWW');");
    EXPECT_GT(inBox(0x00f00000), 0);
    EXPECT_EQ(inBox(0xf0000000), 0);
}

TEST_F(EditBoxTest, TheFieldIsDrawnInTheOverlayWhileEditing)
{
    makeBox("box.setFontColor({r: 0, g: 0, b: 255});");
    tap();
    type("WWWW");
    runFrames(1);
    overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    EXPECT_GT(countPixels(100, 100, 200, 40, 0xf0f0f000, 0x0000f000), 0);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(field()->isVisible());
}

TEST_F(EditBoxTest, TheFieldUploadsItsTextWhateverUnpackAlignmentAnotherUploadLeft)
{
    makeBox("box.setFontColor({r: 0, g: 0, b: 255});");
    tap();
    // A text whose bitmap rows are not a multiple of 8 bytes long (an odd width).
    FontDefinition definition;
    definition.fontName = field()->qfui_font().name;
    definition.fontSize = std::max(1, static_cast<int>(field()->qfui_font().size));
    std::string oddText;
    for (const char* candidate : {"WWWW", "WWW", "WW", "W", "Wi", "Wii"}) {
        int width = 0;
        int height = 0;
        bool premultiplied = false;
        const Data data =
            Device::getTextureDataForText(candidate, definition, Device::TextAlign::LEFT, width, height, premultiplied);
        if (!data.isNull() && width % 2 == 1) {
            oddText = candidate;
            break;
        }
    }
    ASSERT_FALSE(oddText.empty());
    type(oddText);

    // The drawn field, with the unpack alignment another upload left behind.
    auto drawnAfter = [this](GLint leftAlignment) {
        runFrames(1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, leftAlignment);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
        GLint after = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        EXPECT_EQ(after, leftAlignment) << "the overlay pass leaves the alignment as it found it";
        std::vector<uint32_t> pixels;
        for (int y = 100; y < 140; ++y) {
            for (int x = 100; x < 300; ++x) {
                pixels.push_back(pixelAt(x, y));
            }
        }
        return pixels;
    };
    const std::vector<uint32_t> tight = drawnAfter(1);
    // Something was drawn.
    EXPECT_TRUE(std::any_of(tight.begin(), tight.end(), [&](uint32_t pixel) { return pixel != tight.front(); }));
    for (GLint alignment : {2, 4, 8}) {
        EXPECT_TRUE(drawnAfter(alignment) == tight) << alignment;
    }
    key(SDLK_ESCAPE);
}

TEST_F(EditBoxTest, TheScriptClassStoresBeforeInitialisationAndConvertsItsArguments)
{
    eval("var raw = new qfui.EditBox(); raw.setString('kept'); raw.setFontSize(12);");
    // No implementation yet: the text is stored, not shown, and reads back empty.
    EXPECT_EQ(json("raw.getString()"), R"("")");
    EXPECT_EQ(json("raw.initWithSizeAndBackgroundSprite({width: 50, height: 30}, '" + background + "')"), "true");
    EXPECT_EQ(json("raw.getString()"), R"("")");
    eval("raw.setString(42);");
    EXPECT_EQ(json("raw.getString()"), R"("42")");

    EditBox* native = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("raw"), &native));
    struct Colour {
        const char* script;
        Color4B expected;
    } colours[] = {
        {"{r: 255, g: 0, b: 0}", Color4B(255, 0, 0, 255)},
        {"{r: 255, g: 0, b: 0, a: 0}", Color4B(255, 0, 0, 0)},
    };
    for (const Colour& c : colours) {
        eval(std::string("raw.setFontColor(") + c.script + "); raw.setPlaceholderFontColor(" + c.script + ");");
        EXPECT_TRUE(native->getFontColor() == c.expected) << c.script;
        EXPECT_TRUE(native->getPlaceholderFontColor() == c.expected) << c.script;
    }
    // A box 30 high starts with labels of size 20 (settings made before initialisation are not passed on).
    auto* impl = static_cast<EditBoxImplIOS*>(native->getImplementation());
    EXPECT_FLOAT_EQ(impl->getTextLabel()->getSystemFontSize(), 20.0f);
    EXPECT_FLOAT_EQ(impl->getPlaceholderLabel()->getSystemFontSize(), 20.0f);
    // The name keeps the size and the size the name.
    eval("raw.setFontName('Serif'); raw.setPlaceholderFontSize(9);");
    EXPECT_EQ(native->getFontName(), "Serif");
    EXPECT_EQ(native->getFontSize(), 12);
    EXPECT_EQ(native->getPlaceholderFontSize(), 9);
    EXPECT_EQ(native->getPlaceholderFontName(), "");
    EXPECT_EQ(json("raw.getMaxLength()"), "0");
    const std::string out = printed("raw.setMaxLength('many');");
    EXPECT_TRUE(contains(out, "js_qf_ui_EditBox_setMaxLength")) << out;
    eval("raw = undefined;");
}

} // namespace
} // namespace qf::test
