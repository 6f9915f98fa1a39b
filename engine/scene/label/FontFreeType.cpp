/*
 * Loads a font file, renders its glyphs and writes them into atlas pages, plain, outlined or as
 * distance fields. The bytes of a file are shared by path among live fonts, and each font also
 * holds its own share of them, so a replaced file changes only fonts made later. A font starts
 * with one reference, which the first createFontAtlas gives up because the atlas holds the font
 * from then on. A letter takes two steps: renderGlyph fills a RenderedGlyph, then copyGlyphToPage
 * writes that into the page memory. Kernings are looked up once and cached per font.
 */
#include "scene/label/FontFreeType.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "platform/ios/text/UnicodeScripts.h"
#include "scene/label/DistanceField.h"
#include "scene/label/FontAtlas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <unordered_map>

namespace qf {

namespace {

constexpr size_t kMaxCachedKernings = 65536;
// Pairs of units below this (ASCII) are kept in a table.
constexpr unsigned kSmallUnits = 128;
// Marks a table entry not asked for yet; 0 would not do, since it is a valid kerning.
constexpr int kUnknownKerning = INT_MIN;

// The bytes of every font file a live font uses, read once per file name, with the file they came
// from.
struct FontDataEntry {
    std::shared_ptr<const Data> bytes;
    FileSource source;
    // Live fonts using these very bytes; the entry goes when the last of them is destroyed.
    int users = 0;
};
using FontDataCache = std::unordered_map<std::string, FontDataEntry>;

// Forgets the bytes of the files the notice outdates: fonts made later read the new file, those alive
// keep the bytes they read.
void forgetOutdatedFontData(FontDataCache* cache, const ReplacedFiles& replaced)
{
    for (auto entry = cache->begin(); entry != cache->end();) {
        entry = replaced.outdates(entry->second.source) ? cache->erase(entry) : std::next(entry);
    }
}

FontDataCache& fontDataCache()
{
    static FontDataCache cache;
    // The initializer of a static runs once, so the handler is added on first use only, when the
    // cache it refers to already exists.
    static const bool listening = [] {
        addReplacedFilesHandler(&cache,
                                [](const ReplacedFiles& replaced) { forgetOutdatedFontData(&cache, replaced); });
        return true;
    }();
    (void)listening;
    return cache;
}

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// The characters an atlas renders when it is made, by glyph collection.
std::u16string presetGlyphs(GlyphCollection collection)
{
    std::u16string glyphs;
    const auto appendRange = [&glyphs](char16_t first, char16_t last) {
        // last must stay below 0xFFFF: otherwise the 16-bit unit would wrap to 0 and the loop
        // would never end.
        for (char16_t unit = first; unit <= last; ++unit) {
            glyphs.push_back(unit);
        }
    };
    switch (collection) {
    case GlyphCollection::ASCII_PRINTABLE:
        appendRange(0x21, 0x7E);
        break;
    case GlyphCollection::ASCII_LATIN1:
        // With the range from 0x23 this covers 0x21 to 0x7E; 0x7F to 0xA0, the control characters
        // and the no-break space, are left out.
        glyphs = u"\"!";
        appendRange(0x23, 0x7E);
        appendRange(0xA1, 0xFE);
        break;
    // The other collections get nothing, not even the space; createFontAtlas puts in the custom
    // characters itself.
    default:
        return glyphs;
    }
    glyphs.push_back(u' ');
    return glyphs;
}

} // namespace

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _distanceFieldEnabled(distanceFieldEnabled && outline <= 0)
{
    if (outline > 0) {
        // Points to pixels: an outline of 2 at content scale 2 is kept as 4.0.
        _outlineSize = static_cast<float>(outline) * contentScaleFactor();
    }
}

FontFreeType::~FontFreeType()
{
    // The face reads the bytes: it goes first.
    _face.reset();
    if (!_fontData) {
        return;
    }
    auto& cache = fontDataCache();
    const auto entry = cache.find(_fontName);
    // After a file was replaced, the entry under this name may hold newer bytes with users of
    // their own, so only a font with the same bytes may lower the count.
    if (entry != cache.end() && entry->second.bytes == _fontData && --entry->second.users == 0) {
        cache.erase(entry);
    }
}

// The font returned has one reference and is not autoreleased. The first createFontAtlas call
// gives that reference up; a caller that never makes an atlas has to release the font itself.
FontFreeType* FontFreeType::create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline)
{
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outline);
    if (!font) {
        return nullptr;
    }
    font->_usedGlyphs = glyphs;
    if (glyphs == GlyphCollection::CUSTOM && customGlyphs) {
        font->_customGlyphs = customGlyphs;
    }
    bool ready = font->loadFace(fontPath, fontSize);
    // The radius is passed in 64ths of a pixel: an outline of 4.0 pixels becomes 256.
    if (ready && font->_outlineSize > 0.0f && !font->_face->setStroker(static_cast<long>(font->_outlineSize * 64.0f))) {
        log("FontFreeType: no stroker for the outline of \"%s\"", fontPath.c_str());
        ready = false;
    }
    if (!ready) {
        // Runs the destructor, which also takes back the user loadFace may have counted.
        font->release();
        return nullptr;
    }
    return font;
}

