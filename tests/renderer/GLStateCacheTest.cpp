/*
 * Checks that the GL:: wrappers skip a driver call when the requested state matches what they
 * remember. The usual pattern is to set state through a wrapper, change it with a raw gl* call
 * that the cache cannot see, repeat the wrapper call and read the state back from the driver. If
 * the raw value is still there, the repeat was skipped; after GL::invalidateStateCache() the same
 * call must take effect again. Deletion gets its own tests, because GL may reuse a freed name and
 * a stale entry would then match a different object.
 */
#include "GLContextFixture.h"

#include "core/base/Configuration.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"

#include <GLES2/gl2ext.h>


namespace qf::test {
namespace {

class GLStateCacheTest : public GLContextFixture {
protected:
    // glUseProgram accepts only linked programs.
    static GLuint linkedProgram()
    {
        return GLContextFixture::linkedProgram("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                                               "void main() { gl_FragColor = vec4(1.0); }");
    }

    // The program is registered for deletion in TearDown(). A test that deletes its program itself
    // must call linkedProgram() directly, or the same name would be deleted twice.
    GLuint makeProgram()
    {
        const GLuint program = linkedProgram();
        _programs.push_back(program);
        return program;
    }

    GLuint makeTexture2D()
    {
        const GLuint texture = makeTexture({0, 0, 0, 255});
        _textures.push_back(texture);
        return texture;
    }

    void TearDown() override
    {
        // GL only flags a program for deletion while it is in use, so it is unbound before the
        // loop. The deletes need a current context, hence the base teardown comes last.
        glUseProgram(0);
        for (GLuint program : _programs) {
            glDeleteProgram(program);
        }
        glDeleteTextures(static_cast<GLsizei>(_textures.size()), _textures.data());
        GLContextFixture::TearDown();
    }

    std::vector<GLuint> _programs;
    std::vector<GLuint> _textures;
};

TEST_F(GLStateCacheTest, UseProgramSkipsTheCurrentProgramUntilInvalidated)
{
    const GLuint program = makeProgram();
    GL::useProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));

    glUseProgram(0); // behind the cache's back
    GL::useProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0) << "a repeated program must not reach GL";

    GL::invalidateStateCache();
    GL::useProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
}

TEST_F(GLStateCacheTest, DeletingAnotherProgramKeepsTheCurrentOneCached)
{
    const GLuint current = makeProgram();
    // An empty program is enough here, since it is deleted without ever being used. As it is not
    // current, GL frees it at once and glIsProgram() reports GL_FALSE.
    const GLuint other = glCreateProgram();
    GL::useProgram(current);
    GL::deleteProgram(other);
    EXPECT_EQ(glIsProgram(other), GL_FALSE);

    glUseProgram(0);
    GL::useProgram(current);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0) << "the cache still holds the current program";
}

TEST_F(GLStateCacheTest, DeletingTheCurrentProgramForgetsIt)
{
    const GLuint doomed = linkedProgram();
    GL::useProgram(doomed);
    // The program is still current, so GL merely marks it; the raw glUseProgram(0) that follows
    // completes the deletion and frees the name. The cache has to drop the entry during this call,
    // as it cannot see the raw one.
    GL::deleteProgram(doomed);
    glUseProgram(0); // now the program is really gone

    // Whatever name the next program gets (drivers reuse names), using it must reach GL.
    const GLuint next = makeProgram();
    GL::useProgram(next);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(next));
}

TEST_F(GLStateCacheTest, BlendFuncDisablesForOneZeroAndSkipsRepeats)
{
    // Factors of one and zero write the source colour unchanged, which equals no blending, so the
    // wrapper turns GL_BLEND off for this pair.
    GL::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(enabled(GL_BLEND));

    // If the repeated pair reached GL it would switch blending off again, so a flag that stays on
    // proves the skip.
    glEnable(GL_BLEND);
    GL::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(enabled(GL_BLEND)) << "a repeated pair must not reach GL";

    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(enabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);

    // Plants a source factor that differs from the cached pair, so reading GL_ONE back shows that
    // the repeat was skipped.
    glBlendFunc(GL_ONE, GL_ONE);
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);

    GL::invalidateStateCache();
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << "after invalidation the pair reaches GL again";
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GLStateCacheTest, RebindingTheCachedTextureOfAUnitMakesNoGLCall)
{
    const GLuint first = makeTexture2D();
    const GLuint second = makeTexture2D();

    GL::bindTexture2DN(0, first);
    GL::bindTexture2DN(1, second);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

    // Unit 0 already holds this texture in the cache, so the call ends before it selects a unit.
    // Unit 1 stays active, which is why GL_TEXTURE_BINDING_2D still reads the second texture.
    GL::bindTexture2DN(0, first);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1) << "no active-unit change for a cached binding";
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(second));
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(first));
}

