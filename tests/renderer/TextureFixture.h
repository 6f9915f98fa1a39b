#pragma once

#include "GLContextFixture.h"
#include "ImageFixtures.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Vector.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "support/PixelAssertions.h"
#include "support/TempDir.h"
#include "support/TestGLView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

// A view whose antialias switch the test chooses.
class AntiAliasGLView : public TestGLView {
public:
    AntiAliasGLView(const Size& designSize, TestGLViewRecord* record, bool antiAlias)
        : TestGLView(designSize, record)
    {
        _antiAliasEnabled = antiAlias;
    }
};

// A GL context and a fresh director whose view covers the 64 × 64 surface with a 2D projection, so
// drawing positions are surface pixels. Blending is off, so what is drawn is read back unchanged.
// The director (and with it the GPU information) is ended afterwards; textures made with
// makeTexture go before the context does.
class TextureTest : public GLContextFixture {
protected:
    void SetUp() override
    {
        GLContextFixture::SetUp();
        savedDefaultFormat = Texture2D::getDefaultAlphaPixelFormat();
        attachDirector(true);
    }

    void TearDown() override
    {
        textures.clear();
        Texture2D::setDefaultAlphaPixelFormat(savedDefaultFormat);
        GLContextFixture::TearDown();
        endDirector();
    }

    void attachDirector(bool antiAlias)
    {
        director = Director::getInstance();
        auto* view = new AntiAliasGLView(Size(64, 64), &viewRecord, antiAlias);
        director->setOpenGLView(view);
        view->release();
        director->setProjection(Director::ProjectionKind::ORTHOGRAPHIC_2D);
        GL::blendFunc(GL_ONE, GL_ZERO);
    }

    void endDirector()
    {
        if (director) {
            director->end();
            director->mainLoop();
            director = nullptr;
        }
    }

    // A texture the fixture keeps until the test ends.
    Texture2D* makeTexture()
    {
        auto* texture = new Texture2D();
        textures.pushBack(texture);
        texture->release();
        return texture;
    }

    static int maxTextureSize() { return Configuration::getInstance()->getMaxTextureSize(); }

    static GLint boundTextureParameter(Texture2D* texture, GLenum name)
    {
        GL::bindTexture2D(texture->getName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    // An image decoded from file bytes; released by the caller.
    static Image* decodedImage(const Bytes& file)
    {
        auto* image = new Image();
        EXPECT_TRUE(image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
        return image;
    }

    Director* director = nullptr;
    TestGLViewRecord viewRecord;
    Vector<Texture2D*> textures;
    Texture2D::PixelFormat savedDefaultFormat = Texture2D::PixelFormat::AUTO;
};

inline std::string asString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace qf::test
