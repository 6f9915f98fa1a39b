#pragma once

#include "core/base/AutoreleasePool.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramStateCache.h"
#include "renderer/GLStateCache.h"
#include "support/GLStateCacheReset.h"
#include "support/GlesContext.h"
#include "support/PixelAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <utility>
#include <vector>

namespace qf::test {

// A fresh GL ES 2 context per test, with the process-wide GL state cache brought in line with it
// and the program caches torn down (while the context is still current) afterwards.
class GLContextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_context.isValid()) << _context.error();
        resetGLStateCacheForNewContext();
    }

    void TearDown() override
    {
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        GL::enableVertexAttribs(0);
        GL::invalidateStateCache();
    }

    static GLint integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    static bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

    static bool attribArrayEnabled(GLuint index)
    {
        GLint value = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    }

    // The texture bound to GL_TEXTURE_2D on unit; the active unit is left as it was.
    static GLint textureOnUnit(GLuint unit)
    {
        const GLint active = integer(GL_ACTIVE_TEXTURE);
        glActiveTexture(GL_TEXTURE0 + unit);
        const GLint texture = integer(GL_TEXTURE_BINDING_2D);
        glActiveTexture(static_cast<GLenum>(active));
        return texture;
    }

    // A program linked from the two sources, with "a_position" at location 0.
    static GLuint linkedProgram(const char* vertex, const char* fragment)
    {
        const GLuint program = glCreateProgram();
        const std::pair<GLenum, const char*> shaders[] = {{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}};
        for (const auto& [type, source] : shaders) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "a_position");
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        return program;
    }

    // A 1×1 RGBA texture of one texel.
    static GLuint makeTexture(std::array<uint8_t, 4> texel)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        GLint previous = integer(GL_TEXTURE_BINDING_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return texture;
    }

    static std::vector<GLfloat> uniformFloats(GLuint program, GLint location, size_t count)
    {
        std::vector<GLfloat> values(16, -1.0f);
        glGetUniformfv(program, location, values.data());
        values.resize(count);
        return values;
    }

    static GLint uniformInt(GLuint program, GLint location)
    {
        GLint value = -1;
        glGetUniformiv(program, location, &value);
        return value;
    }

    // The engine's position-colour-texture vertex layout.
    struct Vertex {
        GLfloat x, y, z;
        GLubyte color[4];
        GLfloat u, v;
    };
    using Quad = std::array<Vertex, 4>;

    // Covers the whole surface in clip space, one colour, texture coordinates 0 to 1; drawn as a strip.
    static Quad fullScreenQuad(std::array<uint8_t, 4> color)
    {
        Quad quad = {{
            {-1.0f, -1.0f, 0.0f, {}, 0.0f, 0.0f},
            {1.0f, -1.0f, 0.0f, {}, 1.0f, 0.0f},
            {-1.0f, 1.0f, 0.0f, {}, 0.0f, 1.0f},
            {1.0f, 1.0f, 0.0f, {}, 1.0f, 1.0f},
        }};
        for (Vertex& vertex : quad) {
            std::copy(color.begin(), color.end(), vertex.color);
        }
        return quad;
    }

    // Points the given attribute locations (negative ones are skipped) at the quad in client memory,
    // enables exactly those arrays through the state cache and draws.
    static void drawQuad(const Quad& quad, GLint position, GLint color, GLint texCoord)
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        uint32_t flags = 0;
        const auto point = [&flags](GLint location, GLint size, GLenum type, GLboolean normalized, const void* data) {
            if (location >= 0) {
                glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalized, sizeof(Vertex), data);
                flags |= 1u << location;
            }
        };
        point(position, 3, GL_FLOAT, GL_FALSE, &quad[0].x);
        point(color, 4, GL_UNSIGNED_BYTE, GL_TRUE, quad[0].color);
        point(texCoord, 2, GL_FLOAT, GL_FALSE, &quad[0].u);
        GL::enableVertexAttribs(flags);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    static void clearSurface()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::array<uint8_t, 4> centrePixel() const { return _context.pixelAt(_context.width() / 2, _context.height() / 2); }

    GlesContext _context;
};

} // namespace qf::test
