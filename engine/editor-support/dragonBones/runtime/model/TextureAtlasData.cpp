/*
 * Keeps the regions of one atlas page in a map by name and hands them back to their pools when the
 * atlas is cleared. addTexture sets the back pointer to the atlas only for a texture it takes, so
 * a refused one stays unchanged for its caller.
 */
#include "dragonBones/runtime/model/TextureAtlasData.h"

namespace dragonBones {

TextureData::TextureData() = default;

TextureData::~TextureData()
{
    delete frame;
}

void TextureData::_onClear()
{
    rotated = false;
    name.clear();
    region = Rectangle();
    delete frame;
    // Set to null because the destructor deletes frame again.
    frame = nullptr;
    parent = nullptr;
}

TextureAtlasData::TextureAtlasData() = default;

TextureAtlasData::~TextureAtlasData()
{
    TextureAtlasData::_onClear();
}

void TextureAtlasData::_onClear()
{
    for (auto& entry : textures) {
        entry.second->returnToPool();
    }
    textures.clear();
    autoSearch = false;
    format = 0;
    scale = 1.f;
    name.clear();
    imagePath.clear();
    SharedData::_onClear();
}

bool TextureAtlasData::addTexture(TextureData* value)
{
    if (value == nullptr || value->name.empty() || textures.count(value->name) != 0) {
        return false;
    }
    textures[value->name] = value;
    value->parent = this;
    return true;
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const
{
    const auto found = textures.find(textureName);
    return found != textures.end() ? found->second : nullptr;
}

} // namespace dragonBones
