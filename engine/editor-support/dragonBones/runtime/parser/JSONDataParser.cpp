/*
 * Turns skeleton or atlas text into runtime data and reports failure through a log line,
 * _lastError and an empty result. Both paths parse the text into a rapidjson document first; the
 * skeleton path then checks the version and lets SkeletonReader fill a borrowed DragonBonesData,
 * while the atlas path fills the caller's atlas itself. Helpers and the reader throw ParseError on
 * bad content, and the two entry points taking a length catch it. _lastError is cleared at the
 * start of each parse, so until the reading begins an empty string means no error yet.
 */
#include "dragonBones/runtime/parser/JSONDataParser.h"

#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"
#include "dragonBones/runtime/parser/SkeletonReader.h"

#include <rapidjson/error/en.h>

#include <cstring>

namespace dragonBones {

using namespace json;

namespace {

// Versions read by these rules; 5.x and the legacy 2.3 / 3.0 layouts are refused.
const char* const kSupportedVersions[] = {"4.5", "4.0"};

bool isSupported(const std::string& version)
{
    // Whole strings are compared: "4.5" passes, "4.5.1" does not.
    for (const char* supported : kSupportedVersions) {
        if (version == supported) {
            return true;
        }
    }
    return false;
}

// Iterative parsing: nesting depth cannot exhaust the stack.
bool parseDocument(rapidjson::Document& document, const char* text, std::size_t length, std::string& error)
{
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    if (document.HasParseError()) {
        error = std::string("malformed JSON at offset ") + std::to_string(document.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    if (!document.IsObject()) {
        error = "the root is not an object";
        return false;
    }
    return true;
}

} // namespace

DragonBonesData* JSONDataParser::parseDragonBonesData(const char* rawData, float scale)
{
    return parseDragonBonesData(rawData, rawData != nullptr ? std::strlen(rawData) : 0, scale);
}

DragonBonesData* JSONDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale)
{
    _lastError.clear();
    rapidjson::Document document;
    if (rawData == nullptr) {
        _lastError = "no skeleton text";
    } else if (parseDocument(document, rawData, length, _lastError)) {
        const std::string version = string(document, "version");
        const std::string compatibleVersion = string(document, "compatibleVersion");
        // One matching key is enough: a file with version "4.6" and compatibleVersion "4.5" is
        // read.
        if (!isSupported(version) && !isSupported(compatibleVersion)) {
            _lastError = "unsupported data version \"" + version + "\" (4.5 and 4.0 are read)";
        }
    }
    if (!_lastError.empty()) {
        logError("skeleton: " + _lastError);
        return nullptr;
    }
    // Written as a negated test so that NaN also falls back to 1, like zero, negative and very
    // large scales.
    if (!(scale > 0.f) || scale > 1e6f) {
        scale = 1.f;
    }
    // Borrowed only after the checks above, so their early return has nothing to give back.
    DragonBonesData* data = BaseObject::borrowObject<DragonBonesData>();
    // Empties this thread's list, so notes left by an earlier read are not logged under this
    // skeleton.
    takeNotes();
    try {
        SkeletonReader(scale, length).read(document, *data);
    } catch (const ParseError& error) {
        takeNotes();
        _lastError = error.message;
        logError("skeleton \"" + data->name + "\": " + _lastError);
        // Comes after the log line, which still reads the name. Whatever the reader had attached
        // to data by then is given up with it.
        data->returnToPool();
        return nullptr;
    }
    for (const std::string& note : takeNotes()) {
        logNote("skeleton \"" + data->name + "\": " + note);
    }
    return data;
}

bool JSONDataParser::parseTextureAtlasData(const char* rawData, TextureAtlasData& textureAtlasData, float scale)
{
    return parseTextureAtlasData(rawData, rawData != nullptr ? std::strlen(rawData) : 0, textureAtlasData, scale);
}

bool JSONDataParser::parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& atlas,
                                           float scale)
{
    _lastError.clear();
    rapidjson::Document document;
    if (rawData == nullptr) {
        _lastError = "no atlas text";
    } else {
        parseDocument(document, rawData, length, _lastError);
    }
    if (!_lastError.empty()) {
        logError("texture atlas: " + _lastError);
        return false;
    }
    try {
        atlas.name = string(document, "name");
        atlas.imagePath = string(document, "imagePath");
        atlas.format = 0;
        // Only a JSON number sets the format; a name written as a string leaves it at 0.
        if (const Value* format = find(document, "format"); format != nullptr && format->IsNumber()) {
            atlas.format = int(toNumber(*format));
        }
        // The loader's scale when it gives one, else the atlas's own (0 counts as 1).
        float ownScale = float(number(document, "scale", 1.0));
        if (!(ownScale > 0.f)) {
            ownScale = 1.f;
        }
        atlas.scale = scale > 0.f ? scale : ownScale;
        // Sizes are divided by the scale: with an own scale of 0.5 and no loader scale the factor
        // is 2, and a region 100 pixels wide becomes 200 units.
        const float factor = 1.f / atlas.scale;
        const Value* regions = optionalArray(document, "SubTexture", "texture atlas");
        // An atlas without "SubTexture" is no error: the loop does not run and the atlas gets no
        // textures.
        for (SizeType i = 0; regions != nullptr && i < regions->Size(); ++i) {
            const Value& entry = objectAt(*regions, i, "SubTexture");
            // Read before a texture is borrowed, so a missing name throws with nothing to give
            // back. From the null check on, nothing throws ParseError until addTexture has taken
            // or refused the texture.
            const std::string textureName = requiredString(entry, "name", "SubTexture");
            TextureData* texture = atlas.generateTexture();
            if (texture == nullptr) {
                fail("no texture data could be made");
            }
            texture->name = textureName;
            texture->rotated = boolean(entry, "rotated", false);
            texture->region = {float(number(entry, "x", 0)) * factor, float(number(entry, "y", 0)) * factor,
                               float(number(entry, "width", 0)) * factor, float(number(entry, "height", 0)) * factor};
            // The -1 stands for an absent size. Both sizes must be positive for a frame to be
            // made, so a lone frameWidth is ignored.
            const float frameWidth = float(number(entry, "frameWidth", -1));
            const float frameHeight = float(number(entry, "frameHeight", -1));
            if (frameWidth > 0.f && frameHeight > 0.f) {
                texture->frame = new Rectangle{float(number(entry, "frameX", 0)) * factor,
                                               float(number(entry, "frameY", 0)) * factor, frameWidth * factor,
                                               frameHeight * factor};
            }
            if (!atlas.addTexture(texture)) {
                // Copied first, because the texture must not be read once it is back in its pool.
                const std::string name = texture->name;
                texture->returnToPool();
                fail("texture name \"" + name + "\" is empty or used twice");
            }
        }
    } catch (const ParseError& error) {
        // Textures added before the failure stay in the atlas, which still belongs to the caller.
        _lastError = error.message;
        logError("texture atlas \"" + atlas.name + "\": " + _lastError);
        return false;
    }
    return true;
}

} // namespace dragonBones
