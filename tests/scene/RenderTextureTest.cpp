/*
 * Draws into offscreen textures and checks what comes out, through pixels of the window, images
 * read back from the texture, or files loaded again from disk. A test typically clears a texture,
 * draws a square between begin and end, and runs a frame, since showing the texture and writing a
 * queued save both wait for one. The later tests bend that order on purpose: saves outliving their
 * scene, a restart before the frame, begins and ends that do not pair up. Drawing positions count
 * from the bottom left, while image rows count from the top unless the image was read unflipped.
 */
#include "SceneFixture.h"

#include "core/base/RefPtr.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"
#include "scene/draw/RenderTexture.h"
#include "scene/layers/LayerColor.h"
#include "scene/sprites/Sprite.h"
#include "support/TempDir.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Gives each test a fresh scene and a writable folder of its own, so that relative names passed to
// saveToFile land under folder.
class RenderTextureTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the scene and the writable path are built on top of it.
        SceneDrawTest::SetUp();
        FileUtils::getInstance()->setWritablePath(folder.path());
        scene = Scene::create();
    }

    void TearDown() override
    {
        // The base tears down while FileUtils still exists. Destroying the instance afterwards
        // keeps this test's writable path from reaching the next one.
        SceneDrawTest::TearDown();
        FileUtils::destroyInstance();
    }

    // A 32 × 32 render texture shown at the window's centre (covering 16 to 48 on both axes).
    RenderTexture* target()
    {
        RenderTexture* texture = RenderTexture::create(32, 32);
        texture->setPosition(32, 32);
        scene->addChild(texture);
        return texture;
    }

    // A square of colour drawn into the texture at (x, y), size points wide, between begin and end.
    void drawSquare(RenderTexture* texture, const Color4B& color, float x, float y, float size)
    {
        // The square never gets a parent: it is visited by hand, so it is drawn once here and not
        // again by later frames.
        LayerColor* square = LayerColor::create(color, size, size);
        square->setPosition(x, y);
        texture->begin();
        // With the identity as parent transform, x and y count from the texture's own bottom-left
        // corner, wherever the texture stands in the scene.
        square->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        texture->end();
    }

    // Expects four bytes per pixel, so it does not suit an image loaded without alpha. In a
    // 32-wide image, (2, 29) starts at byte (29 × 32 + 2) × 4 = 3720.
    static Pixel imagePixel(Image* image, int x, int rowFromTop)
    {
        const unsigned char* at = image->getData() + (static_cast<size_t>(rowFromTop) * image->getWidth() + x) * 4;
        return {at[0], at[1], at[2], at[3]};
    }

    // The tests append file names straight to path(), so the path has to end with a separator.
    TempDir folder;
    // A plain pointer that holds no reference: it must not be used once the scene has been let go.
    Scene* scene = nullptr;
};

TEST_F(RenderTextureTest, ClearsAndDrawingLandInTheTexture)
{
    RenderTexture* texture = target();
    texture->clear(0, 0, 1, 1);
    // The texture's 0 to 16 shows at the window's 16 to 32. Window pixel (20, 20) is therefore
    // texture pixel (4, 4), inside the square, and (44, 44) is (28, 28), which only the clear
    // reached.
    drawSquare(texture, Color4B(255, 0, 0, 255), 0, 0, 16);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(20, 20), kRed)) << "the texture's bottom-left quarter, shown upright";
    EXPECT_TRUE(pixelNear(pixel(44, 44), kBlue));
    EXPECT_TRUE(pixelNear(pixel(8, 8), kBlack)) << "outside the texture";
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));

    // The frame's own drawing went back to the window: nothing drawn there after is lost.
    GLint framebuffer = -1;
    // Framebuffer 0 is the window's default one. Starting from -1 makes the check fail if the
    // query writes nothing.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
}

