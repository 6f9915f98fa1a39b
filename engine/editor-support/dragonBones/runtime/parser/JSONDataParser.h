#pragma once

// Reads DragonBones skeleton JSON (data version 4.5 and 4.0) and texture-atlas JSON.
// Bad input (malformed JSON, wrongly typed or missing keys, unknown names, bone cycles, other
// versions) is logged and gives no data. The caller owns the data it gets.
#include <cstddef>
#include <string>

namespace dragonBones {

class DragonBonesData;
class TextureAtlasData;

class JSONDataParser {
public:
    // Zero-terminated text; scale multiplies positions, lengths and vertices.
    DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.f);
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale);
    // Fills an empty atlas; scale > 0 overrides the atlas's own "scale".
    bool parseTextureAtlasData(const char* rawData, TextureAtlasData& textureAtlasData, float scale = 0.f);
    bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& textureAtlasData,
                               float scale);
    // Why the last parse failed ("" after a success).
    const std::string& getLastError() const { return _lastError; }

private:
    std::string _lastError;
};

} // namespace dragonBones
