#include "AssetsUpdateFiles.h"

#include "DownloadTestSupport.h"
#include "core/base/RefPtr.h"
#include "renderer/Image.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"

#include <vector>

namespace qf::test {

const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

std::string pngBytes(const TempDir& scratch, int wide, int high)
{
    const std::vector<unsigned char> pixels(static_cast<size_t>(wide * high * 4), 200);
    RefPtr<Image> image;
    image = new Image();
    image->release();
    const std::string path = scratch.path() + "picture.png";
    if (!image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), wide, high, 8) ||
        !image->saveToFile(path, false)) {
        return "";
    }
    return readFile(path);
}

std::string sheetPlist(int size)
{
    const std::string side = std::to_string(size);
    return "<plist><dict><key>frames</key><dict><key>f.png</key><dict>"
           "<key>frame</key><string>{{0,0},{" + side + "," + side + "}}</string>"
           "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
           "<key>sourceSize</key><string>{" + side + "," + side + "}</string></dict></dict>"
           "<key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>";
}

FontAtlas* ttfAtlas(const std::string& fontFile, float size)
{
    TTFConfig config;
    config.fontFilePath = fontFile;
    config.fontSize = size;
    return FontAtlasCache::getTTFAtlas(config);
}

int advanceOf(FontAtlas* atlas, char16_t letter)
{
    LetterDefinition definition;
    if (atlas) {
        atlas->prepareLetters(std::u16string(1, letter)); // false when it was there already
    }
    return atlas && atlas->getLetterDefinition(letter, &definition) ? static_cast<int>(definition.xAdvance) : -1;
}

} // namespace qf::test