TEST_F(RenderTextureTest, NewImageReadsThePixelsTopRowFirst)
{
    RenderTexture* texture = target();
    texture->clear(0, 1, 0, 1);
    drawSquare(texture, Color4B(255, 0, 0, 255), 0, 0, 8);
    drawFrame(scene);

    Image* image = texture->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 32);
    EXPECT_EQ(image->getHeight(), 32);
    // The square fills y 0 to 8 from the bottom, which is rows 24 to 31 from the top, so row 29 is
    // red and row 2 is not.
    EXPECT_TRUE(pixelNear(imagePixel(image, 2, 29), kRed)) << "the bottom-left corner is the last rows";
    EXPECT_TRUE(pixelNear(imagePixel(image, 2, 2), kGreen));
    image->release();

    // Unflipped, row 0 is the texture's bottom row, so the same index (2, 2) that was green above
    // now falls in the red square.
    Image* unflipped = texture->newImage(false);
    EXPECT_TRUE(pixelNear(imagePixel(unflipped, 2, 2), kRed));
    unflipped->release();
}

TEST_F(RenderTextureTest, BeginWithClearClearsWhatItIsAskedTo)
{
    RenderTexture* texture = RenderTexture::create(8, 8, Texture2D::PixelFormat::RGBA8888, 0x88F0);
    ASSERT_NE(texture, nullptr);
    texture->beginWithClear(1, 0, 0, 1);
    texture->end();
    // The flags follow the arguments given: four select colour only, a fifth adds depth, a sixth
    // adds stencil. They stay readable after end.
    EXPECT_EQ(texture->getClearFlags(), static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT));
    texture->beginWithClear(1, 0, 0, 1, 0.5f);
    texture->end();
    EXPECT_EQ(texture->getClearFlags(), static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_FLOAT_EQ(texture->getClearDepth(), 0.5f);
    texture->beginWithClear(0, 0, 1, 1, 1.0f, 3);
    texture->end();
    EXPECT_EQ(texture->getClearFlags(),
              static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    EXPECT_EQ(texture->getClearStencil(), 3);
    scene->addChild(texture);
    drawFrame(scene);

    Image* image = texture->newImage();
    EXPECT_TRUE(pixelNear(imagePixel(image, 4, 4), kBlue)) << "the last clear wins";
    image->release();
    GLfloat clearColor[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    // Index 2 is blue, the one channel the last clear set to 1 and red left at 0, so a clear
    // colour leaking out of the texture would show here.
    EXPECT_FLOAT_EQ(clearColor[2], 0.0f) << "the window's clear colour is restored";
}

TEST_F(RenderTextureTest, AutoDrawRendersTheOtherChildrenEveryFrame)
{
    // At the origin the texture's top-right quarter shows at the window's bottom left (0 to 16); the
    // children are drawn in the render texture's own space.
    RenderTexture* texture = RenderTexture::create(32, 32);
    // Centred on the origin, the texture covers -16 to 16, so window pixel (8, 8) is texture pixel
    // (24, 24): inside the square while it stands at 16 to 32, outside it once it moves to 0.
    scene->addChild(texture);
    texture->setAutoDraw(true);
    texture->setClearFlags(GL_COLOR_BUFFER_BIT);
    texture->setClearColor(Color4F(0, 1, 0, 1));
    LayerColor* square = LayerColor::create(Color4B(255, 0, 0, 255), 16, 16);
    square->setPosition(16, 16);
    texture->addChild(square);
    // The sprite is queued before the drawing into its texture: a frame shows the one before.
    drawFrame(scene);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(8, 8), kRed));

    square->setPosition(0, 0);
    // Two frames again: the first redraws the texture with the moved square, the second shows that
    // picture.
    drawFrame(scene);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(8, 8), kGreen)) << "cleared again, the square elsewhere";
}

