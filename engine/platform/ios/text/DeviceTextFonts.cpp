/*
 * Turns font names into Pango font descriptions and hands out layouts on a font map of its own,
 * adding font files to fontconfig as they are asked for. A name goes through familyForName to
 * fileFamily, which reads, registers and remembers the file in _fontFiles, and failing that to
 * isInstalledFamily. _fontFiles decides which application fonts exist: when a usable font leaves
 * it, registerKeptFiles rebuilds fontconfig's set from what remains and tells Pango. Without a
 * font map the layout methods return null, while fontFor still gives a description.
 */
#include "platform/ios/text/DeviceTextFonts.h"

#include "platform/ios/text/HangingTabs.h"
#include "platform/ios/text/UnicodeScripts.h"

#include "core/base/Log.h"
#include "core/files/FileUtils.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <strings.h>

#include <algorithm>

namespace qf {

namespace {

constexpr const char* kSystemFontFamily = "sans-serif";

// "fonts/My.Marker.ttf" gives "My.Marker": only the last extension goes, and a name without a dot
// is kept whole.
std::string baseNameWithoutExtension(const std::string& fontName)
{
    const size_t slash = fontName.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? fontName : fontName.substr(slash + 1);
    return fileName.substr(0, fileName.find_last_of('.'));
}

// The dot must come after the last slash and have something behind it: "fonts.v2/Marker" and
// "Marker." both have no extension.
bool hasFileExtension(const std::string& fontName)
{
    const size_t slash = fontName.find_last_of('/');
    const size_t dot = fontName.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < fontName.size();
}

// A font may carry several family names, so each is compared, ignoring case. The strings belong to
// the pattern and are not freed here.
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

// The path spelled with count "./" before its file name: the same file, under a name of its own.
std::string spelledAgain(const std::string& path, int count)
{
    // With count 2, "fonts/Marker.ttf" becomes "fonts/././Marker.ttf"; with 0 it stays as it is.
    // Without a slash, npos + 1 wraps to 0, so the directory part is empty and the whole path is
    // the file name.
    const size_t slash = path.find_last_of('/');
    std::string spelled = path.substr(0, slash + 1);
    for (int i = 0; i < count; ++i) {
        spelled += "./";
    }
    return spelled + path.substr(slash + 1);
}

// Fonts must be added to the configuration the font map searches; the process's current one stands
// in when the map has none set or is not fontconfig's.
FcConfig* fontConfig(PangoFontMap* fontMap)
{
    FcConfig* config = PANGO_IS_FC_FONT_MAP(fontMap) ? pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(fontMap))
                                                     : nullptr;
    return config ? config : FcConfigGetCurrent();
}

} // namespace

DeviceTextFonts* DeviceTextFonts::getInstance()
{
    static DeviceTextFonts instance;
    return &instance;
}

DeviceTextFonts::DeviceTextFonts()
{
    // A font map of our own: WebKitGTK in the same process uses the thread's default one.
    _fontMap = pango_cairo_font_map_new();
    if (!_fontMap) {
        log("DeviceTextFonts: Pango could not start");
        return;
    }
    // Set only once the font map exists, so a null _context is what tells newLayout that Pango
    // could not start.
    _context = newContext(_fontMap);
    addReplacedFilesHandler(this, [this](const ReplacedFiles& replaced) { forgetOutdatedFiles(replaced); });
}

PangoContext* DeviceTextFonts::newContext(PangoFontMap* fontMap)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    // Outlines as designed, at fractional positions: the same sizes at any scale and on any screen.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Pango otherwise rounds glyph positions to whole units, which would undo the unhinted metrics
    // set above.
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

DeviceTextFonts::~DeviceTextFonts()
{
    removeReplacedFilesHandler(this);
    // The two contexts with a fixed direction may never have been asked for and are then still
    // null.
    for (PangoContext* context : {_context, _leftToRight, _rightToLeft}) {
        if (context) {
            g_object_unref(context);
        }
    }
    if (_fontMap) {
        g_object_unref(_fontMap);
    }
}

