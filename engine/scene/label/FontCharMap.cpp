#include "scene/label/FontCharMap.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/Value.h"
#include "core/files/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/label/FontAtlas.h"

namespace qf {

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (fullPath.empty()) {
        log("FontCharMap: the character map \"%s\" cannot be found", plistFile.c_str());
        return nullptr;
    }
    const size_t slash = fullPath.find_last_of('/');
    const std::string directory = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const auto read = [&dictionary](const char* key) {
        const auto found = dictionary.find(key);
        return found == dictionary.end() ? Value() : found->second;
    };
    return create(directory + read("textureFilename").asString(), read("itemWidth").asInt(),
                  read("itemHeight").asInt(), read("firstChar").asInt());
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(charMapFile);
    if (!texture) {
        log("FontCharMap: the image \"%s\" cannot be loaded", charMapFile.c_str());
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    if (!texture || itemWidth <= 0 || itemHeight <= 0) {
        log("FontCharMap: a character map needs a texture and cells of a positive size (%d × %d)", itemWidth,
            itemHeight);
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
    const Size size = _texture->getContentSizeInPixels();
    const int rows = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    const int columns = static_cast<int>(size.width / static_cast<float>(_itemWidth));
    atlas->setLineHeight(static_cast<float>(_itemHeight));

    const float scale = Director::getInstance()->getContentScaleFactor();
    LetterDefinition definition;
    definition.textureID = 0;
    definition.validDefinition = true;
    definition.width = static_cast<float>(_itemWidth) / scale;
    definition.height = static_cast<float>(_itemHeight) / scale;
    definition.xAdvance = _itemWidth;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int64_t character = int64_t(_mapStartChar) + int64_t(row) * columns + column;
            if (character < 0) {
                continue;
            }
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

std::vector<int> FontCharMap::getKernings(const std::u16string& /*text*/) const
{
    return {};
}

} // namespace qf
