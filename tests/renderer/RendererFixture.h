#pragma once

#include "GLContextFixture.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/VertexTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qf::test {

// How the renderer and atlases upload vertices: through a mapped buffer behind a vertex-array object
// (the driver's extensions in use), or with plain buffer data (extensions not gathered).
enum class UploadPath { MAPPED_VAO, PLAIN };

inline std::string uploadPathName(const ::testing::TestParamInfo<UploadPath>& info)
{
    return info.param == UploadPath::MAPPED_VAO ? "MappedVAO" : "Plain";
}

// A fresh director whose renderer has its GL buffers made in this test's context. The projection is
// the identity, so vertex positions are clip-space coordinates: (-1, -1) is the bottom-left corner of
// the 64 × 64 surface. The director is ended afterwards.
class RendererFixture : public GLContextFixture {
protected:
    virtual UploadPath uploadPath() const { return UploadPath::MAPPED_VAO; }

    void SetUp() override
    {
        GLContextFixture::SetUp();
        if (uploadPath() == UploadPath::MAPPED_VAO) {
            Configuration::getInstance()->gatherGPUInfo();
            ASSERT_TRUE(Configuration::getInstance()->supportsShareableVAO());
            ASSERT_TRUE(Configuration::getInstance()->supportsMapBuffer());
        }
        director = Director::getInstance();
        renderer = director->getRenderer();
        renderer->initGLView();
        white = makeTexture({255, 255, 255, 255});
    }

    void TearDown() override
    {
        glDeleteTextures(1, &white);
        GLContextFixture::TearDown();
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }

    static GLProgramState* textureColorState()
    {
        return GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    }

    static GLProgram* positionColorProgram()
    {
        return GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP);
    }

    // A fresh state of a program with the user uniform "u_tint" (set to white): the state holds a
    // uniform value, so its commands cannot be batched. Autoreleased.
    static GLProgramState* tintedState()
    {
        static const char* vertex = "attribute vec4 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                                    "void main() { gl_Position = QF_PMatrix * a_position; v_color = a_color; }\n";
        static const char* fragment = "uniform vec3 u_tint; varying vec4 v_color;\n"
                                      "void main() { gl_FragColor = vec4(v_color.rgb * u_tint, v_color.a); }\n";
        GLProgramState* state = GLProgramState::create(GLProgram::createWithByteArrays(vertex, fragment));
        if (state) {
            state->setUniformVec3("u_tint", Vec3(1.0f, 1.0f, 1.0f));
        }
        return state;
    }

    // An axis-aligned quad in clip space, one colour, texture coordinates 0 to 1.
    static V3F_C4B_T2F_Quad quad(float left, float bottom, float right, float top, Color4B color)
    {
        V3F_C4B_T2F_Quad result;
        result.tl = {Vec3(left, top, 0.0f), color, Tex2F(0.0f, 0.0f)};
        result.bl = {Vec3(left, bottom, 0.0f), color, Tex2F(0.0f, 1.0f)};
        result.tr = {Vec3(right, top, 0.0f), color, Tex2F(1.0f, 0.0f)};
        result.br = {Vec3(right, bottom, 0.0f), color, Tex2F(1.0f, 1.0f)};
        return result;
    }

    // A quad covering no pixel.
    static V3F_C4B_T2F_Quad emptyQuad() { return V3F_C4B_T2F_Quad(); }

    std::array<uint8_t, 4> pixel(int x, int y) const { return _context.pixelAt(x, y); }

    static std::array<uint8_t, 4> rgba(Color4B color) { return {color.r, color.g, color.b, color.a}; }

    void clearTo(Color4B color)
    {
        glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    Director* director = nullptr;
    Renderer* renderer = nullptr;
    GLuint white = 0;
};

// The same tests on both upload paths.
class RendererPathFixture : public RendererFixture, public ::testing::WithParamInterface<UploadPath> {
protected:
    UploadPath uploadPath() const override { return GetParam(); }
};

} // namespace qf::test
