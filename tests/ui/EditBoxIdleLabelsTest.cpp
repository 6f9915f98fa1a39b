// What an edit box draws while it is not edited: its text or placeholder stays inside the box, as
// the field drawn while editing does, however long the text and whichever the box's kind; what
// fits is drawn as before.

#include "EditBoxFixture.h"

#include "scene/label/Label.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

class EditBoxIdleLabelsTest : public EditBoxTest {
protected:
    // Pixels of blue text (any coverage) in the GL rectangle of the last drawn frame.
    static int inkIn(int x, int y, int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int found = 0;
        for (size_t at = 0; at < pixels.size(); at += 4) {
            found += pixels[at + 2] > pixels[at] + 24 ? 1 : 0;
        }
        return found;
    }
};

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST_F(EditBoxIdleLabelsTest, TextAndPlaceholderStayInsideTheBox)
{
    const std::string longLine = repeated("W", 40);
    const std::string lines = repeated("WWW\\n", 12);
    const struct Case {
        const char* what;
        std::string setup;
        int height;
    } cases[] = {
        {"one line, text wider than the box", "box.setInputMode(6); box.setString('" + longLine + "');", 40},
        {"one line, placeholder wider than the box",
         "box.setInputMode(6); box.setPlaceHolder('" + longLine + "');", 40},
        {"multi-line, more lines than fit", "box.setInputMode(0); box.setString('" + lines + "');", 40},
        {"multi-line, placeholder wider than the box", "box.setInputMode(0); box.setPlaceHolder('" + longLine + "');",
         40},
        {"multi-line, tall box", "box.setInputMode(0); box.setContentSize({width: 200, height: 100}); box.setString('"
                                     + lines + "');",
         100},
    };
    for (const Case& c : cases) {
        makeBox(c.setup + "box.setFontColor({r: 0, g: 0, b: 255}); box.setPlaceholderFontColor({r: 0, g: 0, b: 255});");
        runFrames(1);
        // The box covers (100, 100) to (300, 100 + height) in GL coordinates.
        const int inside = inkIn(100, 100, 200, c.height);
        EXPECT_GT(inside, 0) << c.what << ": nothing drawn";
        EXPECT_EQ(inkIn(0, 0, kWidth, kHeight) - inside, 0) << c.what << ": text drawn outside the box";
        eval("box.removeFromParent();");
    }
}

TEST_F(EditBoxIdleLabelsTest, AScaledViewClipsAtTheBoxsPixels)
{
    // Half the frame as design resolution: the box of 100 x 20 at (50, 50) covers (100, 100) to
    // (300, 140) of the frame.
    director->getOpenGLView()->setDesignResolutionSize(kWidth / 2.0f, kHeight / 2.0f, ResolutionPolicy::SHOW_ALL);
    makeBox("box.setContentSize({width: 100, height: 20}); box.setPosition(50, 50);"
            "box.setPlaceholderFontColor({r: 0, g: 0, b: 255}); box.setPlaceHolder('"
            + repeated("W", 40) + "');");
    runFrames(1);
    const int inside = inkIn(100, 100, 200, 40);
    EXPECT_EQ(inkIn(0, 0, kWidth, kHeight) - inside, 0);
    // The placeholder runs on to the box's right edge: the clip is the box, not less.
    EXPECT_GT(inkIn(290, 100, 10, 40), 0);
}

TEST_F(EditBoxIdleLabelsTest, WhatFitsIsDrawnWhole)
{
    makeBox("box.setFontColor({r: 0, g: 0, b: 255}); box.setString('Wi');");
    runFrames(1);
    const int shortText = inkIn(100, 100, 200, 40);
    // The same text with the rest of the box empty around it: the clip cuts nothing of it.
    eval("box.removeFromParent(); box = qfui.EditBox.create({width: 400, height: 40}, '" + background
         + "'); box.setAnchorPoint({x: 0, y: 0}); box.setPosition(0, 100); box.setFontColor({r: 0, g: 0, b: 255});"
           "box.setString('Wi'); scene.addChild(box);");
    runFrames(1);
    EXPECT_EQ(inkIn(0, 100, 400, 40), shortText);
}

// Script may take the labels out of a box and keep them after the box is gone: they then draw
// unclipped, and nothing of the box is reached.
TEST_F(EditBoxIdleLabelsTest, ALabelOutlivingItsBoxDrawsWithoutIt)
{
    makeBox("box.setFontColor({r: 0, g: 0, b: 255}); box.setString('" + repeated("W", 40) + "');");
    eval("var taken = box.getChildren().filter(function (child) { return child instanceof qf.Label; });"
         "box.removeAllChildren(); box.removeFromParent(); box = undefined;");
    EXPECT_EQ(json("taken.length"), "2");
    collectGarbage();
    runFrames(2);
    eval("taken.forEach(function (label) { label.setVisible(true); scene.addChild(label); });");
    runFrames(1);
    EXPECT_GT(inkIn(0, 0, kWidth, kHeight), 0);
    eval("taken.forEach(function (label) { label.removeFromParent(); }); taken = undefined;");
}

} // namespace
} // namespace qf::test
