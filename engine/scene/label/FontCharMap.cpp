/*
 * Turns a picture of equal cells into a font whose characters follow one another in code order.
 * The property-list and image-file forms get the picture from the texture cache and end in the
 * form that takes a texture, where the cell size is checked. The font keeps just the texture and
 * the grid numbers; letter definitions are worked out when an atlas is asked for, and that atlas
 * has the texture as page 0.
 */
#include "scene/label/FontCharMap.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Value.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/label/FontAtlas.h"

namespace qf {

namespace {

constexpr const char* kFont = "Font";

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    AssetLoad load(kFont, plistFile);
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (fullPath.empty()) {
        load.failReading();
        return nullptr;
    }
    const size_t slash = fullPath.find_last_of('/');
    const std::string directory = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    if (dictionary.empty()) {
        load.failDecoding("it holds no dictionary");
        return nullptr;
    }
    // A key the list lacks reads as a default Value, so a missing entry never dereferences end().
    const auto read = [&dictionary](const char* key) {
        const auto found = dictionary.find(key);
        return found == dictionary.end() ? Value() : found->second;
    };
    Texture2D* texture =
        Director::getInstance()->getTextureCache()->addImage(directory + read("textureFilename").asString());
    FontCharMap* font =
        texture ? create(texture, read("itemWidth").asInt(), read("itemHeight").asInt(), read("firstChar").asInt())
                : nullptr;
    if (!font) {
        load.failDecoding("");
    }
    return font;
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar)
{
    AssetLoad load(kFont, charMapFile);
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(charMapFile);
    FontCharMap* font = texture ? create(texture, itemWidth, itemHeight, startChar) : nullptr;
    if (!font) {
        load.failDecoding("");
    }
    return font;
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    // createFontAtlas divides by both cell sides, so a zero must not reach the fields.
    if (!texture || itemWidth <= 0 || itemHeight <= 0) {
        reportAssetProblem("FontCharMap", "a character map needs a texture and cells of a positive size (%d × %d)",
                           itemWidth, itemHeight);
        return nullptr;
    }
    return createAutoreleased<FontCharMap>([&](FontCharMap* font) {
        font->_texture = texture;
        font->_itemWidth = itemWidth;
        font->_itemHeight = itemHeight;
        font->_mapStartChar = startChar;
        return true;
    });
}

FontAtlas* FontCharMap::createFontAtlas()
{
    FontAtlas* atlas = FontAtlas::create(this);
    if (!atlas) {
        return nullptr;
    }
    // Truncation drops partial cells: a 170 × 64 pixel texture with 16 × 32 cells has 10 columns
    // and 2 rows.
    const Size size = _texture->getContentSizeInPixels();
    const int rows = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    const int columns = static_cast<int>(size.width / static_cast<float>(_itemWidth));
    atlas->setLineHeight(static_cast<float>(_itemHeight));

    const float scale = Director::getInstance()->getContentScaleFactor();
    LetterDefinition definition;
    definition.textureID = 0;
    definition.validDefinition = true;
    // At scale 2 a 16 pixel cell is 8 points wide, while its advance stays 16 pixels.
    definition.width = static_cast<float>(_itemWidth) / scale;
    definition.height = static_cast<float>(_itemHeight) / scale;
    definition.xAdvance = _itemWidth;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Worked out in 64 bits, so that a large start cannot overflow int. With start 32 and
            // 10 columns, row 1, column 3 shows 32 + 10 + 3 = 45, the hyphen.
            const int64_t character = int64_t(_mapStartChar) + int64_t(row) * columns + column;
            if (character < 0) {
                continue;
            }
            // Leaves this row only, but each later row begins higher still and stops at its first
            // cell. Without the check the 16-bit cast below would wrap round to low characters.
            if (character > 0xFFFF) {
                break;
            }
            definition.U = static_cast<float>(_itemWidth * column) / scale;
            definition.V = static_cast<float>(_itemHeight * row) / scale;
            atlas->addLetterDefinition(static_cast<char16_t>(character), definition);
        }
    }
    atlas->addTexture(_texture, 0);
    return atlas;
}

void FontCharMap::fillKernings(const std::u16string& /*text*/, std::vector<int>* kernings) const
{
    kernings->clear();
}

} // namespace qf