TEST_F(RenderTextureTest, SizesMustMakeATexture)
{
    // Zero and negative sides, and sides too large to allocate. 1 << 20 squared is 2^40 texels,
    // beyond a 32-bit int, so a size computed in int would overflow. Creation has to answer null
    // for these.
    for (const auto& size : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-4, 4}, {1 << 20, 1 << 20},
                                                             {INT_MAX, 1}, {1, INT_MIN}}) {
        EXPECT_EQ(RenderTexture::create(size.first, size.second), nullptr) << size.first << " × " << size.second;
    }

    // Sizes are given in points and the texture is allocated in pixels: at a scale of 2, 100 × 60
    // becomes 200 × 120, and newImage reports the pixel size.
    director->setContentScaleFactor(2);
    RenderTexture* texture = RenderTexture::create(100, 60);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSprite()->getTexture()->getContentSizeInPixels(), Size(200, 120));
    Image* image = texture->newImage();
    EXPECT_EQ(image->getWidth(), 200);
    EXPECT_EQ(image->getHeight(), 120);
    image->release();
    director->setContentScaleFactor(1);
}

TEST_F(RenderTextureTest, SavedFilesReadBackAsDrawn)
{
    RenderTexture* texture = target();
    texture->clear(0, 0, 1, 1);
    drawSquare(texture, Color4B(255, 0, 0, 255), 0, 0, 16);

    std::vector<std::string> saved;
    const auto remember = [&saved](RenderTexture*, const std::string& path) { saved.push_back(path); };
    // The upper-case extension must still select PNG, which the alpha check below confirms. The
    // file is written in the following frame, so each save is given its own.
    EXPECT_TRUE(texture->saveToFile("shot.PNG", true, remember));
    drawFrame(scene);
    EXPECT_TRUE(texture->saveToFile("shot.jpg", true, remember));
    drawFrame(scene);
    // An assertion, not an expectation: with an empty list the loop below would check nothing and
    // pass.
    ASSERT_EQ(saved, (std::vector<std::string>{folder.path() + "shot.PNG", folder.path() + "shot.jpg"}));

    for (const std::string& path : saved) {
        SCOPED_TRACE(path);
        auto* image = new Image();
        ASSERT_TRUE(image->initWithImageFile(path));
        EXPECT_EQ(image->getWidth(), 32);
        // Top row first: the red quarter is at the bottom left.
        const int bytesPerPixel = image->hasAlpha() ? 4 : 3;
        // Row 28 from the top is y 3 from the bottom, and x is 4, inside the 16-point square. The
        // other sample, row 4 and x 28, lies in the opposite corner, where only blue was drawn.
        const unsigned char* bottomLeft = image->getData() + (static_cast<size_t>(28) * 32 + 4) * bytesPerPixel;
        const unsigned char* topRight = image->getData() + (static_cast<size_t>(4) * 32 + 28) * bytesPerPixel;
        // JPEG is lossy, so the colours are compared with a wider margin.
        EXPECT_TRUE(pixelNear({bottomLeft[0], bottomLeft[1], bottomLeft[2], 255}, kRed, 8));
        EXPECT_TRUE(pixelNear({topRight[0], topRight[1], topRight[2], 255}, kBlue, 8));
        EXPECT_EQ(image->hasAlpha(), path.find(".PNG") != std::string::npos) << "JPEG has no alpha";
        image->release();
    }
}

TEST_F(RenderTextureTest, AQueuedSaveKeepsItsTextureAndCallsBackAfterTheSceneLetItGo)
{
    drawFrame(scene);
    RenderTexture* texture = target();
    texture->clear(0, 0, 1, 1);
    drawFrame(scene);
    // The scene holds the only reference now.
    std::vector<std::string> saved;
    EXPECT_TRUE(texture->saveToFile("leaving.png", true,
                                    [&saved](RenderTexture*, const std::string& path) { saved.push_back(path); }));
    // This drops the scene's reference before the save has run, so the queued save itself has to
    // keep the texture alive until its callback.
    texture->removeFromParent();
    drawFrame(scene);
    drawFrame(scene);
    // Exactly one path after two frames: the callback ran, and the second frame did not run it
    // again.
    EXPECT_EQ(saved, (std::vector<std::string>{folder.path() + "leaving.png"}));
}

