#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace qf {

// The fonts that device text is drawn with: FreeType faces opened once per font file, the system
// font found through fontconfig, and per-character fallbacks for characters the chosen face lacks.
// Faces stay open for the life of the process; fontconfig, which other libraries of the process may
// use too, is started here and never finalised. Main thread only.
class DeviceTextFonts {
public:
    static DeviceTextFonts* getInstance();

    // The face for a font name. A name with a file extension ("fonts/Marker.ttf") names a font
    // file, resolved through the file service, or else an installed font of the same family as the
    // file's base name; a name without one, or a font that cannot be found, gives the system font
    // (its bold face when asked). Null only when no font can be opened at all. Owned by this object.
    FT_Face faceForName(const std::string& fontName, bool bold);

    // primary when it has a glyph for the character; otherwise an installed face that has one,
    // and primary again when none does. Owned by this object.
    FT_Face faceForCharacter(FT_Face primary, char32_t character);

    // The FreeType library the faces belong to; null when FreeType could not start.
    FT_Library library() const { return _library; }

    DeviceTextFonts(const DeviceTextFonts&) = delete;
    DeviceTextFonts& operator=(const DeviceTextFonts&) = delete;
    ~DeviceTextFonts();

private:
    DeviceTextFonts();

    FT_Face openFace(const std::string& path, int index);
    FT_Face systemFace(bool bold);
    FT_Face installedFamilyFace(const std::string& family);
    FT_Face fallbackFace(char32_t character);

    FT_Library _library = nullptr;
    // The fontconfig answers are cached (null included); a file name is resolved afresh each
    // time, since the search paths may change.
    std::map<std::pair<std::string, int>, FT_Face> _faces;
    std::map<bool, FT_Face> _systemFaces;
    std::map<std::string, FT_Face> _familyFaces;
    std::unordered_map<char32_t, FT_Face> _fallbacks;
};

} // namespace qf
