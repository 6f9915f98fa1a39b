// A widget's listeners, an edit box's delegate, a web view's callbacks and a video player's listener
// are their widget's script object's, never roots: a widget whose callbacks refer back to it is
// collected once script lets go of it, and a widget in the scene keeps hearing them through any
// number of collections. A clone (and each widget child cloned with it) holds its own copies for its
// own script object: they outlive the widget cloned and go with the clone. The JIT stays on;
// collections are forced, and for the clones come from ordinary allocation too.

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

    int aliveAfterCollections(int rounds = 12, bool forced = true)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds,
                              forced);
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

// Every widget class that keeps script functions, each slot given a function tracked here, and a
// widget child and grandchild carrying them under widgets that carry none: the clone copies them all.
const char* const kClonedWidgets = R"JS(
var functions = [], kindMaking = '';
function held() {
    var f = function () { return f; };
    functions.push({kind: kindMaking, ref: new WeakRef(f)});
    return f;
}
function functionsGone() {
    return functions.filter(function (entry) { return entry.ref.deref() === undefined; })
        .map(function (entry) { return entry.kind; });
}
var widgetKinds = {
    // A clone takes no QFS callback.
    widget: function () {
        var w = qfui.Widget.create();
        w.addTouchEventListener(held());
        w.addClickEventListener(held());
        return w;
    },
    'widget child': function () { var w = qfui.Widget.create(); w.addChild(widgetKinds.widget()); return w; },
    'widget grandchild': function () {
        var w = qfui.Widget.create();
        w.addChild(widgetKinds['widget child']());
        return w;
    },
    'edit box': function () {
        var b = qfui.EditBox.create({width: 100, height: 20}, background);
        b.addClickEventListener(held());
        return b;
    },
    'web view': function () {
        var v = qfui.WebView.create();
        v.setOnShouldStartLoading(held());
        v.setOnDidFinishLoading(held());
        v.setOnDidFailLoading(held());
        v.setOnJSCallback(held());
        return v;
    },
    'video player': function () { var p = qfui.VideoPlayer.create(); p.addEventListener(held()); return p; },
};
var clones = [];
function cloneEveryKind() {
    Object.keys(widgetKinds).forEach(function (kind) {
        kindMaking = kind;
        clones.push(track(widgetKinds[kind]()).clone());
    });
}
// A level's list of rows cloned from a template whose click callback names the list; the level ends
// with the scene letting go of the list.
function levelOfClonedRows() {
    var list = track(qfui.Widget.create());
    var template = qfui.Widget.create();
    template.addClickEventListener(function () { return list; });
    for (var i = 0; i < 5; ++i) list.addChild(template.clone());
    scene.addChild(list);
}
)JS";

class ClonedWidgetCallbacksFixture : public WidgetCallbackOwners {
protected:
    void SetUp() override
    {
        WidgetCallbackOwners::SetUp();
        eval(kClonedWidgets);
    }

    void frames(int count, bool forced)
    {
        for (int index = 0; index < count; ++index) {
            eval(collectionScript(_frame++, forced));
            runFrames(1);
            if (!forced) {
                passFrameTime();
            }
        }
    }

    void expectEveryCloneHoldsItsOwnCallbacks(bool forced)
    {
        eval("cloneEveryKind();");
        const int count = eval("functions.length").toInt32();
        EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of the widgets cloned";
        EXPECT_EQ(json("functionsGone()"), "[]");
        eval("clones = []; trackedOwners = functions.map(function (entry) { return entry.ref; }); functions = [];");
        EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of " << count << " functions";
    }

    void expectListsOfClonedRowsToGo(bool forced)
    {
        eval("trackedOwners = [];");
        for (int level = 0; level < 10; ++level) {
            eval("levelOfClonedRows();");
            frames(2, forced);
            eval("scene.removeAllChildren();");
        }
        EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of 10 lists";
    }

private:
    int _frame = 0;
};

class ClonedWidgetCallbacksUnderCollections : public ClonedWidgetCallbacksFixture {};
class ClonedWidgetCallbacks : public ClonedWidgetCallbacksFixture {};

TEST_F(ClonedWidgetCallbacksUnderCollections, EveryCloneHoldsItsOwnCallbacksUntilItGoes)
{
    expectEveryCloneHoldsItsOwnCallbacks(true);
}

TEST_F(ClonedWidgetCallbacks, EveryCloneHoldsItsOwnCallbacksUntilItGoesWithOrdinaryAllocation)
{
    expectEveryCloneHoldsItsOwnCallbacks(false);
}

TEST_F(ClonedWidgetCallbacksUnderCollections, ListsOfRowsClonedFromATemplateGo)
{
    expectListsOfClonedRowsToGo(true);
}

TEST_F(ClonedWidgetCallbacks, ListsOfRowsClonedFromATemplateGoWithOrdinaryAllocation)
{
    expectListsOfClonedRowsToGo(false);
}

// A row cloned from a template that is gone hears its clicks, and its widget child its own, with the
// clone as sender and as `this`.
TEST_F(ClonedWidgetCallbacksUnderCollections, AClonedRowHearsItsClicksOnceItsTemplateIsGone)
{
    // The row covers (100, 100) to (200, 150); its button, (100, 100) to (120, 110).
    eval(R"JS(
        var heard = [];
        (function () {
            function listening(name, width, height) {
                var w = qfui.Widget.create();
                w.ignoreContentAdaptWithSize(false);
                w.setContentSize({width: width, height: height});
                w.setTouchEnabled(true);
                w.addClickEventListener(function (sender) { heard.push(sender === this ? name : '?'); });
                return w;
            }
            var template = track(listening('row', 100, 50));
            var button = listening('button', 20, 10);
            button.setPosition(10, 5);
            template.addChild(button);
            var row = template.clone();
            row.setPosition(150, 125);
            scene.addChild(row);
        })();
    )JS");
    EXPECT_EQ(aliveAfterCollections(), 0);
    for (const float x : {180.0f, 110.0f}) {
        began(x, 105);
        ended(x, 105);
    }
    EXPECT_EQ(json("heard"), R"(["row","button"])");
}

} // namespace
} // namespace qf::test