bool FontFreeType::loadFace(const std::string& fontPath, float fontSize)
{
    AssetLoad load("Font", fontPath);
    _fontName = fontPath;
    auto& cache = fontDataCache();
    auto entry = cache.find(fontPath);
    if (entry == cache.end()) {
        auto bytes = std::make_shared<Data>(FileUtils::getInstance()->getDataFromFile(fontPath));
        if (bytes->isNull()) {
            return load.failReading();
        }
        entry = cache.emplace(fontPath, FontDataEntry{std::move(bytes), fileSourceOf(fontPath), 0}).first;
    }
    // Counted together with setting _fontData, before the face is opened: when a later step fails,
    // the destructor finds both and undoes the count.
    ++entry->second.users;
    _fontData = entry->second.bytes;

    _face = FontFace::openMemory(_fontData->getBytes(), static_cast<size_t>(_fontData->getSize()));
    if (!_face) {
        return load.failDecoding("");
    }
    // Without a Unicode map the first map that has an encoding is used, and _encoding records
    // which one it is.
    if (!_face->selectCharmap(kFontEncodingUnicode)) {
        const std::vector<FontEncoding> encodings = _face->getCharmapEncodings();
        const auto usable = std::find_if(encodings.begin(), encodings.end(),
                                         [](FontEncoding encoding) { return encoding != kFontEncodingNone; });
        if (usable == encodings.end() || !_face->selectCharmap(*usable)) {
            return load.failDecoding("it has no usable character map");
        }
        _encoding = *usable;
    }
    // Sizes are in 64ths of a pixel: 24 points at content scale 2 give 24 × 64 × 2 = 3072, which
    // is 48 pixels. The range test is written as a negation so that it refuses NaN as well.
    const double size = std::floor(double(fontSize) * 64.0 * contentScaleFactor());
    if (!(size >= 0.0 && size <= INT_MAX) || !_face->setCharSize(static_cast<long>(size))) {
        log("FontFreeType: \"%s\" cannot be set to size %g", fontPath.c_str(), double(fontSize));
        return load.failLogged();
    }
    _lineHeight = _face->getLineHeight();
    // The atlas keeps each line of glyphs on one page: a size whose lines cannot fit one would only
    // have its glyphs rendered and then thrown away, which at such sizes takes seconds.
    const int lineReach = _lineHeight + static_cast<int>(std::ceil(2.0f * _outlineSize)) +
                          (_distanceFieldEnabled ? 2 * DISTANCE_MAP_SPREAD : 0) + FontAtlas::LETTER_EDGE_EXTEND;
    // With neither outline nor distance field, a line height of 510 still passes (510 + 2 = 512)
    // and 511 is refused; an outline of 4 pixels takes 8 more.
    if (lineReach > FontAtlas::CACHE_TEXTURE_HEIGHT) {
        log("FontFreeType: \"%s\" at %g points is refused: its lines need %d pixels, more than the %d of a font "
            "atlas page",
            fontPath.c_str(), double(fontSize), lineReach, FontAtlas::CACHE_TEXTURE_HEIGHT);
        return load.failLogged();
    }
    return true;
}

