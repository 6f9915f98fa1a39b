// Render textures from script: creation, the clear settings, reading back, and saveToFile's
// candidates with the callback that arrives once the frame has drawn.

#include "bindings/BindingsFixture.h"

#include "core/base/RefPtr.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "scene/Scene.h"
#include "scene/draw/RenderTexture.h"
#include "scene/sprites/Sprite.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class RenderTextureBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        showTarget();
    }

    // A running scene with an 8 × 6 render texture "target" cleared to half-transparent red, and the
    // helpers the cases use.
    void showTarget()
    {
        eval("var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);"
             "var target = qf.RenderTexture.create(8, 6); scene.addChild(target);"
             "target.beginWithClear(1, 0, 0, 0.5); target.end();"
             "var calls = [];"
             "function saved(rt, path) { calls.push([this === target, rt === target, path]); }"
             "function saveTo(name) { return qf.FileUtils.getInstance().getWritablePath() + name; }"
             "function written(name) {"
             "  var image = new qf.Image(); var ok = image.initWithImageFile(saveTo(name));"
             "  return ok ? [image.getFileType(), image.hasAlpha()] : null; }");
        runFrames(1);
    }

    static int occurrences(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
};

struct SaveCase {
    const char* call;
    const char* file;
    const char* written;  // [file type, has alpha] after the frame
    bool callback;
};

