#pragma once

#include "core/base/Ref.h"
#include "core/base/Value.h"

#include <string>

namespace qf {

class EventCustom;

// The engine version text, also readable by scripts and stored under "qf.x.version".
const char* qfVersion();

// The process-wide store of engine settings plus a snapshot of the GPU's limits and extensions.
// Main thread only; the support flags may be read from the texture loading thread, since they are
// written only by gatherGPUInfo before any texture loads.
class Configuration : public Ref {
public:
    // Created and initialised on first use; null when that fails.
    static Configuration* getInstance();
    // Releases the singleton; the next getInstance builds a fresh store.
    static void destroyInstance();

    ~Configuration() override;

    // Writes the built-in keys.
    bool init();
    // Reads the GPU's strings, limits and extensions. Needs a current GL context.
    void gatherGPUInfo();

    // False before gatherGPUInfo; otherwise whether name occurs anywhere in the extension string.
    bool checkForGLExtension(const std::string& name) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxModelviewStackDepth() const { return _maxModelviewStackDepth; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // ETC textures are never used: their flag is recorded but reported false.
    bool supportsETC() const { return false; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return _supportsShareableVAO; }
    bool supportsMapBuffer() const { return _supportsOESMapBuffer; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    int getMaxSupportDirLightInShader() const { return _maxDirLightInShader; }
    int getMaxSupportPointLightInShader() const { return _maxPointLightInShader; }
    int getMaxSupportSpotLightInShader() const { return _maxSpotLightInShader; }

    // The stored value, or defaultValue when the key is absent.
    Value getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    void setValue(const std::string& key, const Value& value);

    // Adds the "data" entries of a property-list file whose "metadata" has "format" 1, keeping
    // values already stored, then sends "config_file_loaded". A file that does not qualify
    // changes nothing and sends nothing.
    void loadConfigFile(const std::string& filename);

    // A readable dump of every stored setting.
    std::string getInfo() const;

private:
    Configuration();

    int _maxTextureSize = 0;
    int _maxModelviewStackDepth = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    const char* _glExtensions = nullptr;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    ValueMap _valueDict;
    EventCustom* _loadedEvent = nullptr;
};

} // namespace qf
