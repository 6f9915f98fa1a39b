#include "platform/ios/text/DeviceTextFonts.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

namespace qf {

namespace {

constexpr const char* kSystemFontFamily = "sans-serif";

struct FontFile {
    std::string path;
    int index = 0;
};

std::string baseNameWithoutExtension(const std::string& fontName)
{
    const size_t slash = fontName.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? fontName : fontName.substr(slash + 1);
    return fileName.substr(0, fileName.find_last_of('.'));
}

bool hasFileExtension(const std::string& fontName)
{
    const size_t slash = fontName.find_last_of('/');
    const size_t dot = fontName.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < fontName.size();
}

bool patternHasFamily(FcPattern* pattern, const std::string& family)
{
    FcChar8* candidate = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &candidate) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(candidate), family.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The font file fontconfig picks for the pattern; takes ownership of the pattern. An empty path
// when nothing matches, or when requiredFamily is given and the match is of another family.
FontFile matchFontFile(FcPattern* pattern, const std::string& requiredFamily)
{
    FontFile file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        return file;
    }
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch
        && (requiredFamily.empty() || patternHasFamily(match, requiredFamily))) {
        file.path = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &file.index) != FcResultMatch) {
            file.index = 0;
        }
    }
    FcPatternDestroy(match);
    return file;
}

} // namespace

DeviceTextFonts* DeviceTextFonts::getInstance()
{
    static DeviceTextFonts instance;
    return &instance;
}

DeviceTextFonts::DeviceTextFonts()
{
    if (FT_Init_FreeType(&_library) != 0) {
        log("DeviceTextFonts: FreeType could not be initialised");
        _library = nullptr;
    }
    if (!FcInit()) {
        log("DeviceTextFonts: fontconfig could not be initialised");
    }
}

DeviceTextFonts::~DeviceTextFonts()
{
    for (auto& entry : _faces) {
        if (entry.second) {
            FT_Done_Face(entry.second);
        }
    }
    if (_library) {
        FT_Done_FreeType(_library);
    }
    // Fontconfig is not finalised: the process shares it with other users (GTK and Pango, once a
    // web page was shown) that still hold its caches at exit, and FcFini aborts under them. Its
    // configuration stays referenced from fontconfig's own state until the process ends.
}

FT_Face DeviceTextFonts::openFace(const std::string& path, int index)
{
    if (!_library || path.empty()) {
        return nullptr;
    }
    const auto key = std::make_pair(path, index);
    const auto found = _faces.find(key);
    if (found != _faces.end()) {
        return found->second;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(_library, path.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face)) {
        if (face) {
            FT_Done_Face(face);
        }
        log("DeviceTextFonts: \"%s\" is not a usable font file", path.c_str());
        face = nullptr;
    } else {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    // Failures are remembered too, so a broken file is reported once.
    _faces.emplace(key, face);
    return face;
}

FT_Face DeviceTextFonts::systemFace(bool bold)
{
    const auto found = _systemFaces.find(bold);
    if (found != _systemFaces.end()) {
        return found->second;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFontFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    const FontFile file = matchFontFile(pattern, "");
    FT_Face face = openFace(file.path, file.index);
    _systemFaces.emplace(bold, face);
    return face;
}

FT_Face DeviceTextFonts::installedFamilyFace(const std::string& family)
{
    const auto found = _familyFaces.find(family);
    if (found != _familyFaces.end()) {
        return found->second;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const FontFile file = matchFontFile(pattern, family);
    FT_Face face = openFace(file.path, file.index);
    _familyFaces.emplace(family, face);
    return face;
}

FT_Face DeviceTextFonts::faceForName(const std::string& fontName, bool bold)
{
    FT_Face face = nullptr;
    if (hasFileExtension(fontName)) {
        FileUtils* files = FileUtils::getInstance();
        const std::string path = files ? files->fullPathForFilename(fontName) : "";
        if (!path.empty()) {
            face = openFace(path, 0);
        }
        if (!face) {
            face = installedFamilyFace(baseNameWithoutExtension(fontName));
        }
    }
    return face ? face : systemFace(bold);
}

FT_Face DeviceTextFonts::fallbackFace(char32_t character)
{
    const auto found = _fallbacks.find(character);
    if (found != _fallbacks.end()) {
        return found->second;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFontFamily));
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
    const FontFile file = matchFontFile(pattern, "");
    FT_Face face = openFace(file.path, file.index);
    if (face && FT_Get_Char_Index(face, character) == 0) {
        face = nullptr;
    }
    _fallbacks.emplace(character, face);
    return face;
}

FT_Face DeviceTextFonts::faceForCharacter(FT_Face primary, char32_t character)
{
    if (!primary || FT_Get_Char_Index(primary, character) != 0) {
        return primary;
    }
    FT_Face fallback = fallbackFace(character);
    return fallback ? fallback : primary;
}

} // namespace qf
