// A widget's listeners, an edit box's delegate, a web view's callbacks and a video player's listener
// are their widget's script object's, never roots: a widget whose callbacks refer back to it is
// collected once script lets go of it, and a widget in the scene keeps hearing them through any
// number of collections. The JIT stays on; collections are forced.

#include "support/TrackedOwners.h"
#include "ui/WebViewFixture.h"

#include <string>

namespace qf::test {
namespace {

// Each way makes a new widget that keeps callbacks referring back to it, and lets go of it.
const char* const kWidgetWays = R"JS(
var dropped = {
    touchListener: function () {
        var w = track(qfui.Widget.create());
        w.addTouchEventListener(function () { return w; });
    },
    clickListener: function () {
        var w = track(qfui.Widget.create());
        w.addClickEventListener(function () { return w; });
        w.addClickEventListener(function () { return [w]; });
    },
    eventListener: function () {
        var w = track(qfui.Widget.create());
        w.addQFSEventListener(function () { return w; });
    },
    // The clone's listener keeps the original only while the clone lives.
    clonedWidget: function () {
        var w = track(qfui.Widget.create());
        w.addTouchEventListener(function () { return w; });
        w.clone().setTag(1);
    },
    editBoxDelegate: function () {
        var b = track(qfui.EditBox.create({width: 100, height: 20}, background));
        b.setDelegate({editBoxTextChanged: function () { return b; }});
    },
    webViewCallbacks: function () {
        var v = track(qfui.WebView.create());
        v.setOnShouldStartLoading(function () { return !!v; });
        v.setOnDidFinishLoading(function () { return v; });
        v.setOnDidFailLoading(function () { return v; });
        v.setOnJSCallback(function () { return v; });
    },
    videoListener: function () {
        var p = track(qfui.VideoPlayer.create());
        p.addEventListener(function () { return p; });
    },
};
)JS";

class WidgetCallbackOwners : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        eval("var background = '" + writePng("box.png", 8, 8, 0x202020ff) + "';");
        eval(kTrackedOwnersScript);
        eval(kWidgetWays);
    }

    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds);
    }
};

TEST_F(WidgetCallbackOwners, AWidgetWhoseCallbacksReferToItIsCollectedOnceDropped)
{
    for (const char* way : {"touchListener", "clickListener", "eventListener", "clonedWidget", "editBoxDelegate",
                            "webViewCallbacks", "videoListener"}) {
        SCOPED_TRACE(way);
        eval(std::string("trackedOwners = []; for (var i = 0; i < 6; ++i) dropped.") + way + "(); undefined;");
        runFrames(2);
        // Optimised script code may keep the last one a little longer.
        EXPECT_LE(aliveAfterCollections(), 1) << "of " << eval("trackedOwners.length").toInt32() << " widgets";
    }
}

TEST_F(WidgetCallbackOwners, AWidgetInTheSceneKeepsHearingItsListenersThroughCollections)
{
    // Only the scene keeps it: a 100 × 50 widget whose lower-left corner is at (100, 100).
    eval(R"JS(
        var heard = [];
        (function () {
            var w = track(qfui.Widget.create());
            w.ignoreContentAdaptWithSize(false);
            w.setContentSize({width: 100, height: 50});
            w.setPosition(150, 125);
            w.setTouchEnabled(true);
            w.addTouchEventListener(function (sender, type) { heard.push(sender === w ? 'touch' + type : '?'); });
            w.addClickEventListener(function (sender) { heard.push(sender === w ? 'click' : '?'); });
            scene.addChild(w);
        })();
    )JS");
    EXPECT_EQ(aliveAfterCollections(6), 1);
    began(120, 110);
    ended(130, 120);
    EXPECT_EQ(json("heard"), R"(["touch0","touch2","click"])");
}

} // namespace
} // namespace qf::test
