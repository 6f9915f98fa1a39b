// Numbers given to the widget classes ("qfui") must be finite: a NaN or an infinity, alone or inside
// a size, point or rectangle, is refused with the argument error and changes nothing.

#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

using WidgetFiniteNumbers = UiScriptTest;

// Each case passes one bad number through a different route: a bare argument, a field of a
// structure, a create call or an object made on the spot.
TEST_F(WidgetFiniteNumbers, NonFiniteNumbersAreArgumentErrorsAndChangeNothing)
{
    // The insets and percents are set to known values first, so a refused call that still wrote
    // something would show in the read at the end.
    eval("var file = '" + writePng("nine.png", 30, 30) + "';"
         "var sprite = qfui.Scale9Sprite.create(file); sprite.setCapInsets({x: 10, y: 10, width: 10, height: 10});"
         "var widget = qfui.Widget.create(); widget.setSizePercent({x: 0.5, y: 0.5});");
    // The binding is the native function's name as it appears in the error, which ties the failure
    // to the call under test.
    struct Case {
        const char* call;
        const char* binding;
    };
    const Case cases[] = {
        {"sprite.setCapInsets({x: NaN, y: 1, width: 2, height: 2})", "js_qf_ui_Scale9Sprite_setCapInsets"},
        {"sprite.setCapInsets({x: 1, y: 1, width: Infinity, height: 2})", "js_qf_ui_Scale9Sprite_setCapInsets"},
        {"sprite.setInsetLeft(-Infinity)", "js_qf_ui_Scale9Sprite_setInsetLeft"},
        {"sprite.setInsetTop(NaN)", "js_qf_ui_Scale9Sprite_setInsetTop"},
        {"sprite.setPreferredSize({width: NaN, height: 10})", "js_qf_ui_Scale9Sprite_setPreferredSize"},
        {"sprite.setState(NaN)", "js_qf_ui_Scale9Sprite_setState"},
        {"widget.setSizePercent({x: Infinity, y: 0.5})", "js_qf_ui_Widget_setSizePercent"},
        {"widget.setPositionPercent({x: NaN, y: 0})", "js_qf_ui_Widget_setPositionPercent"},
        {"widget.updateSizeAndPosition({width: NaN, height: 10})", "js_qf_ui_Widget_updateSizeAndPosition"},
        {"widget.setActionTag(NaN)", "js_qf_ui_Widget_setActionTag"},
        {"qfui.EditBox.create({width: NaN, height: 10}, file)", "js_qf_ui_EditBox_create"},
        {"new qfui.EditBox().setMaxLength(Infinity)", "js_qf_ui_EditBox_setMaxLength"},
        {"new qfui.EditBox().setFontSize(NaN)", "js_qf_ui_EditBox_setFontSize"},
    };
    // The cases share one sprite and one widget, so a change made by any of them would last until
    // the final read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string out = printed(c.call + std::string(";"));
        EXPECT_TRUE(contains(out, std::string("Failed to invoke ") + c.binding)) << out;
    }
    // The insets and percents are those set at the top; the state and the action tag are still 0,
    // although both were given NaN.
    EXPECT_EQ(json("[sprite.getCapInsets(), sprite.getState(), widget.getSizePercent(), widget.getActionTag()]"),
              R"([{"x":10,"y":10,"width":10,"height":10},0,{"x":0.5,"y":0.5},0])");
    // Valid insets are still taken.
    eval("sprite.setInsetLeft(5);");
    EXPECT_EQ(json("sprite.getInsetLeft()"), "5");
}

} // namespace
} // namespace qf::test