TEST_F(RenderTextureTest, WorkQueuedBeforeARestartIsDrawnBeforeTheWorldGoes)
{
    // Clearing and drawing between begin and end are drawn at end; a save queues its work for the
    // next frame, and a restart before that frame draws it while the running scene, and the texture
    // in it, are still there: the save is written and answered once. A save queued while the scenes
    // are let go is never drawn, and is answered with an empty path; a square drawn then is drawn at
    // its end, as it was visited.
    drawFrame(scene);
    // Holds the texture past the scenes' release, because the reset listener and the final
    // newImage still use it.
    const RefPtr<RenderTexture> texture(target());
    std::vector<std::string> answers;
    // Builds a callback that puts its label before the path, so one list records both who was
    // answered and in what order. A failed save leaves the bare label.
    const auto answer = [&answers](const char* which) {
        return [&answers, which](RenderTexture*, const std::string& path) { answers.push_back(which + path); };
    };
    texture->clear(0, 0, 1, 1);
    drawSquare(texture.get(), Color4B(255, 0, 0, 255), 0, 0, 16);
    EXPECT_TRUE(texture->saveToFile("late.png", true, answer("late:")));
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_RESET, [&](EventCustom*) {
        drawSquare(texture.get(), Color4B(0, 255, 0, 255), 16, 16, 16);
        EXPECT_TRUE(texture->saveToFile("during.png", true, answer("during:")));
    });

    director->restart();
    director->mainLoop();
    // The restart has let the scene go, so the pointer is cleared before anything can use it.
    scene = nullptr;
    director->mainLoop();
    EXPECT_EQ(answers, (std::vector<std::string>{"late:" + folder.path() + "late.png", "during:"}));
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(folder.path() + "late.png"));
    EXPECT_TRUE(pixelNear(imagePixel(image, 4, 28), kRed)) << "the square drawn before the restart";
    EXPECT_TRUE(pixelNear(imagePixel(image, 28, 4), kBlue));
    image->release();
    EXPECT_FALSE(FileUtils::getInstance()->isFileExist(folder.path() + "during.png"));
    Image* now = texture->newImage();
    ASSERT_NE(now, nullptr);
    // The square at 16 to 32 covers the top-right quarter, and row 4 from the top is y 27, so (28,
    // 4) turns from blue to green.
    EXPECT_TRUE(pixelNear(imagePixel(now, 28, 4), kGreen)) << "the square drawn during the reset";
    now->release();
}

TEST_F(RenderTextureTest, SavingOutsideTheWritablePathIsRefused)
{
    RenderTexture* texture = target();
    int callbacks = 0;
    const auto count = [&callbacks](RenderTexture*, const std::string&) { ++callbacks; };
    // An empty name, an absolute path, and names that climb out of the folder. "a/../../shot.png"
    // goes down one level and up two, so it ends outside despite its harmless start. Refusal is
    // the false return alone: the callback is not called.
    for (const char* name : {"", "/tmp/shot.png", "../shot.png", "a/../../shot.png", ".."}) {
        EXPECT_FALSE(texture->saveToFile(name, true, count)) << name;
    }
    drawFrame(scene);
    EXPECT_EQ(callbacks, 0);

    // A save that fails at render time tells its callback with an empty path.
    std::string reported = "not called";
    // The name stays inside the writable path, so the save is accepted and returns true. It fails
    // only when the file is written into a folder that does not exist.
    EXPECT_TRUE(texture->saveToFile("no-such-folder/shot.png", true,
                                    [&reported](RenderTexture*, const std::string& path) { reported = path; }));
    drawFrame(scene);
    EXPECT_EQ(reported, "");
}

TEST_F(RenderTextureTest, ANewSpriteLeavesTheOldOneAChild)
{
    RenderTexture* texture = target();
    Sprite* old = texture->getSprite();
    Sprite* replacement = Sprite::createWithTexture(old->getTexture());
    texture->setSprite(replacement);
    EXPECT_EQ(texture->getSprite(), replacement);
    EXPECT_EQ(old->getParent(), texture);
    // setSprite changes which sprite the texture reports and leaves the children alone: the old
    // one stays attached and the caller has to add the replacement if it is to be shown.
    EXPECT_EQ(replacement->getParent(), nullptr);

    // The texture outlives the old sprite.
    drawFrame(scene);
    texture->removeChild(old);
    texture->clear(1, 0, 0, 1);
    Image* image = texture->newImage();
    ASSERT_NE(image, nullptr);
    image->release();
}