void FontFreeType::shutdownFreeType()
{
    if (FontFace::isLibraryStarted()) {
        FontFace::shutdownLibrary();
        // Fonts still alive hold their bytes through _fontData; their destructors then find no
        // entry and change no count.
        fontDataCache().clear();
    }
}

FontAtlas* FontFreeType::createFontAtlas()
{
    // Later calls share the same atlas, each adding a reference for its caller, and do not release
    // the font again.
    if (_fontAtlas) {
        _fontAtlas->retain();
        return _fontAtlas;
    }
    _fontAtlas = FontAtlas::create(this);
    if (_fontAtlas && _usedGlyphs != GlyphCollection::DYNAMIC) {
        std::u16string glyphs = presetGlyphs(_usedGlyphs);
        // For a custom set the conversion fills the still empty string; if it fails, the atlas is
        // returned without preset glyphs.
        if (_usedGlyphs != GlyphCollection::CUSTOM || StringUtils::UTF8ToUTF16(_customGlyphs, glyphs)) {
            _fontAtlas->prepareLetters(glyphs);
        }
    }
    // Read before the release, which destroys this font when no atlas was made to hold it. After a
    // null result the caller must not touch the font.
    FontAtlas* atlas = _fontAtlas;
    // The atlas holds this font now; without one nothing does.
    release();
    return atlas;
}

int FontFreeType::getAscender() const
{
    return _face ? _face->getAscender() : 0;
}

void FontFreeType::fillKernings(const std::u16string& text, std::vector<int>* kernings) const
{
    kernings->clear();
    if (!_face || text.empty()) {
        return;
    }
    kernings->assign(text.size(), 0);
    // Without kerning data the list stays at full length and all zero, whereas a missing face
    // leaves it empty.
    if (!_face->hasKerning()) {
        return;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        const char16_t first = text[i - 1];
        const char16_t second = text[i];
        // Pairs of small units already asked for, most of a text laid out again, straight from their table.
        const int known = first < kSmallUnits && second < kSmallUnits && !_smallPairKernings.empty()
                              ? _smallPairKernings[first * kSmallUnits + second]
                              : kUnknownKerning;
        (*kernings)[i] = known != kUnknownKerning ? known : getPairKerning(first, second);
    }
}

int FontFreeType::getPairKerning(char16_t first, char16_t second) const
{
    if (!_face) {
        return 0;
    }
    // A text laid out again asks for the same pairs: FreeType's glyph and kerning lookups cost many
    // times a table or hash lookup, and the face's size never changes.
    if (first < kSmallUnits && second < kSmallUnits) {
        // Made at the first ASCII pair, with 128 × 128 = 16384 entries; A (65) before V (86) is at
        // 65 × 128 + 86 = 8406. This method is const yet fills both caches, so calls must not
        // overlap on two threads.
        if (_smallPairKernings.empty()) {
            _smallPairKernings.assign(kSmallUnits * kSmallUnits, kUnknownKerning);
        }
        int& kerning = _smallPairKernings[first * kSmallUnits + second];
        if (kerning == kUnknownKerning) {
            kerning = _face->getKerning(first, second);
        }
        return kerning;
    }
    // The first unit takes the upper 16 bits: 0x0416 before 0x0430 gives 0x04160430. The cast
    // comes before the shift because char16_t would otherwise promote to a signed int.
    const uint32_t pair = (uint32_t(first) << 16) | second;
    const auto known = _pairKernings.find(pair);
    if (known != _pairKernings.end()) {
        return known->second;
    }
    const int kerning = _face->getKerning(first, second);
    // Texts of many scripts meet many pairs: the cache starts again rather than grow without end.
    if (_pairKernings.size() >= kMaxCachedKernings) {
        _pairKernings.clear();
    }
    _pairKernings.emplace(pair, kerning);
    return kerning;
}

