#pragma once

// The edit box tests' fixture: the widgets' script fixture with a headless main window whose
// events (typed text, compositions, keys) the tests post, and a one-line box in the scene whose
// delegate logs its events.

#include "UiFixture.h"

#include "platform/ios/HeadlessWindow.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/overlay/OverlayRegistry.h"
#include "platform/ios/overlay/EditFieldView.h"
#include "ui/EditBox.h"
#include "ui/EditBoxImplIOS.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {

class EditBoxTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        auto window = std::make_unique<HeadlessWindow>(Size(kWidth, kHeight));
        window_ = window.get();
        PlatformWindow::setMain(std::move(window));
        background = writePng("box.png", 8, 8, 0x202020ff);
    }

    void TearDown() override
    {
        eval("if (typeof box !== 'undefined' && box) { box.removeFromParent(); } box = undefined; events = undefined;");
        runFrames(1);
        UiScriptTest::TearDown();
        PlatformWindow::setMain(nullptr);
        window_ = nullptr;
    }

    // A one-line box of 200 × 40 at (100, 100) in the scene, its events logged in "log".
    void makeBox(const std::string& extra = "")
    {
        eval("var events = []; var box = qfui.EditBox.create({width: 200, height: 40}, '" + background + "');"
             "box.setAnchorPoint({x: 0, y: 0}); box.setPosition(100, 100); scene.addChild(box);"
             "box.setDelegate({"
             " editBoxEditingDidBegin: function (b) { events.push('begin:' + (b === box)); },"
             " editBoxTextChanged: function (b, t) { events.push('changed:' + t); },"
             " editBoxEditingReturn: function (b) { events.push('return'); },"
             " editBoxEditingDidEnd: function (b) { events.push('end:' + b.getString()); }});"
             + extra);
        runFrames(1);
    }

    ui::EditBox* box()
    {
        ui::EditBox* native = nullptr;
        se::Value value = eval("box");
        EXPECT_TRUE(seval_to_native_ptr(value, &native));
        return native;
    }

    overlay::EditFieldView* field() { return static_cast<ui::EditBoxImplIOS*>(box()->getImplementation())->getField(); }

    void tap()
    {
        began(150, 120);
        ended(150, 120);
    }

    void post(const PlatformEvent& event)
    {
        window_->postNativeEvent(event);
        window_->pumpEvents();
    }
    void type(const std::string& text) { post(PlatformEvent::textInput(text)); }
    void compose(const std::string& text) { post(PlatformEvent::textEditing(text)); }
    void key(int32_t code) { post(PlatformEvent::key(code)); }
    void backspace() { post(PlatformEvent::deleteBackward()); }

    std::string log() { return json("events"); }

    // The scene and the overlay pass, as a presented frame has them.
    void drawFrame()
    {
        runFrames(1);
        overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
    }

    // How many pixels of the last drawn frame in the GL rectangle (x, y up, width, height) match
    // want under mask (0xRRGGBBAA).
    static int countPixels(int x, int y, int width, int height, uint32_t mask, uint32_t want)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int found = 0;
        for (size_t at = 0; at < pixels.size(); at += 4) {
            const uint32_t pixel = static_cast<uint32_t>(pixels[at]) << 24 | static_cast<uint32_t>(pixels[at + 1]) << 16
                                   | static_cast<uint32_t>(pixels[at + 2]) << 8 | pixels[at + 3];
            found += (pixel & mask) == want ? 1 : 0;
        }
        return found;
    }

    HeadlessWindow* window_ = nullptr;
    std::string background;
};

} // namespace qf::test