TEST_F(RenderTextureBindingTest, SaveToFileTakesTheCandidateItsArgumentsFit)
{
    // A format converts from numbers and booleans alike, so it wins over isRGBA where the next
    // argument is no function: a function third is the callback, whatever the second is.
    const SaveCase cases[] = {
        {"target.saveToFile('one.png')", "one.png", "[1,true]", false},
        {"target.saveToFile('two.png', true)", "two.png", "[1,true]", false},
        {"target.saveToFile('three.png', false)", "three.png", "[1,true]", false},
        {"target.saveToFile('four.png', '')", "four.png", "[1,false]", false},
        {"target.saveToFile('five.png', 'yes', saved)", "five.png", "[1,true]", true},
        {"target.saveToFile('six.png', true, saved)", "six.png", "[1,true]", true},
        {"target.saveToFile('ten.png', false, saved)", "ten.png", "[1,false]", true},
        {"target.saveToFile('eleven.png', 0, false)", "eleven.png", "[1,false]", false},
        {"target.saveToFile('twelve.png', true, {})", "twelve.png", "[1,true]", false},
        {"target.saveToFile('seven.png', 1, false, saved)", "seven.png", "[1,false]", true},
        {"target.saveToFile('eight.png', 1, true, null)", "eight.png", "[1,true]", false},
        {"target.saveToFile('nine.jpg', 'x', saved)", "nine.jpg", "[0,false]", true},
    };
    for (const SaveCase& c : cases) {
        eval("calls = [];");
        EXPECT_EQ(json(c.call), "true") << c.call;
        EXPECT_EQ(json("calls.length"), "0") << c.call;
        runFrames(1);
        EXPECT_EQ(json(std::string("written('") + c.file + "')"), c.written) << c.call;
        const std::string expected =
            c.callback ? std::string("[[true,true,saveTo('") + c.file + "')]]" : std::string("[]");
        EXPECT_EQ(json("calls"), json(expected)) << c.call;
    }
    for (const char* call : {"target.saveToFile()", "target.saveToFile('a.png', 'x', true, saved)",
                             "target.saveToFile('a.png', 1, true, saved, 5)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
        EXPECT_FALSE(contains(text, "was expecting")) << call << ":\n" << text;
    }
    // A name outside the writable path saves nothing and calls nothing.
    eval("calls = [];");
    EXPECT_EQ(json("target.saveToFile('../out.png', 'x', saved)"), "false");
    runFrames(1);
    EXPECT_EQ(json("calls"), "[]");
}

// "Save the level's picture, then go to the next level": whatever happens to the render texture in
// the frame its save was queued, the save runs and calls back once.
TEST_F(RenderTextureBindingTest, AQueuedSaveCallsBackOnceWhateverHappensToTheTextureInItsFrame)
{
    struct LeaveCase {
        const char* what;
        const char* code;
    };
    const LeaveCase cases[] = {
        {"removed with cleanup", "leaving.removeFromParent();"},
        {"its scene replaced", "var next = new qf.Scene(); next.init(); qf.Director.getInstance().replaceScene(next);"},
        {"dropped and collected", "leaving.removeFromParent(); leaving = null; level = null;"},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        eval("var level = new qf.Scene(); level.init(); qf.Director.getInstance().replaceScene(level);");
        runFrames(1);
        eval("var leaving = qf.RenderTexture.create(4, 4); level.addChild(leaving);"
             "leaving.beginWithClear(0, 0, 1, 1); leaving.end(); var answers = [];"
             "leaving.saveToFile('leaving.png', true, function (rt, path) { answers.push(path); });");
        eval(c.code);
        collectGarbage();
        runFrames(3);
        collectGarbage();
        runFrames(1);
        EXPECT_EQ(json("answers"), json("[saveTo('leaving.png')]"));
        EXPECT_EQ(json("written('leaving.png')"), "[1,true]");
        std::remove((documents.path() + "leaving.png").c_str());
    }
}

// A thumbnail and the full picture saved from one texture in one frame: both files are written and
// each save calls back once, with its own path.
TEST_F(RenderTextureBindingTest, TwoSavesInOneFrameAreBothWrittenAndAnswered)
{
    eval("calls = []; target.saveToFile('thumb.png', true, saved); target.saveToFile('full.jpg', false, saved);"
         "target.saveToFile('plain.png');");
    runFrames(2);
    EXPECT_EQ(json("[written('thumb.png'), written('full.jpg'), written('plain.png')]"), "[[1,true],[0,false],[1,true]]");
    EXPECT_EQ(json("calls"), json("[[true, true, saveTo('thumb.png')], [true, true, saveTo('full.jpg')]]"));
}

// A "save and restart" button: the save is queued between frames (from a touch, or once a frame was
// drawn) and __restartVM() follows. The file is written and the callback answers once, before the
// script machine goes.
TEST_F(RenderTextureBindingTest, ASaveQueuedBeforeARestartIsWrittenAndAnsweredOnce)
{
    struct QueuedCase {
        const char* how;
        const char* arm;      // sets up what saves and restarts
        bool touch;           // a finger then does it between frames; otherwise a frame does
    };
    const QueuedCase cases[] = {
        {"from a touch", "qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE,"
                         "  onTouchBegan: function () { saveAndRestart(); return true; }}), 1);",
         true},
        {"once a frame was drawn", "var once = qf.Director.getInstance().getEventDispatcher().addCustomListener("
                                   "  'director_after_draw', function () {"
                                   "    qf.eventManager.removeListener(once); saveAndRestart(); });",
         false},
    };
    for (const QueuedCase& c : cases) {
        SCOPED_TRACE(c.how);
        eval("function saveAndRestart() {"
             "  target.beginWithClear(0, 0, 1, 1); target.end();"
             "  target.saveToFile('restart.png', true, function (rt, path) { log('answered ' + path); });"
             "  __restartVM(); }");
        eval(c.arm);
        const std::string path = eval("saveTo('restart.png')").toString();
        const std::string text = output([&] {
            if (c.touch) {
                tap(10, 10);
            }
            runFrames(3);
        });
        EXPECT_EQ(occurrences(text, "answered " + path + "\n"), 1) << text;
        auto* image = new Image();
        EXPECT_TRUE(image->initWithImageFile(path)) << path;
        EXPECT_EQ(image->getWidth(), 8);
        // What was drawn before the save: opaque blue.
        EXPECT_EQ(image->getDataLen() >= 4 ? std::vector<int>(image->getData(), image->getData() + 4)
                                           : std::vector<int>(),
                  (std::vector<int>{0, 0, 255, 255}));
        image->release();
        std::remove(path.c_str());

        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        showTarget();
    }
}

// The restart that answers a queued save comes to its end however the game's answer behaves, and
// whatever became of the texture's GL objects: the machine restarts once for each request, the save
// is answered once, and so is a save the answer queues.
TEST_F(RenderTextureBindingTest, ARestartComesToItsEndWhateverTheAnswerToAQueuedSaveDoes)
{
    struct Misbehaviour {
        const char* how;
        const char* answer;   // the save's callback: its own log comes first
        int restarts;         // the restarts the script machine sees
        bool deleteTexture;   // the texture's GL texture deleted behind its back before the restart
    };
    const Misbehaviour cases[] = {
        {"an answer that throws", "function (rt, path) { log('answered ' + path); throw new Error('boom'); }", 1, false},
        {"an answer that saves and restarts again",
         "function (rt, path) { log('answered ' + path);"
         "  rt.saveToFile('again.png', true, function (r, p) { log('again [' + p + ']'); }); __restartVM(); }",
         2, false},
        {"a texture whose GL texture is gone", "function (rt, path) { log('answered ' + path); }", 1, true},
    };
    for (const Misbehaviour& c : cases) {
        SCOPED_TRACE(c.how);
        eval(std::string("target.saveToFile('restart.png', true, ") + c.answer + "); __restartVM();");
        const std::string path = eval("saveTo('restart.png')").toString();
        if (c.deleteTexture) {
            auto* texture = dynamic_cast<RenderTexture*>(director->getRunningScene()->getChildren().at(0));
            ASSERT_NE(texture, nullptr);
            const GLuint name = texture->getSprite()->getTexture()->getName();
            glDeleteTextures(1, &name);
        }
        int restarts = 0;
        const std::string text = output([&] {
            for (int frame = 0; frame < 4; ++frame) {
                // A reset lets every listener go: one for each frame.
                const RefPtr<EventListenerCustom> counter(director->getEventDispatcher()->addCustomEventListener(
                    Director::EVENT_RESET, [&restarts](EventCustom*) { ++restarts; }));
                runFrames(1);
                director->getEventDispatcher()->removeEventListener(counter.get());
            }
        });
        EXPECT_EQ(restarts, c.restarts) << text;
        EXPECT_EQ(occurrences(text, "answered "), 1) << text;
        EXPECT_EQ(occurrences(text, "answered " + path + "\n"), 1) << text;
        // A save the answer queues (with its second restart) is answered once too.
        EXPECT_EQ(occurrences(text, "again ["), c.restarts - 1) << text;
        EXPECT_EQ(director->getRunningScene(), nullptr);
        std::remove(path.c_str());

        jsb_register_all_modules();
        output([] { se::ScriptEngine::getInstance()->start(); });
        showTarget();
    }
}

TEST_F(RenderTextureBindingTest, ClearSettingsImagesAndOverloads)
{
    eval("target.setClearColor({r: 0, g: 255, b: 255, a: 0}); target.setClearDepth(0.25); target.setClearStencil(3);"
         "target.setClearFlags(0x4000); target.setAutoDraw(true);");
    EXPECT_EQ(json("[target.getClearColor(), target.getClearDepth(), target.getClearStencil(), target.getClearFlags(),"
                   " target.isAutoDraw(), target.getSprite() instanceof qf.Sprite]"),
              "[{\"r\":0,\"g\":255,\"b\":255,\"a\":0},0.25,3,16384,true,true]");
    eval("var image = target.newImage(); var unflipped = target.newImage(false);");
    EXPECT_EQ(json("[image.getWidth(), image.getHeight(), image instanceof qf.Image, image !== unflipped]"),
              "[8,6,true,true]");
    EXPECT_TRUE(contains(printed("target.newImage(false, 1);"), "wrong number of arguments: 2, was expecting 1\n"));
    EXPECT_TRUE(contains(printed("target.clear(1, 0, 0);"), "wrong number of arguments: 3, was expecting 4\n"));
    for (const char* call : {"target.beginWithClear(1, 0, 0)", "target.beginWithClear(1, 0, 0, 1, 1, 0, 0)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call << ":\n" << text;
    }
    eval("target.beginWithClear(0, 0, 0, 1, 1); target.end(); target.beginWithClear(0, 0, 0, 1, 1, 0); target.end();"
         "target.setSprite(null);");
    EXPECT_EQ(json("[target.getSprite(), qf.RenderTexture.create(0, 0), qf.RenderTexture.create(4, 4, 2) instanceof"
                   " qf.RenderTexture, new qf.RenderTexture().initWithWidthAndHeight(4, 4, 2, 0)]"),
              "[null,null,true,true]");
    runFrames(1);
}

} // namespace
} // namespace qf::test
