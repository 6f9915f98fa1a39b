#pragma once

// One atlas page and its regions. Geometry is in skeleton units (atlas pixels ÷ atlas scale).
// The atlas owns its texture data and returns them to their pools when cleared.
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/model/SharedData.h"

#include <map>
#include <string>

namespace dragonBones {

class TextureAtlasData;

class TextureData : public BaseObject {
public:
    bool rotated = false;
    std::string name;
    Rectangle region;
    Rectangle* frame = nullptr; // untrimmed frame when trimmed, else null; owned
    TextureAtlasData* parent = nullptr;

    ~TextureData() override;

protected:
    TextureData();
    void _onClear() override;
};

class TextureAtlasData : public SharedData {
public:
    bool autoSearch = false;
    int format = 0; // texture format code of the page, 0 when unspecified
    float scale = 1.f;
    std::string name;
    std::string imagePath;
    std::map<std::string, TextureData*> textures;

    ~TextureAtlasData() override;

    // Makes a texture data of the atlas's own kind (borrowed from its pool), not yet added.
    virtual TextureData* generateTexture() const = 0;
    // Stores a named texture data under its name and becomes its parent; ignores null, unnamed and
    // duplicate names (the caller keeps a refused one).
    virtual bool addTexture(TextureData* value);
    TextureData* getTexture(const std::string& textureName) const;

protected:
    TextureAtlasData();
    void _onClear() override;
};

} // namespace dragonBones
