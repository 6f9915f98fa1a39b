#pragma once

#include "core/base/RefPtr.h"
#include "scene/label/Font.h"

#include <string>

namespace qf {

class Texture2D;

// A character map: a texture cut into equal cells, read left to right and top to bottom, cell n
// showing the character start + n. No kerning. Main thread only.
class FontCharMap : public Font {
public:
    // From a property list ("textureFilename" relative to the list's folder, "itemWidth", "itemHeight",
    // "firstChar"), an image file, or a texture (retained). Autoreleased; null (logged) when the list or
    // the image cannot be loaded, for a null texture, or for a cell size that is not positive (pixels).
    static FontCharMap* create(const std::string& plistFile);
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

    FontCharMap() = default;

    // Whole cells only; characters beyond U+FFFF are left out.
    FontAtlas* createFontAtlas() override;
    void fillKernings(const std::u16string& text, std::vector<int>* kernings) const override;

private:
    RefPtr<Texture2D> _texture;
    int _mapStartChar = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
};

} // namespace qf
