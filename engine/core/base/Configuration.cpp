/*
 * Keeps named settings in one map, with GPU limits, capability flags and light limits also held in
 * typed members. init stores fixed facts when the instance is made, gatherGPUInfo adds what the
 * driver reports, and loadConfigFile merges a file and then dispatches an event. File entries only
 * fill gaps in the map, while setValue and gatherGPUInfo overwrite what is there.
 */
#include "core/base/Configuration.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>
#include <new>

namespace qf {

namespace {

Configuration* sharedConfiguration = nullptr;

// Pending errors are flags that only a read clears; an implementation may hold a few at once.
constexpr int kMaxPendingGLErrors = 16;

// Run before the queries because queryInteger would take an older error for its own and report a
// valid limit as 0.
void clearPendingGLErrors()
{
    // The bound ends the loop even if glGetError returns an error every time.
    for (int i = 0; i < kMaxPendingGLErrors; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) {
            return;
        }
        log("Configuration: GL error 0x%04X was pending before reading the GPU information", error);
    }
}

// A limit the driver does not know (GL_MAX_SAMPLES_APPLE outside Apple's GL) reads as 0, and the
// error it raised is taken back so that it is not blamed on the next GL call.
GLint queryInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    if (glGetError() != GL_NO_ERROR) {
        return 0;
    }
    return value;
}

const char* glString(GLenum name)
{
    // The string belongs to GL and must not be freed; it is null when the query fails, for example
    // for an unknown name.
    return reinterpret_cast<const char*>(glGetString(name));
}

} // namespace

const char* qfVersion()
{
    return "1.7.0";
}

Configuration* Configuration::getInstance()
{
    if (!sharedConfiguration) {
        sharedConfiguration = new (std::nothrow) Configuration();
        // An instance whose init fails is released and the pointer reset, so the next call tries
        // again.
        if (sharedConfiguration && !sharedConfiguration->init()) {
            sharedConfiguration->release();
            sharedConfiguration = nullptr;
        }
    }
    return sharedConfiguration;
}

void Configuration::destroyInstance()
{
    if (sharedConfiguration) {
        sharedConfiguration->release();
        sharedConfiguration = nullptr;
    }
}

// Made once and dispatched again by every successful load; the destructor gives up this reference.
Configuration::Configuration() : _loadedEvent(new EventCustom("config_file_loaded")) {}

Configuration::~Configuration()
{
    _loadedEvent->release();
}

// Makes no GL call, so the instance can exist before there is a context.
bool Configuration::init()
{
    _valueDict["qf.x.version"] = Value(qfVersion());
    _valueDict["qf.x.compiled_with_profiler"] = Value(false);
    _valueDict["qf.x.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["qf.x.build_type"] = Value("RELEASE");
    return true;
}

// Needs a current GL context. Limits and flags go both to a member and to the map, so a later
// setValue on such a key changes the map alone and leaves the member as the driver reported it.
void Configuration::gatherGPUInfo()
{
    clearPendingGLErrors();

    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));

    // Keeps GL's own pointer, not a copy. checkForGLExtension answers false while it is null.
    _glExtensions = glString(GL_EXTENSIONS);

    _maxTextureSize = queryInteger(GL_MAX_TEXTURE_SIZE);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    _maxTextureUnits = queryInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    _maxSamplesAllowed = queryInteger(GL_MAX_SAMPLES_APPLE);
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    // A null extension name marks a capability every supported GPU has.
    struct ExtensionTest {
        const char* key;
        const char* extension;
        // A pointer to member lets one loop set a different flag for each row.
        bool Configuration::*flag;
    };
    // Names are matched as substrings. "vertex_array_object" thus has no vendor prefix and is
    // found in GL_OES_vertex_array_object, and the name ending in BGRA888 is also found in one
    // ending in BGRA8888.
    static const ExtensionTest extensionTests[] = {
        {"gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture", &Configuration::_supportsETC1},
        {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", &Configuration::_supportsPVRTC},
        {"gl.supports_NPOT", nullptr, &Configuration::_supportsNPOT},
        {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", &Configuration::_supportsBGRA8888},
        {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer",
         &Configuration::_supportsDiscardFramebuffer},
        {"gl.supports_vertex_array_object", "vertex_array_object", &Configuration::_supportsShareableVAO},
        {"gl.supports_OES_map_buffer", "GL_OES_mapbuffer", &Configuration::_supportsOESMapBuffer},
        {"gl.supports_OES_depth24", "GL_OES_depth24", &Configuration::_supportsOESDepth24},
        {"gl.supports_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil",
         &Configuration::_supportsOESPackedDepthStencil},
    };
    for (const ExtensionTest& test : extensionTests) {
        // The null test must come first, since a std::string cannot be built from a null pointer.
        const bool supported = !test.extension || checkForGLExtension(test.extension);
        this->*test.flag = supported;
        _valueDict[test.key] = Value(supported);
    }
}

bool Configuration::checkForGLExtension(const std::string& name) const
{
    // Finds the name anywhere in the list, so a name that begins a longer one counts as present
    // too.
    return _glExtensions && std::strstr(_glExtensions, name.c_str()) != nullptr;
}

Value Configuration::getValue(const std::string& key, const Value& defaultValue) const
{
    const auto found = _valueDict.find(key);
    // A missing key gives defaultValue and is not added to the map.
    return found != _valueDict.end() ? found->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value)
{
    _valueDict[key] = value;
}

void Configuration::loadConfigFile(const std::string& filename)
{
    FileUtils* files = FileUtils::getInstance();
    // Without a FileUtils the map is empty, and the load ends at the metadata check.
    const ValueMap dict = files ? files->getValueMapFromFile(filename) : ValueMap();

    // The file needs a "metadata" map whose "format" is 1 and a "data" map. If either is missing
    // or of another type, the load returns before anything is stored and no event is sent.
    const auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    const auto format = metadataMap.find("format");
    if (format == metadataMap.end() || format->second.asInt() != 1) {
        return;
    }
    const auto data = dict.find("data");
    if (data == dict.end() || data->second.getType() != Value::Type::MAP) {
        return;
    }

    // Settings already in the store win over the file's.
    for (const auto& entry : data->second.asValueMap()) {
        _valueDict.emplace(entry.first, entry.second);
    }

    // Ties a key of the map to the member that mirrors it.
    struct LightLimit {
        const char* key;
        int Configuration::*field;
    };
    static const LightLimit lightLimits[] = {
        {"qf.x.3d.max_dir_light_in_shader", &Configuration::_maxDirLightInShader},
        {"qf.x.3d.max_point_light_in_shader", &Configuration::_maxPointLightInShader},
        {"qf.x.3d.max_spot_light_in_shader", &Configuration::_maxSpotLightInShader},
    };
    for (const LightLimit& limit : lightLimits) {
        // Looks in the merged map and not in the file, so an earlier setValue reaches the member
        // too: with 2 stored and 4 in the file, the merge keeps 2 and the member becomes 2. A key
        // found in neither place gets the member's present value, so that getValue can find it.
        const auto stored = _valueDict.find(limit.key);
        if (stored != _valueDict.end()) {
            this->*limit.field = stored->second.asInt();
        } else {
            _valueDict[limit.key] = Value(this->*limit.field);
        }
    }

    // Sent last, so that listeners find both the map and the light limits up to date.
    Director::getInstance()->getEventDispatcher()->dispatchEvent(_loadedEvent);
}

std::string Configuration::getInfo() const
{
    // Wraps the whole map in a temporary Value to use its text form.
    return Value(_valueDict).getDescription();
}

} // namespace qf