TEST_F(GLStateCacheTest, BindTexture2DUsesUnitZero)
{
    const GLuint texture = makeTexture2D();
    // Leaves unit 2 active, so the checks below fail unless bindTexture2D() switches to unit 0
    // itself.
    GL::bindTexture2DN(2, makeTexture2D());
    GL::bindTexture2D(texture);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(texture));
}

TEST_F(GLStateCacheTest, TextureBindingsReachGLAgainAfterInvalidation)
{
    const GLuint texture = makeTexture2D();
    GL::bindTexture2DN(0, texture);
    glBindTexture(GL_TEXTURE_2D, 0); // unit 0 is active
    GL::bindTexture2DN(0, texture);
    EXPECT_EQ(textureOnUnit(0), 0);

    GL::invalidateStateCache();
    GL::bindTexture2DN(0, texture);
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(texture));
}

TEST_F(GLStateCacheTest, DeletingATextureClearsEveryUnitThatHeldIt)
{
    // Made without makeTexture2D(), because the test deletes this texture itself and TearDown()
    // must not delete the name again.
    const GLuint texture = makeTexture({1, 2, 3, 4});
    GL::bindTexture2DN(0, texture);
    GL::bindTexture2DN(3, texture);
    GL::deleteTexture(texture);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);

    // Drivers hand out freed names again; a stale cache entry would swallow these binds.
    const GLuint next = makeTexture2D();
    GL::bindTexture2DN(0, next);
    GL::bindTexture2DN(3, next);
    EXPECT_EQ(textureOnUnit(0), static_cast<GLint>(next));
    EXPECT_EQ(textureOnUnit(3), static_cast<GLint>(next));
}

TEST_F(GLStateCacheTest, CubeMapBindingsShareTheUnitCache)
{
    GLuint cube = 0;
    glGenTextures(1, &cube);
    // glGenTextures() only reserves a name; this first bind makes it a cube map. It also leaves
    // unit 5 active, so the raw unbind below acts on that unit.
    GL::bindTextureN(5, cube, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(cube));

    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    GL::bindTextureN(5, cube, GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_CUBE_MAP), 0) << "same name on the same unit is cached";
    GL::deleteTexture(cube);
}

TEST_F(GLStateCacheTest, EnableVertexAttribsTouchesOnlyChangedArrays)
{
    // Bit i of the mask stands for array i, so 3 (binary 011) enables arrays 0 and 1.
    GL::enableVertexAttribs(3);
    EXPECT_TRUE(attribArrayEnabled(0));
    EXPECT_TRUE(attribArrayEnabled(1));
    EXPECT_FALSE(attribArrayEnabled(2));

    glDisableVertexAttribArray(0); // behind the cache's back
    // Going from the cached 3 to 7 changes only bit 2, so array 2 alone is touched and array 0
    // keeps its raw disabled state.
    GL::enableVertexAttribs(7);
    EXPECT_FALSE(attribArrayEnabled(0)) << "array 0 was cached as enabled, so only array 2 is enabled";
    EXPECT_TRUE(attribArrayEnabled(1));
    EXPECT_TRUE(attribArrayEnabled(2));

    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    EXPECT_FALSE(attribArrayEnabled(1));
    EXPECT_TRUE(attribArrayEnabled(2));

    GL::invalidateStateCache(); // forgets the flags: arrays now count as disabled
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    EXPECT_TRUE(attribArrayEnabled(0));
    EXPECT_TRUE(attribArrayEnabled(1));
    EXPECT_TRUE(attribArrayEnabled(2));
}

TEST_F(GLStateCacheTest, BindVAOFollowsTheConfiguration)
{
    Configuration::destroyInstance(); // a store that has not read the GPU yet
    GLuint vao = 0;
    GL::genVertexArrays(1, &vao);
    GL::bindVAO(vao);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING_OES), 0) << "without the extension bindVAO does nothing";

    Configuration::getInstance()->gatherGPUInfo();
    if (!Configuration::getInstance()->supportsShareableVAO()) {
        // The configuration is a singleton, so it is dropped on this path too; otherwise the
        // gathered GPU data would carry over into later tests.
        Configuration::destroyInstance();
        GTEST_SKIP() << "the driver has no vertex-array objects";
    }
    ASSERT_NE(vao, 0u);
    GL::bindVAO(vao);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING_OES), static_cast<GLint>(vao));

    // GL::bindVertexArray() binds without updating the cache, so it serves as the raw call here:
    // bindVAO() still remembers vao and skips the bind.
    GL::bindVertexArray(0);
    GL::bindVAO(vao);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING_OES), 0) << "a repeated object must not reach GL";

    // Array flags belong to the bound vertex-array object. With vao cached as bound,
    // enableVertexAttribs() has to go back to object 0 first, or it would change the arrays of
    // vao.
    GL::bindVertexArray(vao);
    GL::enableVertexAttribs(1);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING_OES), 0) << "attribute arrays are set on the default object";

    GL::deleteVertexArrays(1, &vao);
    Configuration::destroyInstance();
}

} // namespace
} // namespace qf::test