PangoLayout* DeviceTextFonts::newLayout()
{
    return _context ? pango_layout_new(_context) : nullptr;
}

PangoLayout* DeviceTextFonts::newLayout(PangoDirection paragraphDirection)
{
    if (!_fontMap) {
        return nullptr;
    }
    // A context's direction cannot change for one layout: that would lay out again every layout on it.
    const bool rightToLeft = paragraphDirection == PANGO_DIRECTION_RTL;
    // A reference to the member, so that the context made below is kept for the next layout of
    // this direction.
    PangoContext*& context = rightToLeft ? _rightToLeft : _leftToRight;
    if (!context) {
        context = newContext(_fontMap);
        pango_context_set_base_dir(context, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    }
    PangoLayout* layout = pango_layout_new(context);
    // With automatic direction on, Pango would take each paragraph's direction from its own
    // letters and pass over the context's base direction.
    pango_layout_set_auto_dir(layout, FALSE);
    return layout;
}

PangoFontDescription* DeviceTextFonts::fontFor(const std::string& fontName, bool bold, float size)
{
    PangoFontDescription* font = pango_font_description_new();
    const std::string family = familyForName(fontName);
    pango_font_description_set_family(font, family.empty() ? kSystemFontFamily : family.c_str());
    // A named font is used as it is; only the system font has its bold face chosen.
    if (family.empty() && bold) {
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    }
    // An absolute size is in device units, so no screen resolution scales it: 20 pixels are stored
    // as 20 * 1024 = 20480.
    pango_font_description_set_absolute_size(font, static_cast<double>(size) * PANGO_SCALE);
    return font;
}

std::string DeviceTextFonts::familyForName(const std::string& fontName)
{
    if (!hasFileExtension(fontName)) {
        return "";
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files ? files->fullPathForFilename(fontName) : "";
    std::string family = path.empty() ? "" : fileFamily(fontName, path);
    // Reached both when no file was found and when the file found is no usable font:
    // "fonts/Marker.ttf" then asks for an installed family "Marker".
    if (family.empty()) {
        family = baseNameWithoutExtension(fontName);
        if (!isInstalledFamily(family)) {
            family.clear();
        }
    }
    return family;
}

std::string DeviceTextFonts::fileFamily(const std::string& name, const std::string& path)
{
    const auto found = _fontFiles.find(path);
    if (found != _fontFiles.end()) {
        std::vector<FileSource>& sources = found->second.sources;
        // Another name led to the same file. It is recorded too, so that a notice of replaced
        // files concerning that name also outdates this entry.
        if (std::none_of(sources.begin(), sources.end(),
                         [&name](const FileSource& source) { return source.name == name; })) {
            sources.push_back(FileSource{name, path});
        }
        return found->second.family;
    }
    // The count outlives the entry in _fontFiles: the first read registers the plain path, a read
    // after the entry was erased gets one more "./".
    FontFile file{"", "", {FileSource{name, path}}, spelledAgain(path, _timesRegistered[path]++)};
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    if (pattern && FcPatternGetString(pattern, FC_STYLE, 0, &style) == FcResultMatch) {
        file.style = reinterpret_cast<const char*>(style);
    }
    // This has to come before the new file is added: forgetFace may clear all application fonts
    // and add again only those in _fontFiles, where the new file is not yet entered.
    if (pattern && FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && _fontMap) {
        forgetFace(reinterpret_cast<const char*>(family), file.style);
    }
    if (family && _fontMap
        && FcConfigAppFontAddFile(fontConfig(_fontMap), reinterpret_cast<const FcChar8*>(file.registeredPath.c_str()))) {
        file.family = reinterpret_cast<const char*>(family);
        // Pango caches what fontconfig had; it must see the new font.
        if (PANGO_IS_FC_FONT_MAP(_fontMap)) {
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(_fontMap));
        }
    } else {
        log("DeviceTextFonts: \"%s\" is not a usable font file", path.c_str());
    }
    // family and style point into the pattern, so it is destroyed only after both were copied into
    // file.
    if (pattern) {
        FcPatternDestroy(pattern);
    }
    const std::string answer = file.family;
    // An unusable file is entered as well, with an empty family, so it is not read and logged
    // again for every text.
    _fontFiles.emplace(path, std::move(file));
    return answer;
}

void DeviceTextFonts::forgetFace(const std::string& family, const std::string& style)
{
    const size_t before = _fontFiles.size();
    for (auto file = _fontFiles.begin(); file != _fontFiles.end();) {
        const bool same = file->second.family == family && file->second.style == style;
        file = same ? _fontFiles.erase(file) : std::next(file);
    }
    // The rebuild makes Pango drop its caches, so it is skipped when no entry matched.
    if (_fontFiles.size() != before) {
        registerKeptFiles();
    }
}

void DeviceTextFonts::forgetOutdatedFiles(const ReplacedFiles& replaced)
{
    bool forgotAny = false;
    for (auto file = _fontFiles.begin(); file != _fontFiles.end();) {
        if (replaced.outdatesAny(file->second.sources)) {
            // Entries with an empty family were never added to fontconfig; erasing them lets the
            // file be read again but calls for no rebuild.
            forgotAny = forgotAny || !file->second.family.empty();
            file = _fontFiles.erase(file);
        } else {
            ++file;
        }
    }
    if (forgotAny) {
        HangingTabs::forgetMeasurements();
    }
    if (forgotAny && _fontMap) {
        registerKeptFiles();
    }
}

// Both callers make sure that _fontMap exists. Kept files return under the same registeredPath, so
// caches keyed by path still hold for them, while an application font that is not in _fontFiles
// does not come back.
void DeviceTextFonts::registerKeptFiles()
{
    // Fontconfig takes no single font back: its application fonts are made again from those kept.
    FcConfig* config = fontConfig(_fontMap);
    FcConfigAppFontClear(config);
    for (const auto& [path, file] : _fontFiles) {
        if (!file.family.empty()) {
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.registeredPath.c_str()));
        }
    }
    if (PANGO_IS_FC_FONT_MAP(_fontMap)) {
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(_fontMap));
    }
}

