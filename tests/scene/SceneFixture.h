#pragma once

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/ScriptEngineManager.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/draw/RenderTexture.h"
#include "support/GLStateCacheReset.h"
#include "support/GlesContext.h"
#include "support/PixelAssertions.h"
#include "support/TestGLView.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

using CallLog = std::vector<std::string>;
using Pixel = std::array<uint8_t, 4>;

inline constexpr Pixel kRed = {255, 0, 0, 255};
inline constexpr Pixel kGreen = {0, 255, 0, 255};
inline constexpr Pixel kBlue = {0, 0, 255, 255};
inline constexpr Pixel kWhite = {255, 255, 255, 255};
inline constexpr Pixel kBlack = {0, 0, 0, 255};
inline constexpr Pixel kClear = {0, 0, 0, 0};

// Texels row by row from the top of the picture.
inline std::vector<uint8_t> texels(std::initializer_list<Pixel> pixels)
{
    std::vector<uint8_t> bytes;
    for (const Pixel& pixel : pixels) {
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    return bytes;
}

// The pixel at (x, rowFromBottom) of the texture's picture; all 0 when the picture cannot be read.
inline Pixel picturePixel(RenderTexture* texture, int x, int rowFromBottom)
{
    Image* image = texture->newImage(false);
    Pixel found{};
    if (image && image->getData()) {
        const unsigned char* at = image->getData() + (static_cast<size_t>(rowFromBottom) * image->getWidth() + x) * 4;
        found = {at[0], at[1], at[2], at[3]};
    }
    if (image) {
        image->release();
    }
    return found;
}

// A node that logs "<name>:<flags>" whenever it draws.
class FlagsNode : public Node {
public:
    FlagsNode(const std::string& name, CallLog* log) : _log(log) { setName(name); }

    void draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t flags) override
    {
        _log->push_back(getName() + ":" + std::to_string(flags));
    }

private:
    CallLog* _log;
};

// Records, at every draw, whether the renderer finds the node visible in the target drawn into.
class VisibilityProbe : public Node {
public:
    explicit VisibilityProbe(std::vector<bool>* results) : _results(results) { setContentSize(Size(8, 8)); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t /*flags*/) override
    {
        _results->push_back(renderer->checkVisibility(transform, _contentSize));
    }

private:
    std::vector<bool>* _results;
};

// Counts its destructions.
class CountedNode : public Node {
public:
    explicit CountedNode(int* destroyed) : _destroyed(destroyed) {}
    ~CountedNode() override { ++*_destroyed; }

private:
    int* _destroyed;
};

// A fresh director for every test, ended afterwards: nodes take its scheduler, action manager and
// event dispatcher. No GL view, so nothing may be drawn.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { director = Director::getInstance(); }

    void TearDown() override
    {
        ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        director->end();
        director->mainLoop();
    }

    // Visits the tree as a frame does, with no renderer.
    static void visitTree(Node* root) { root->visit(nullptr, Mat4::IDENTITY, 0); }

    Director* director = nullptr;
};

// A director with a test view (64 × 64 unless a subclass asks for another size) on a GL context, in 2D
// projection: one point is one pixel and (0, 0) is the bottom-left corner. Frames are run through the
// director's main loop.
class SceneDrawTest : public SceneTest {
protected:
    static constexpr int kSize = 64;

    explicit SceneDrawTest(int width = kSize, int height = kSize) : context(width, height) {}

    void SetUp() override
    {
        ASSERT_TRUE(context.isValid()) << context.error();
        resetGLStateCacheForNewContext();
        SceneTest::SetUp();
        auto* view = new TestGLView(Size(static_cast<float>(context.width()), static_cast<float>(context.height())),
                                    &viewRecord);
        director->setOpenGLView(view);
        view->release();
        director->setProjection(Director::ProjectionKind::ORTHOGRAPHIC_2D);
    }

    void TearDown() override
    {
        SceneTest::TearDown();
        GL::enableVertexAttribs(0);
        GL::invalidateStateCache();
    }

    // Runs the scene (the first time) and draws one frame through the director's main loop. The frame
    // ends by draining the autorelease pool: objects not held by the scene or the test are gone after.
    void drawFrame(Scene* scene)
    {
        if (director->getRunningScene() != scene) {
            director->replaceScene(scene);
        }
        director->mainLoop();
    }

    // Draws a frame of the node's scene: the scene it is in, or a new one it is added to first.
    Scene* show(Node* node)
    {
        auto* scene = dynamic_cast<Scene*>(node->getParent());
        if (!scene) {
            scene = Scene::create();
            scene->addChild(node);
        }
        drawFrame(scene);
        return scene;
    }

    Pixel pixel(int x, int y) const { return context.pixelAt(x, y); }

    // A texture of width × height RGBA texels given row by row from the top of the picture, with
    // nearest filtering, cached under key (held by the texture cache).
    Texture2D* makeTexture(const std::string& key, int width, int height, const std::vector<uint8_t>& texels,
                           bool premultiplied = false)
    {
        auto* image = new Image();
        image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), width, height, 8, premultiplied);
        Texture2D* texture = director->getTextureCache()->addImage(image, key);
        image->release();
        if (texture) {
            texture->setAliasTexParameters();
        }
        return texture;
    }

    GlesContext context;
    TestGLViewRecord viewRecord;
};

} // namespace qf::test
