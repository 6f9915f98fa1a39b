// sp._initSkeletonRenderer: how the editor's runtime initialises a skeleton node from a JSON
// skeleton path, the atlas text and the atlas page textures it has already loaded.

#include "core/base/Map.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "renderer/Texture2D.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"
#include "spine/spine.h"

#include <string>
#include <vector>

namespace {

// Every report and call site below pairs these two names with a line value, so a report names the
// same function and source whichever step failed.
constexpr const char* kSourceFile = "engine/scripting/js-bindings/manual/jsb_editor_manual";
constexpr const char* kName = "js_editor_sp_initSkeletonRenderer";

// Page textures by page name for one call; holds a reference to each texture.
using TextureMap = qf::Map<std::string, qf::Texture2D*>;

// The texture loader receives only a path, so the map reaches it through this pointer. It points
// at a local of the running call and is therefore set back to null as soon as the atlas has been
// created.
const TextureMap* js_editor_sp_initSkeletonRenderer_textures = nullptr;

// Answers null when no map is set or the path is null; otherwise the path is used as the page name
// in the current call's map.
void* js_editor_sp_textureLoader(const char* path)
{
    return js_editor_sp_initSkeletonRenderer_textures && path ? js_editor_sp_initSkeletonRenderer_textures->at(path)
                                                              : nullptr;
}

bool fail(int line, const char* message)
{
    return jsb::reportConversionFailure(jsb::Site{kName, kSourceFile, line}, message);
}

// True does not mean there is a node: null and undefined are accepted and leave it null, which the
// caller must check. Any other value has to convert to a non-null native node.
bool readNode(const se::Value& value, spine::SkeletonRenderer** node)
{
    *node = nullptr;
    if (value.isNullOrUndefined()) {
        return true;
    }
    return value.isObject() && seval_to_native_ptr(value, node) && *node;
}

// All or nothing: the map is filled only if each key holds an object that converts to a texture.
bool readTextures(const se::Value& value, TextureMap* textures)
{
    std::vector<std::string> keys;
    if (!conversion::mapKeysOf(value, &keys)) {
        return false;
    }
    se::Object* object = value.toObject();
    for (const std::string& key : keys) {
        se::Value texture;
        qf::Texture2D* native = nullptr;
        if (!object->getProperty(key.c_str(), &texture) || !texture.isObject()
            || !seval_to_native_ptr(texture, &native) || !native) {
            // Drops what earlier keys added: if the third of three pages is no texture, the first
            // two go as well.
            textures->clear();
            return false;
        }
        textures->insert(key, native);
    }
    return true;
}

bool js_editor_sp_initSkeletonRenderer(se::State& s)
{
    const se::ValueArray& args = s.args();
    if (args.size() != 5) {
        return jsb::reportWrongCount(jsb::Site{kName, kSourceFile, 24}, args.size(), 5);
    }
    spine::SkeletonRenderer* node = nullptr;
    if (!readNode(args[0], &node)) {
        // Arguments are converted in order and the first bad one ends the call, before the node or
        // the atlas loader has been touched.
        return fail(31, "js_editor_sp_initSkeletonRenderer: Converting 'sgNode' failed!");
    }
    std::string jsonPath;
    if (!seval_to_std_string(args[1], &jsonPath)) {
        return fail(35, "js_editor_sp_initSkeletonRenderer: Invalid json path!");
    }
    std::string atlasText;
    if (!seval_to_std_string(args[2], &atlasText)) {
        return fail(39, "js_editor_sp_initSkeletonRenderer: Invalid atlas content!");
    }
    TextureMap textures;
    if (!readTextures(args[3], &textures)) {
        return fail(43, "js_editor_sp_initSkeletonRenderer: Invalid textures!");
    }
    float scale = 1;
    if (!seval_to_float(args[4], &scale)) {
        return fail(47, "js_editor_sp_initSkeletonRenderer: Invalid scale!");
    }
    // No node to initialise: no atlas is built either.
    if (!node) {
        return true;
    }
    // Map and loader must both be in place before the atlas is created, since page textures are
    // asked for during that call. Both are cleared straight after, so a later atlas does not reach
    // this call's map.
    js_editor_sp_initSkeletonRenderer_textures = &textures;
    spAtlasPage_setCustomTextureLoader(js_editor_sp_textureLoader);
    spAtlas* atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr);
    js_editor_sp_initSkeletonRenderer_textures = nullptr;
    spAtlasPage_setCustomTextureLoader(nullptr);
    node->initWithJsonFile(jsonPath, atlas, scale);
    return true;
}

SE_DECLARE_FUNCTION(js_editor_sp_initSkeletonRenderer)
{
    (void)function;
    (void)exception;
    static constexpr se::internal::CallSite site{kName, kSourceFile, 65};
    return se::internal::invokeFunction(cx, thisObject, argc, argv, js_editor_sp_initSkeletonRenderer, site);
}

} // namespace

// Without an "sp" object on the global there is nothing to extend, and registration still
// succeeds.
bool register_all_editor_manual(se::Object* global)
{
    se::Value sp;
    if (global->getProperty("sp", &sp) && sp.isObject()) {
        sp.toObject()->defineFunction("_initSkeletonRenderer", SE_CALLBACK(js_editor_sp_initSkeletonRenderer));
    }
    // An exception left by the property lookup must not be seen by whatever registers next.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