void FontFreeType::reportMissingGlyph(char32_t character) const
{
    static std::set<std::pair<std::string, std::string>> reported;
    const std::string script = drawnScriptCode(character);
    // The set is shared by all fonts and lasts as long as the program; emplace tells whether this
    // font name and script are new, so each such pair is logged once.
    if (script.empty() || !reported.emplace(_fontName, script).second) {
        return;
    }
    log("Label: the font \"%s\" has no glyph for U+%04X (script %s); the letters of that script it lacks are not "
        "drawn",
        _fontName.c_str(), static_cast<unsigned>(character), script.c_str());
}

bool FontFreeType::renderGlyph(uint32_t code, RenderedGlyph* glyph)
{
    *glyph = RenderedGlyph();
    GlyphMetrics metrics;
    GlyphCoverage coverage;
    // Hinting fits an outline to the pixel grid of one size, which does not suit a distance field
    // that is drawn scaled.
    const auto hinting = _distanceFieldEnabled ? FontFace::Hinting::NONE : FontFace::Hinting::NATIVE;
    if (!_face || !_face->renderGlyph(code, hinting, &metrics, &coverage)) {
        return false;
    }
    // The bearing counts upwards from the baseline and the rectangle downwards: a bearing of 20
    // gives a top of -20.
    glyph->rect = Rect(static_cast<float>(metrics.bearingX), static_cast<float>(-metrics.bearingY),
                       static_cast<float>(metrics.width), static_cast<float>(metrics.height));
    glyph->advance = metrics.advance;
    // Borrowed from the face, not copied; only an outlined glyph owns its pixels, in storage.
    glyph->pixels = coverage.pixels;
    glyph->width = coverage.width;
    glyph->height = coverage.rows;
    if (_outlineSize <= 0.0f) {
        return true;
    }
    if (!renderOutlinedGlyph(code, glyph)) {
        *glyph = RenderedGlyph();
        return false;
    }
    return true;
}

