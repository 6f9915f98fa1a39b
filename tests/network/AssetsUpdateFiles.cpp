/*
 * Makes the contents of test assets (pictures, sprite sheet, tile map, particles, skeletons,
 * atlases, fonts) as strings, and reads fonts back through the atlas cache. Several builders put
 * their number argument where a loader exposes it, such as a width or a frame rate, so a test can
 * tell which variant was loaded. The contents refer to one another by fixed names like sheet.png,
 * spine.png and the region "white", so files must be published under those names.
 */
#include "AssetsUpdateFiles.h"

#include "DownloadTestSupport.h"
#include "core/base/Base64.h"
#include "core/base/RefPtr.h"
#include "renderer/Image.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "support/Deflate.h"

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace qf::test {

const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

// Goes through a file because the image class saves to a path. Calls overwrite the same
// picture.png, so two may not run at once on one scratch folder. Returns an empty string if
// creating or saving fails.
std::string pngBytes(const TempDir& scratch, int wide, int high)
{
    // Four bytes per pixel: a 3 by 3 picture takes 36.
    const std::vector<unsigned char> pixels(static_cast<size_t>(wide * high * 4), 200);
    RefPtr<Image> image;
    image = new Image();
    // The RefPtr holds its own reference. Dropping the one from new leaves it the sole owner, and
    // the image goes when the function returns.
    image->release();
    const std::string path = scratch.path() + "picture.png";
    if (!image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), wide, high, 8) ||
        !image->saveToFile(path, false)) {
        return "";
    }
    return readFile(path);
}

// One frame, f.png, a square of the given size at the corner of sheet.png: size 3 gives
// {{0,0},{3,3}}. The picture may be larger, so frame width and texture width can be checked
// separately.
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

// The single cell holds 1, the tileset's first id, so the layer really uses the tileset and its
// texture. The trans attribute names the colour to be made transparent.
const char* const kKeyedTileMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="1" height="1" tilewidth="4" tileheight="4">
 <tileset firstgid="1" name="keyed" tilewidth="4" tileheight="4">
  <image source="tiles.png" trans="ff00ff"/>
 </tileset>
 <layer name="ground" width="1" height="1"><data encoding="csv">1</data></layer>
</map>)";

// Key 65 is the character code of "A", the only letter in this font.
const char* const kBitmapFont = R"({"fontSize": 1, "commonHeight": 1, "atlasName": "sheet.png",
    "fontDefDictionary": {"65": [[0, 0, 1, 1], 0, 0, 1]}, "kerningDict": {}})";

// The picture travels inside the plist, compressed and then base64 encoded, since raw compressed
// bytes cannot stand in XML text.
std::string particlePlist(const std::string& png)
{
    const std::string packed = deflateBytes(png, true);
    return "<plist><dict><key>maxParticles</key><integer>4</integer><key>emitterType</key><integer>0</integer>"
           "<key>duration</key><real>-1</real><key>particleLifespan</key><real>1</real>"
           "<key>textureFileName</key><string>embedded.png</string>"
           "<key>textureImageData</key><string>" +
           base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), packed.size()) +
           "</string></dict></plist>";
}

// The page's name has to follow a blank line, hence the leading line break. The region stays 1 by
// 1 whatever the page size.
std::string spineAtlas(int size)
{
    const std::string side = std::to_string(size);
    return "\nspine.png\nsize: " + side + "," + side + "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "white\n  rotate: false\n  xy: 0, 0\n  size: 1, 1\n  orig: 1, 1\n  offset: 0, 0\n  index: -1\n";
}

// Only the root bone's x varies. The attachment "white" is found in the atlas by the region name
// that spineAtlas() writes.
std::string spineSkeleton(int rootX)
{
    return R"({"skeleton":{"spine":"3.5.51","width":1,"height":1},"bones":[{"name":"root","x":)" +
           std::to_string(rootX) +
           R"(}],"slots":[{"name":"s","bone":"root","attachment":"white"}],
           "skins":{"default":{"s":{"white":{"width":1,"height":1}}}},"animations":{}})";
}

