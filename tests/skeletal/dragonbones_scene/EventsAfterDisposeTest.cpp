// An armature display disposed inside one of its own event callbacks or listeners hears nothing
// more: neither the listeners of the event in progress nor the events its update had queued behind it.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include <string>

namespace qf::test {
namespace {

// Every event the display's callback, its listeners and the shared sound display hear, in order;
// the first one of type `kind` disposes the display, and what comes after is marked "AFTER:". The
// display hears through its callback and one listener per type, or through two listeners per type.
const char* const kDisposeOnEvent = R"JS(
var types = ['start', 'loopComplete', 'complete', 'fadeIn', 'fadeInComplete', 'fadeOut', 'fadeOutComplete',
             'frameEvent', 'soundEvent'];
var heard, disposed;
function hear(kind) {
    return function (e) {
        heard.push((disposed ? 'AFTER:' : '') + e.type);
        if (!disposed && e.type === kind) { disposed = true; display.dispose(); }
    };
}
function watch(kind, way) {
    heard = []; disposed = false;
    display = factory.buildArmatureDisplay('hero');
    scene.addChild(display);
    types.forEach(function (type) { display.addEventListener(type, hear(kind)); });
    if (way === 'callback') {
        display.setEventCallback(hear(kind));
    } else {
        types.forEach(function (type) { display.addEventListener(type, hear(kind)); });
    }
    factory.getSoundEventManater().setEventCallback(hear(kind));
}
)JS";

struct DisposalCase {
    const char* kind;
    const char* play; // starts the animations, with `animation` the display's
    bool advance;     // then the display advances by kSteps
};

// The first update after a start only finds where it is; the next one crosses the sound "ding"
// (0.2 s) and the frame event "hit" (0.5 s) of "move", and the third its end.
const float kSteps[] = {0.1f, 0.5f, 0.5f, 0.5f};

const DisposalCase kCases[] = {
    {"fadeIn", "animation.play('move')", false},
    {"fadeInComplete", "animation.play('move')", false},
    {"start", "animation.play('move')", false},
    {"soundEvent", "animation.play('move')", true},
    {"frameEvent", "animation.play('move')", true},
    {"complete", "animation.play('move')", true},
    {"loopComplete", "animation.play('move', 3)", true},
    {"fadeOut", "animation.play('move'); animation.fadeIn('idle', 0.2)", true},
    {"fadeOutComplete", "animation.play('move'); animation.fadeIn('idle', 0.2)", true},
};

class EventsAfterDispose : public DragonBonesSceneTest {
protected:
    void SetUp() override
    {
        DragonBonesSceneTest::SetUp();
        eval(kDisposeOnEvent);
        eval("factory.parseDragonBonesData(skeletonJson); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
    }

    void TearDown() override
    {
        eval("factory.getSoundEventManater().clearEventCallback();");
        DragonBonesSceneTest::TearDown();
    }

    // What a new display heard, as JSON, when it disposed itself on the first event of the case's
    // kind, hearing in the given way.
    std::string heardDisposingOn(const DisposalCase& disposal, const std::string& way)
    {
        eval(std::string("watch('") + disposal.kind + "', '" + way + "'); var animation = display.getAnimation(); " +
             disposal.play + ";");
        for (float seconds : kSteps) {
            if (disposal.advance) {
                step(seconds);
            }
        }
        EXPECT_EQ(json("[disposed, display.armature()]"), "[true,null]");
        const std::string heard = json("heard");
        eval("display.removeFromParent();");
        return heard;
    }
};

TEST_F(EventsAfterDispose, ADisplayDisposedInsideAnyEventHearsNothingMore)
{
    for (const char* way : {"callback", "listeners"}) {
        for (const DisposalCase& disposal : kCases) {
            SCOPED_TRACE(std::string(way) + " " + disposal.kind);
            const std::string heard = heardDisposingOn(disposal, way);
            EXPECT_TRUE(contains(heard, std::string("\"") + disposal.kind + "\"")) << heard;
            EXPECT_FALSE(contains(heard, "AFTER:")) << heard;
        }
    }
}

} // namespace
} // namespace qf::test
