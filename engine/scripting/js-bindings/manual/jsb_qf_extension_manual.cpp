#include "scripting/js-bindings/manual/jsb_qf_extension_manual.h"

#include "jsb_qf_extension_auto.hpp"
#include "network/RemoteImage.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAsyncInit.h"
#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingModule.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <functional>
#include <string>

using qf::Texture2D;

namespace {

using jsb::Site;

#define QF_SITE(name) Site{#name, __FILE__, __LINE__}

// The script callback of one call: the function, rooted until the last copy of the holder goes
// (after the callback has run), called with no `this`. Anything but a function is never called.
class ImageCallback {
public:
    explicit ImageCallback(const se::Value& callback)
        : _function(nullptr, jsb::functionOf(callback), jsb::ScriptHold::Tie::Root)
    {
    }

    void operator()(bool succeeded) const
    {
        se::ValueArray args{se::Value(succeeded)};
        call(args);
    }

    // With the texture's script object after true, or false alone when there is no texture.
    void operator()(bool succeeded, Texture2D* texture) const
    {
        se::ValueArray args{se::Value(succeeded && texture)};
        if (succeeded && texture) {
            se::Value scriptTexture;
            if (!native_ptr_to_seval(texture, &scriptTexture)) {
                jsb::reportConversionFailure(Site{"operator()", __FILE__, __LINE__}, "Converting 'tex' argument failed!");
                return;
            }
            args.push_back(scriptTexture);
        }
        call(args);
    }

private:
    void call(const se::ValueArray& args) const
    {
        if (_function.held()) {
            jsb::callScriptFunction(_function, args, nullptr);
        }
    }

    jsb::ScriptHold _function;
};

// The count first, then each conversion in order; false after the message that says what failed.
bool checkCount(se::State& s, const Site& site, size_t expected)
{
    return s.args().size() == expected || jsb::reportWrongCount(site, s.args().size(), expected);
}

bool convertTexture(const se::Value& value, const Site& site, Texture2D** texture)
{
    return seval_to_native_ptr(value, texture) || jsb::reportConversionFailure(site, "Converting 'texture' failed!");
}

bool convertUrl(const se::Value& value, const Site& site, std::string* url)
{
    return seval_to_std_string(value, url) || jsb::reportConversionFailure(site, "Converting 'url' failed!");
}

// (url, callback): the callback gets true and the texture cached under the URL, or false.
bool js_qf_extension_loadRemoteImage(se::State& s)
{
    const Site site = QF_SITE(js_qf_extension_loadRemoteImage);
    std::string url;
    if (!checkCount(s, site, 2) || !convertUrl(s.args()[0], site, &url)) {
        return false;
    }
    const ImageCallback callback(s.args()[1]);
    qf::network::RemoteImage::loadRemoteImage(
        url, [callback](bool loaded, Texture2D* texture) { callback(loaded, texture); });
    return true;
}
SE_BIND_FUNCTION(js_qf_extension_loadRemoteImage)

// Re-initialises a texture from an image named by a string and answers a callback with the result.
using TextureInit = void (*)(Texture2D* texture, const std::string& source, const std::function<void(bool)>& callback);

// (texture, url or path, callback), with the one function that does the work.
bool initTexture(se::State& s, const Site& site, TextureInit init)
{
    Texture2D* texture = nullptr;
    std::string source;
    if (!checkCount(s, site, 3) || !convertTexture(s.args()[0], site, &texture)
        || !convertUrl(s.args()[1], site, &source)) {
        return false;
    }
    const ImageCallback callback(s.args()[2]);
    init(texture, source, [callback](bool initialised) { callback(initialised); });
    return true;
}

// The callback gets whether the texture now holds the downloaded image.
bool js_qf_extension_initRemoteImage(se::State& s)
{
    return initTexture(s, QF_SITE(js_qf_extension_initRemoteImage), qf::network::RemoteImage::initRemoteImage);
}
SE_BIND_FUNCTION(js_qf_extension_initRemoteImage)

// Read and decoded on a worker thread; the callback, on a later frame, gets whether the texture now
// holds the file's image.
bool js_qf_extension_initTextureAsync(se::State& s)
{
    return initTexture(s, QF_SITE(js_qf_extension_initTextureAsync), qf::TextureAsyncInit::initTextureAsync);
}
SE_BIND_FUNCTION(js_qf_extension_initTextureAsync)

// The asset-update objects keep their native reference count to themselves.
bool js_qf_extension_noRetainRelease(se::State&)
{
    return true;
}
SE_BIND_FUNCTION(js_qf_extension_noRetainRelease)

#undef QF_SITE

bool registerImageFunctions(se::Object* jsb)
{
    for (se::Object* proto : {jsb_qf_extension_AssetsManagerEx_proto, jsb_qf_extension_Manifest_proto}) {
        if (proto) {
            proto->defineFunction("retain", SE_CALLBACK(js_qf_extension_noRetainRelease));
            proto->defineFunction("release", SE_CALLBACK(js_qf_extension_noRetainRelease));
        }
    }
    jsb->defineFunction("loadRemoteImg", SE_CALLBACK(js_qf_extension_loadRemoteImage));
    jsb->defineFunction("initRemoteImg", SE_CALLBACK(js_qf_extension_initRemoteImage));
    jsb->defineFunction("initTextureAsync", SE_CALLBACK(js_qf_extension_initTextureAsync));
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

const jsb::ClassRegistration kExtensionManualRegistrations[] = {
    registerImageFunctions,
};

} // namespace

bool register_all_qf_extension_manual(se::Object* global)
{
    return jsb::registerModule(global, "jsb", kExtensionManualRegistrations);
}
