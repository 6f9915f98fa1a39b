// Armature displays built a batch at a time, drawn for a tenth of a second in a headless run (SDL's
// offscreen window, as the game executable's --headless makes) and then removed and disposed, so
// that only one batch is alive at a time: memory stays level however many batches go by. Neither the
// displays, their slots' sprites and draw commands, nor the frames they were drawn in stay behind: a
// software driver drawing on threads of its own would queue every frame it lags behind, so each
// frame is drawn by the time it has been presented.

#include "support/AllocatedBytes.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "platform/ios/GLViewImpl.h"
#include "platform/ios/PlatformWindow.h"
#include "platform/ios/QFDirectorCaller.h"
#include "platform/ios/QFEAGLView.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr int kSlots = 16;
constexpr int kDisplaysPerBatch = 200;
constexpr float kWidth = 480.0f;
constexpr float kHeight = 320.0f;

// "hero": chains of bones with an image slot each, 16 × 16 regions of one white page, every fifth
// slot blended additively (a draw of its own); "turn" swings every bone in two frames at 24 a second.
std::string skeletonJson()
{
    std::string bones = R"({"name":"root"})", slots, skins, timelines;
    for (int i = 0; i < kSlots; ++i) {
        const std::string bone = "b" + std::to_string(i);
        const std::string comma = i == 0 ? "" : ",";
        bones += R"(,{"name":")" + bone + R"(","parent":")" + (i % 4 == 0 ? std::string("root") : "b" + std::to_string(i - 1))
                 + R"(","transform":{"x":8,"skX":)" + std::to_string(i * 20) + R"(,"skY":)" + std::to_string(i * 20) + "}}";
        slots += comma + R"({"name":"s)" + std::to_string(i) + R"(","parent":")" + bone + R"(","blendMode":")"
                 + (i % 5 == 0 ? "add" : "normal") + R"("})";
        skins += comma + R"({"name":"s)" + std::to_string(i) + R"(","display":[{"name":"part)" + std::to_string(i) + R"("}]})";
        timelines += comma + R"({"name":")" + bone
                     + R"(","frame":[{"duration":2,"tweenEasing":0,"transform":{}},{"duration":0,"transform":{"skX":30,"skY":30}}]})";
    }
    return R"({"name":"H","version":"4.5","frameRate":24,"armature":[{"name":"hero","bone":[)" + bones + R"(],"slot":[)" + slots
           + R"(],"skin":[{"slot":[)" + skins + R"(]}],"animation":[{"name":"turn","duration":2,"playTimes":1,"bone":[)"
           + timelines + "]}]}]}";
}

std::string atlasJson()
{
    std::string regions;
    for (int i = 0; i < kSlots; ++i) {
        regions += std::string(i == 0 ? "" : ",") + R"({"name":"part)" + std::to_string(i) + R"(","x":)" + std::to_string(i % 4 * 16)
                   + R"(,"y":)" + std::to_string(i / 4 * 16) + R"(,"width":16,"height":16})";
    }
    return R"({"name":"H","imagePath":"headless-churn-page","SubTexture":[)" + regions + "]}";
}

// Whether the GL driver has drawn all it was given: a fence put in now has already passed.
bool driverHasDrawnAll()
{
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSync fence = eglCreateSync(display, EGL_SYNC_FENCE, nullptr);
    if (fence == EGL_NO_SYNC) {
        ADD_FAILURE() << "no EGL fence (error 0x" << std::hex << eglGetError() << ")";
        return false;
    }
    EGLAttrib status = EGL_UNSIGNALED;
    eglGetSyncAttrib(display, fence, EGL_SYNC_STATUS, &status);
    eglDestroySync(display, fence);
    return status == EGL_SIGNALED;
}

// Llvmpipe keeps the bins of a scene it has drawn until it starts another scene in the same place,
// and it starts each scene in the first place whose scene is drawn. A frame here fills a 36 MB scene
// and more (each draw keeps a copy of the driver's draw state, some 35 KB), and which of its scenes
// the driver still holds after the frame depends on how far its threads had got when the next one
// began: counted then, memory would rise and fall by a scene with the load of the machine. A clear
// drawn after the frame takes the first place, so that the driver holds the same after every frame
// when memory is counted; it is waited for, so that the next frame starts as this one did.
void settleDriver()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

class HeadlessChurnMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::unique_ptr<PlatformWindow> window = PlatformWindow::createSdlWindow(WindowSettings{"churn", 480, 320});
        if (!window) {
            GTEST_SKIP() << "SDL cannot open an offscreen window here";
        }
        PlatformWindow::setMain(std::move(window));
        director = Director::getInstance();
        QFEAGLView* view = QFEAGLView::viewWithFrame(Rect(0.0f, 0.0f, kWidth, kHeight), kEAGLColorFormatRGBA8);
        ASSERT_NE(view, nullptr);
        view->addToMainWindow();
        GLViewImpl* glView = GLViewImpl::createWithEAGLView(view);
        ASSERT_NE(glView, nullptr);
        director->setOpenGLView(glView);
        PlatformWindow::getMain()->pumpEvents();

        std::vector<unsigned char> white(64 * 64 * 4, 255);
        auto* image = new Image();
        ASSERT_TRUE(image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 64, 64, 8, true));
        director->getTextureCache()->addImage(image, "headless-churn-page");
        image->release();
        factory = dragonBones::QFFactory::getFactory();
        ASSERT_NE(factory->parseDragonBonesData(skeletonJson().c_str(), "H"), nullptr);
        ASSERT_NE(factory->parseTextureAtlasData(atlasJson(), "headless-churn-page", "H", 0.f), nullptr);
        scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }

    void TearDown() override
    {
        if (factory == nullptr) {
            return;
        }
        factory->clear();
        director->end();
        director->mainLoop();
        QFDirectorCaller::destroy();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        PlatformWindow::setMain(nullptr);
    }

    struct Churned {
        int64_t mostAllocated = 0;
        int framesLeftQueued = 0;
    };

    // Batches of displays, each drawn for six frames (0.1 s at 60 frames a second), then removed and
    // disposed: the most allocated after any of the frames, and how many frames the driver had not
    // drawn when their swap was over.
    Churned churn(int batches, bool animated)
    {
        Churned churned;
        for (int batch = 0; batch < batches; ++batch) {
            std::vector<dragonBones::QFArmatureDisplay*> displays;
            for (int i = 0; i < kDisplaysPerBatch; ++i) {
                dragonBones::QFArmatureDisplay* display = factory->buildArmatureDisplay("hero", "H");
                if (display == nullptr) {
                    ADD_FAILURE() << "no display built";
                    return churned;
                }
                display->setPosition(Vec2(20.0f + static_cast<float>(i % 20) * 22.0f, 20.0f + static_cast<float>(i / 20) * 28.0f));
                if (animated) {
                    display->getAnimation().play("turn", 1);
                }
                scene->addChild(display);
                displays.push_back(display);
            }
            for (int frame = 0; frame < 6; ++frame) {
                director->mainLoop();
                churned.framesLeftQueued += driverHasDrawnAll() ? 0 : 1;
                settleDriver();
                churned.mostAllocated = std::max(churned.mostAllocated, allocatedBytes());
            }
            for (dragonBones::QFArmatureDisplay* display : displays) {
                display->removeFromParent();
                display->dispose();
            }
        }
        return churned;
    }

    Director* director = nullptr;
    dragonBones::QFFactory* factory = nullptr;
    Scene* scene = nullptr;
};

TEST_F(HeadlessChurnMemoryTest, BatchAfterBatchOfDrawnAndDisposedDisplaysLeavesMemoryLevel)
{
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "bare");
        const Churned first = churn(5, animated);
        constexpr int kBatches = 20;
        const Churned later = churn(kBatches, animated);
        EXPECT_EQ(first.framesLeftQueued + later.framesLeftQueued, 0) << "frames still queued in the driver after their swap";
        // 4,000 displays left behind hold some 130 MB.
        const int64_t grown = later.mostAllocated - first.mostAllocated;
        EXPECT_LT(grown, 8 * 1024 * 1024) << "grew by " << grown / 1024 << " KB over " << kBatches * kDisplaysPerBatch
                                          << " displays";
    }
}

} // namespace
} // namespace qf::test
