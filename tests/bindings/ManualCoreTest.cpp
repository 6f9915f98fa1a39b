// What the manual core module adds to the generated classes: no-op retain and release,
// Texture2D's setTexParameters, and the script objects of cached textures.

#include "bindings/BindingsFixture.h"

#include "jsb_qf_auto.hpp"

#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Node.h"
#include "scripting/script-engine/NativeConversions.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

namespace qf::test {
namespace {

using ManualCoreTest = BindingsTest;

// Reference counts are read natively before and after the script calls, so the test needs no fixed
// number for what a binding holds. The calls cover instances, bare prototypes with no instance of
// their own, and surplus arguments.
TEST_F(ManualCoreTest, RetainAndReleaseFromScriptLeaveTheReferenceCountAlone)
{
    eval("var node = new qf.Node(); var sprite = new qf.Sprite();");
    Node* node = nullptr;
    Node* sprite = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("node"), &node));
    ASSERT_TRUE(seval_to_native_ptr(eval("sprite"), &sprite));
    const unsigned nodeCount = node->getReferenceCount();
    const unsigned spriteCount = sprite->getReferenceCount();
    // A call that returns undefined shows up as null in a JSON array, so eight nulls mean that the
    // eight calls returned nothing and none threw.
    EXPECT_EQ(json("[node.retain(), node.retain(), sprite.release(), qf.Node.prototype.retain(),"
                   " qf.Sprite.prototype.release(1, 2), new qf.Touch().retain(), new qf.Speed().release(),"
                   " qf.EventListenerMouse.create().retain()]"),
              "[null,null,null,null,null,null,null,null]");
    EXPECT_EQ(node->getReferenceCount(), nodeCount);
    EXPECT_EQ(sprite->getReferenceCount(), spriteCount);
}

TEST_F(ManualCoreTest, SetTexParametersSetsTheTexturesFilteringAndWrapping)
{
    auto* texture = new Texture2D();
    // Two by two pixels at four bytes each for RGBA8888 make the 16 bytes.
    const uint8_t pixels[16] = {};
    ASSERT_TRUE(texture->initWithData(pixels, sizeof pixels, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
    se::Value value;
    ASSERT_TRUE(native_ptr_to_seval(texture, &value));
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("tex", value);
    // Gives up the reference that came with new. The texture is still used below, so from here it
    // lives through the script object held by the global "tex".
    texture->release();

    // OpenGL reads parameters from whichever texture is bound, so the lambda binds this one before
    // each query instead of relying on earlier calls.
    const auto parameter = [&](GLenum name) {
        GLint result = 0;
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glGetTexParameteriv(GL_TEXTURE_2D, name, &result);
        return result;
    };
    // The arguments run min filter, mag filter, wrap S, wrap T. Here both wraps are equal; the
    // next call passes 33648 and 10497, so swapped wrap arguments would show.
    eval("tex.setTexParameters(9729, 9729, 33071, 33071);");
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    eval("tex.setTexParameters(9728, 9728, 33648, 10497);");
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);

    // The string fails conversion, and the min filter must still be the GL_NEAREST of the previous
    // call: a rejected call changes nothing.
    const std::string text = printed("tex.setTexParameters('a', 9729, 33071, 33071);");
    EXPECT_TRUE(contains(text, "Converting arguments failed!")) << text;
    EXPECT_TRUE(contains(text, "Failed to invoke js_qf_Texture2D_setTexParameters")) << text;
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // An object with named fields counts as one argument and is not unpacked.
    const std::string object = printed("tex.setTexParameters({minFilter: 9729, magFilter: 9729, wrapS: 33071,"
                                       " wrapT: 33071});");
    EXPECT_TRUE(contains(object, "wrong number of arguments: 1, was expecting 4")) << object;
}

// The cache holds every texture the engine loads: none gets a script object from being cached, and
// one that script reaches lives as long as the cache's script object.
TEST_F(ManualCoreTest, CachedTexturesGetScriptObjectsOnlyWhenScriptReachesThem)
{
    TextureCache* cache = director->getTextureCache();
    // The cache as scripts would hold it.
    se::Object* cacheObject = se::Object::createPlainObject();
    // The holder has to keep the object alive from here on, because decRef gives up the reference
    // that createPlainObject returned and a collection follows.
    const se::Value holder(cacheObject, true);
    cacheObject->decRef();
    cacheObject->setPrivateData(cache);
    Texture2D* texture = cache->addImage(writePng("seen.png", 2, 2));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(native_conversion::findMappedObject(texture), nullptr) << "script never reached the texture";

    se::Value reached;
    ASSERT_TRUE(native_ptr_to_seval(texture, jsb_Texture2D_class, &reached));
    se::Object* textureObject = reached.toObject();
    // Drops the only script value the test has for the texture. If its object is still mapped
    // after the collection, something other than this test kept it. The saved pointer is only
    // compared.
    reached.setUndefined();
    collectGarbage();
    EXPECT_EQ(native_conversion::findMappedObject(texture), textureObject) << "tied to the cache's object";

    // The cache belongs to the director, not to this script object, so the texture is taken out
    // and the link cut before holder lets the object go.
    cache->removeTexture(texture);
    cacheObject->clearPrivateData();
}

} // namespace
} // namespace qf::test