bool DeviceTextFonts::isInstalledFamily(const std::string& family)
{
    const auto found = _installedFamilies.find(family);
    if (found != _installedFamilies.end()) {
        return found->second;
    }
    FcConfig* config = _fontMap ? fontConfig(_fontMap) : nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig expects both substitutions on a pattern before it is matched.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    // FcFontMatch answers with the nearest font even when the family is unknown, so a match proves
    // nothing until its own family names include the one asked for.
    const bool installed = match && patternHasFamily(match, family);
    if (match) {
        FcPatternDestroy(match);
    }
    // Both answers are kept, so each family is matched once.
    _installedFamilies.emplace(family, installed);
    return installed;
}

void DeviceTextFonts::reportMissingScripts(PangoLayout* layout)
{
    // Leaves early for the usual text, whose glyphs were all found, without walking its runs.
    if (pango_layout_get_unknown_glyphs_count(layout) == 0) {
        return;
    }
    for (GSList* lines = pango_layout_get_lines_readonly(layout); lines; lines = lines->next) {
        for (GSList* runs = static_cast<PangoLayoutLine*>(lines->data)->runs; runs; runs = runs->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(runs->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                const PangoGlyph glyph = glyphs->glyphs[i].glyph;
                // For a character without a glyph Pango stores its code point with this flag
                // added: 0x10000E01 stands for U+0E01.
                if (!(glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
                    continue;
                }
                const auto character = static_cast<char32_t>(glyph & ~PANGO_GLYPH_UNKNOWN_FLAG);
                const std::string script = drawnScriptCode(character);
                // insert reports false for a script already logged, so the message names only the
                // first missing character met in each script.
                if (script.empty() || !_reportedScripts.insert(script).second) {
                    continue;
                }
                log("Device: no installed font has the characters of script %s (U+%04X); they are drawn as boxes",
                    script.c_str(), static_cast<unsigned>(character));
            }
        }
    }
}

} // namespace qf