// The frame rate carries the version: version 2 gives 12, and a reader takes 10 off again.
std::string dragonSkeleton(int version)
{
    return R"({"name":"D","version":"4.5","frameRate":)" + std::to_string(10 + version) +
           R"(,"armature":[{"name":"hero","bone":[{"name":"root"}],"slot":[{"name":"s","parent":"root"}],
           "skin":[{"name":"","slot":[{"name":"s","display":[{"name":"white"}]}]}],"animation":[]}]})";
}

std::string dragonAtlas(int side)
{
    const std::string size = std::to_string(side);
    return R"({"name":"D","imagePath":"dragon.png","SubTexture":[{"name":"white","x":0,"y":0,"width":)" + size +
           R"(,"height":)" + size + "}]}";
}

// The atlas comes from the cache with a reference for the caller, who gives it back with
// FontAtlasCache::releaseAtlas().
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

namespace {

// Reads up to 4 bytes, which must lie within the string. The cast to unsigned char keeps a byte
// such as 0x80 from being sign-extended over the higher bits.
uint32_t bigEndian(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

// Overwrites bytes that must exist already, last one first: 0x0409 in 2 bytes puts 09 at at+1,
// then 04 at at. Higher bits that do not fit are dropped.
void putBigEndian(std::string* bytes, size_t at, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i, value >>= 8) {
        (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>(value & 0xff);
    }
}

void appendBigEndian(std::string* bytes, uint32_t value, int size)
{
    bytes->append(static_cast<size_t>(size), '\0');
    putBigEndian(bytes, bytes->size() - static_cast<size_t>(size), value, size);
}

} // namespace

// Returns the font with a new name table, or an empty string if the file is shorter than the
// 12-byte header or has no name table to replace.
std::string fontNamed(const std::string& fontFile, const std::string& family)
{
    std::string font = readFile(fontFile);
    if (font.size() < 12) {
        return "";
    }
    // The name table: Windows Unicode records (platform 3, encoding 1, US English) in ID order.
    const std::pair<uint16_t, std::string> names[] = {
        {1, family}, {2, "Regular"}, {3, family}, {4, family}, {6, family}};
    std::string records;
    std::string strings;
    for (const auto& [id, text] : names) {
        // Six fields of 2 bytes make a 12-byte record. The last is the text's offset among the
        // strings, so it must be taken before the text is appended.
        for (uint32_t value : {3u, 1u, 0x409u, static_cast<uint32_t>(id), static_cast<uint32_t>(text.size() * 2),
                               static_cast<uint32_t>(strings.size())}) {
            appendBigEndian(&records, value, 2);
        }
        // Each char becomes one UTF-16 unit with a zero high byte, so the names have to be plain
        // ASCII.
        for (const char letter : text) {
            appendBigEndian(&strings, static_cast<unsigned char>(letter), 2);
        }
    }
    std::string table;
    appendBigEndian(&table, 0, 2);
    appendBigEndian(&table, static_cast<uint32_t>(std::size(names)), 2);
    // Where the strings begin: the 6-byte header plus five records of 12 bytes, 66.
    appendBigEndian(&table, static_cast<uint32_t>(6 + records.size()), 2);
    table += records + strings;
    // Appended at the end (aligned as tables are), its directory entry pointing there.
    const uint32_t tables = bigEndian(font, 4, 2);
    for (uint32_t index = 0; index < tables; ++index) {
        // Directory entries of 16 bytes follow the 12-byte header: index 2 starts at 44. Within
        // one, the offset is at 8 and the length at 12.
        const size_t entry = 12 + 16 * static_cast<size_t>(index);
        if (font.compare(entry, 4, "name") == 0) {
            // Pads to a multiple of 4: a size ending 2 past one gets 2 bytes, an aligned size
            // none. This must come before the next line, which records the padded size as the
            // table's offset.
            font.append((4 - font.size() % 4) % 4, '\0');
            putBigEndian(&font, entry + 8, static_cast<uint32_t>(font.size()), 4);
            putBigEndian(&font, entry + 12, static_cast<uint32_t>(table.size()), 4);
            return font + table;
        }
    }
    return "";
}

} // namespace qf::test