TEST_F(RenderTextureTest, UnmatchedBeginsAndEndsAreRefused)
{
    // Each misuse happens in one frame; the next frame draws the window normally.
    struct Misuse {
        const char* name;
        std::function<void(RenderTexture* texture, RenderTexture* other)> run;
        // Text that must appear in the standard output of the misuse or of the frame after it.
        const char* logged;
        // False when the frame drew the window's scene into the texture.
        bool keepsClear;
    };
    const std::vector<Misuse> misuses = {
        {"a second begin before end",
         [](RenderTexture* texture, RenderTexture*) {
             // The refused begin opens nothing, so the first end closes the pair and the second
             // has nothing left to close.
             texture->begin();
             texture->begin();
             texture->end();
             texture->end();
         },
         "begin called again before end", true},
        {"a second beginWithClear before end",
         [](RenderTexture* texture, RenderTexture*) {
             // The clears inside the open pair are refused. The texture must therefore stay red
             // from beginWithClear, not turn blue.
             texture->beginWithClear(1, 0, 0, 1);
             texture->clear(0, 0, 1, 1);
             texture->clearDepth(1);
             texture->end();
         },
         "begin called again before end", true},
        {"a begin never ended", [](RenderTexture* texture, RenderTexture*) { texture->begin(); },
         "RenderTexture: begin() had no end() by the end of the frame", false},
        {"an end without begin inside another texture's begin",
         [](RenderTexture* texture, RenderTexture* other) {
             // An end on a texture that was not begun must leave the other texture's open pair
             // alone.
             other->begin();
             texture->end();
             other->end();
         },
         "end called without begin", true},
    };
    RenderTexture* texture = target();
    RenderTexture* other = RenderTexture::create(8, 8);
    scene->addChild(other);
    LayerColor* marker = LayerColor::create(Color4B(0, 255, 0, 255), 8, 8);
    // The marker covers 2 to 10 on both axes, so pixel (4, 4) shows the window's own drawing, away
    // from the texture at 16 to 48.
    marker->setPosition(2, 2);
    scene->addChild(marker);
    drawFrame(scene);
    // Taken after a normal frame, as the projection that must be back after each misuse.
    const Mat4 projection = director->getMatrix(Director::MatrixStackKind::PROJECTION);
    for (const Misuse& misuse : misuses) {
        SCOPED_TRACE(misuse.name);
        texture->clear(1, 0, 0, 1);
        // Capturing spans the frame as well, because a begin without an end is only reported when
        // the frame finishes.
        testing::internal::CaptureStdout();
        misuse.run(texture, other);
        drawFrame(scene);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find(misuse.logged), std::string::npos) << logged;

        drawFrame(scene);
        EXPECT_TRUE(pixelNear(pixel(4, 4), kGreen)) << "the window draws again";
        if (misuse.keepsClear) {
            EXPECT_TRUE(pixelNear(pixel(20, 20), kRed)) << "the texture shows its clear";
        }
        GLint framebuffer = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(framebuffer, 0);
        EXPECT_EQ(director->getMatrix(Director::MatrixStackKind::PROJECTION), projection);
    }

    // Drawing after a refused second begin lands in the texture; the first end closes the pair.
    texture->clear(0, 0, 1, 1);
    texture->begin();
    // drawSquare calls begin and end itself: its begin is the refused one, and its end closes the
    // pair opened above, leaving the end below unmatched.
    drawSquare(texture, Color4B(255, 0, 0, 255), 0, 0, 16);
    texture->end();
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(20, 20), kRed));
    EXPECT_TRUE(pixelNear(pixel(44, 44), kBlue));
}

} // namespace
} // namespace qf::test