// Blends the stroked border (first byte) and the glyph (second byte) into one two-byte image covering
// both; the rectangle becomes that image's.
bool FontFreeType::renderOutlinedGlyph(uint32_t code, RenderedGlyph* glyph)
{
    const int glyphWidth = glyph->width;
    const int glyphHeight = glyph->height;
    // Copied first, because glyph->pixels belongs to the face, which is about to render again for
    // the outline.
    const std::vector<unsigned char> glyphCopy(glyph->pixels,
                                               glyph->pixels + static_cast<size_t>(glyphWidth) * glyphHeight);
    GlyphOutline outline;
    if (!_face->renderOutline(code, &outline)) {
        return false;
    }
    // From 64ths of a pixel to whole pixels, rounding down: 640 becomes 10 and -70 becomes -2.
    const int outlineMinX = static_cast<int>(outline.xMin >> 6);
    const int outlineMinY = static_cast<int>(outline.yMin >> 6);
    const int outlineMaxX = static_cast<int>(outline.xMax >> 6);
    const int outlineMaxY = static_cast<int>(outline.yMax >> 6);

    // Turns the rectangle back to y upwards, as the outline's box has it: a top of -20 and a
    // height of 24 give 20 for the maximum and -4 for the minimum.
    const int glyphMinX = static_cast<int>(glyph->rect.origin.x);
    const int glyphMaxX = glyphMinX + glyphWidth;
    const int glyphMinY = -glyphHeight - static_cast<int>(glyph->rect.origin.y);
    const int glyphMaxY = -static_cast<int>(glyph->rect.origin.y);

    // The box around both images. A glyph spanning x 0 to 12 and y -4 to 20, with an outline
    // spanning -2 to 14 and -6 to 22, needs 16 × 28 pixels with its top left at (-2, 22).
    const int blendMinX = std::min(outlineMinX, glyphMinX);
    const int blendMaxY = std::max(outlineMaxY, glyphMaxY);
    const int blendWidth = std::max(outlineMaxX, glyphMaxX) - blendMinX;
    const int blendHeight = blendMaxY - std::min(outlineMinY, glyphMinY);

    glyph->storage.assign(static_cast<size_t>(blendWidth) * blendHeight * 2, 0);
    unsigned char* image = glyph->storage.data();
    // Rows run from the top down, so an image starts as many rows below the top of the box as its
    // own maximum y lies under blendMaxY.
    for (int y = 0; y < outline.rows; ++y) {
        const size_t row = static_cast<size_t>(y + blendMaxY - outlineMaxY) * blendWidth;
        for (int x = 0; x < outline.width; ++x) {
            image[(row + x + outlineMinX - blendMinX) * 2] = outline.pixels[static_cast<size_t>(y) * outline.width + x];
        }
    }
    // With the numbers above, the glyph's first pixel lands in row 22 - 20 = 2, column 0 + 2 = 2,
    // and so in byte (2 × 16 + 2) × 2 + 1 = 69.
    for (int y = 0; y < glyphHeight; ++y) {
        const size_t row = static_cast<size_t>(y + blendMaxY - glyphMaxY) * blendWidth;
        for (int x = 0; x < glyphWidth; ++x) {
            image[(row + x + glyphMinX - blendMinX) * 2 + 1] = glyphCopy[static_cast<size_t>(y) * glyphWidth + x];
        }
    }
    // The top is moved down by the outline, so that the border does not raise the letter: -22 + 2
    // = -20, the top of the bare glyph. The left edge is not moved.
    glyph->rect = Rect(static_cast<float>(blendMinX), static_cast<float>(-blendMaxY) + _outlineSize,
                       static_cast<float>(blendWidth), static_cast<float>(blendHeight));
    glyph->width = blendWidth;
    glyph->height = blendHeight;
    glyph->pixels = glyph->storage.empty() ? nullptr : image;
    return true;
}

// x and y are the top left of everything written, the distance-field margin included. Nothing is
// checked against the page bounds, so the caller must have left room.
void FontFreeType::copyGlyphToPage(unsigned char* page, int x, int y, const RenderedGlyph& glyph) const
{
    constexpr size_t kPageWidth = FontAtlas::CACHE_TEXTURE_WIDTH;
    if (_distanceFieldEnabled) {
        const std::vector<unsigned char> field =
            makeDistanceField(glyph.pixels, glyph.width, glyph.height, DISTANCE_MAP_SPREAD);
        // The field is wider and higher than the glyph by the spread on each side, and takes one
        // byte per pixel.
        const size_t fieldWidth = static_cast<size_t>(glyph.width) + 2 * DISTANCE_MAP_SPREAD;
        const int fieldHeight = glyph.height + 2 * DISTANCE_MAP_SPREAD;
        for (int row = 0; row < fieldHeight; ++row) {
            std::memcpy(page + (static_cast<size_t>(y + row) * kPageWidth + x), field.data() + row * fieldWidth,
                        fieldWidth);
        }
        return;
    }
    const size_t bytesPerPixel = _outlineSize > 0.0f ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(glyph.width) * bytesPerPixel;
    for (int row = 0; row < glyph.height; ++row) {
        // Both page position and row length count in bytes: for an outlined glyph at x = 10, y = 3
        // the first row goes to (3 × 512 + 10) × 2 = 3092. A glyph without rows copies nothing.
        std::memcpy(page + (static_cast<size_t>(y + row) * kPageWidth + x) * bytesPerPixel,
                    glyph.pixels + row * rowBytes, rowBytes);
    }
}

} // namespace qf
