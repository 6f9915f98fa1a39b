/*
 * Keeps the glyph pictures of a font in texture pages, with a definition per character telling
 * where its picture lies and how to place it. For a FreeType font, prepareLetters finds the
 * characters without a definition, renders each into a page buffer in memory, packed left to right
 * in rows, and uploads the rows that changed. For other fonts, pages and definitions come in
 * through addTexture and addLetterDefinition. The letter index points into the definition map, so
 * the two must change together. purgeTextures empties everything and notifies listeners.
 */
#include "scene/label/FontAtlas.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/events/EventDispatcher.h"
#include "renderer/Texture2D.h"
#include "scene/label/FontFreeType.h"

#include <iconv.h>

#include <algorithm>
#include <new>
#include <unordered_set>

namespace qf {

namespace {

constexpr int kPageWidth = FontAtlas::CACHE_TEXTURE_WIDTH;
constexpr int kPageHeight = FontAtlas::CACHE_TEXTURE_HEIGHT;
// The value iconv_open returns on failure. It is const and not constexpr because a
// reinterpret_cast is not allowed in a constant expression.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

} // namespace

// UTF-16 units to the codes of a font whose only character map is GB2312, opened on first use.
struct FontAtlas::CharsetConverter {
    iconv_t handle = kNoConverter;

    // The byte order is named so that it matches the low byte first that gb2312Code writes. With
    // //TRANSLIT, iconv may substitute a similar character for one that GBK lacks.
    CharsetConverter() : handle(iconv_open("GBK//TRANSLIT", "UTF-16LE"))
    {
        if (handle == kNoConverter) {
            log("FontAtlas: no converter from UTF-16 to GBK; GB2312 characters beyond ASCII get code 0");
        }
    }
    // A copy would close the same handle twice.
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;
    ~CharsetConverter()
    {
        if (handle != kNoConverter) {
            iconv_close(handle);
        }
    }
};

// The cast gives null for the other kinds of font; the FreeType steps below and in the other
// methods test this pointer.
FontAtlas::FontAtlas(Font* font) : _font(font), _fontFreeType(dynamic_cast<FontFreeType*>(font))
{
    if (!_fontFreeType) {
        return;
    }
    _lineHeight = static_cast<float>(_fontFreeType->getMaxHeight());
    _fontAscender = _fontFreeType->getAscender();
    _letterEdgeExtend = LETTER_EDGE_EXTEND;
    // The distance field adds its spread on both sides of a glyph, hence twice the spread.
    _letterPadding = _fontFreeType->isDistanceFieldEnabled() ? 2 * FontFreeType::DISTANCE_MAP_SPREAD : 0;
    // An outline grows a line above and below: a size of 2 adds 4 pixels.
    if (_fontFreeType->getOutlineSize() > 0.0f) {
        _lineHeight += 2.0f * _fontFreeType->getOutlineSize();
    }
}

// Defaulted here and not in the class, since destroying the converter needs its complete type.
FontAtlas::~FontAtlas() = default;

// A FreeType atlas gets its first page at once, and without that page the result is null. Other
// atlases start with no page.
FontAtlas* FontAtlas::create(Font* font)
{
    auto* atlas = new (std::nothrow) FontAtlas(font);
    if (atlas && atlas->_fontFreeType && !atlas->addEmptyPage()) {
        atlas->release();
        return nullptr;
    }
    return atlas;
}

// Pages with an outline use two bytes a pixel (AI88), the others one (A8). Buffer size, texture
// format and upload offsets all depend on this answer.
int FontAtlas::bytesPerPixel() const
{
    return _fontFreeType && _fontFreeType->getOutlineSize() > 0.0f ? 2 : 1;
}

bool FontAtlas::addEmptyPage()
{
    // The buffer is cleared for the new page, so the previous page's rows must have been uploaded
    // before this call.
    const size_t bytes = static_cast<size_t>(kPageWidth) * kPageHeight * bytesPerPixel();
    _currentPageData.assign(bytes, 0);
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return false;
    }
    const auto format = bytesPerPixel() == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
    if (!texture->initWithData(_currentPageData.data(), static_cast<ssize_t>(bytes), format, kPageWidth, kPageHeight,
                               Size(kPageWidth, kPageHeight))) {
        log("FontAtlas: page %d could not be made", _currentPage);
        texture->release();
        return false;
    }
    texture->setAntiAliasTexParameters();
    addTexture(texture, _currentPage);
    // Gives up the reference from new; the page list keeps the texture from here on.
    texture->release();
    return true;
}

// An index past the end grows the list, leaving null pages between; an index in use has its
// texture replaced, and a negative one is ignored.
void FontAtlas::addTexture(Texture2D* texture, int index)
{
    if (index < 0) {
        return;
    }
    if (static_cast<size_t>(index) >= _pages.size()) {
        _pages.resize(static_cast<size_t>(index) + 1);
    }
    _pages[static_cast<size_t>(index)] = texture;
}

Texture2D* FontAtlas::getTexture(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < _pages.size() ? _pages[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

const LetterDefinition* FontAtlas::findUnindexed(char32_t character) const
{
    const auto found = _letterDefinitions.find(character);
    return found == _letterDefinitions.end() ? nullptr : &found->second;
}

void FontAtlas::addLetterDefinition(char32_t character, const LetterDefinition& definition)
{
    storeLetterDefinition(character, definition);
}

void FontAtlas::storeLetterDefinition(char32_t character, const LetterDefinition& definition)
{
    // A map's entries stay in place as it grows: the index may point at them.
    LetterDefinition& stored = _letterDefinitions[character];
    stored = definition;
    _letterIndex.set(character, &stored);
}

// After the swap the index would still point at entries that now belong to the caller's map, so it
// is rebuilt.
void FontAtlas::swapLetterDefinitions(LetterDefinitionMap& definitions)
{
    _letterDefinitions.swap(definitions);
    reindexLetterDefinitions();
}

void FontAtlas::reindexLetterDefinitions()
{
    _letterIndex.clear();
    for (const auto& entry : _letterDefinitions) {
        _letterIndex.set(entry.first, &entry.second);
    }
}

// Entries are changed in place, so the index stays valid. The advance is cut to a whole number: 7
// scaled by 1.5 gives 10. Texture positions are left alone.
void FontAtlas::scaleLetterDefinitions(float factor)
{
    for (auto& entry : _letterDefinitions) {
        LetterDefinition& definition = entry.second;
        definition.width *= factor;
        definition.height *= factor;
        definition.offsetX *= factor;
        definition.offsetY *= factor;
        definition.xAdvance = static_cast<int>(static_cast<float>(definition.xAdvance) * factor);
    }
}

// Gives each new character once, in order of first appearance, with the code the font knows it by.
// Needs a FreeType font; an encoding other than Unicode or GB2312 gives an empty list.
std::vector<std::pair<char32_t, uint32_t>> FontAtlas::codesOfNewCharacters(const std::u16string& utf16Text)
{
    std::vector<std::pair<char32_t, uint32_t>> codes;
    const FontEncoding encoding = _fontFreeType->getEncoding();
    if (encoding != kFontEncodingUnicode && encoding != kFontEncodingGB2312) {
        return codes;
    }
    std::unordered_set<char32_t> seen;
    for (size_t index = 0; index < utf16Text.size(); ++index) {
        if (isPairTail(utf16Text, index)) {
            continue;
        }
        const char32_t character = characterAt(utf16Text, index);
        // Definitions are stored only after this list is complete, so the set is what catches a
        // repeat within the text: "ABA" gives A and B.
        if (findLetterDefinition(character) || !seen.insert(character).second) {
            continue;
        }
        // GB2312 has no characters beyond the Basic Multilingual Plane.
        const bool beyondBmp = character > 0xFFFF;
        const uint32_t code = encoding == kFontEncodingUnicode ? static_cast<uint32_t>(character)
                              : beyondBmp                      ? 0
                                                               : gb2312Code(static_cast<char16_t>(character));
        codes.emplace_back(character, code);
    }
    return codes;
}

// Each unit on its own, so that a unit of one GBK byte never shifts the codes of the units after it.
uint32_t FontAtlas::gb2312Code(char16_t unit)
{
    // ASCII has the same codes in GBK and needs no converter.
    if (unit < 0x80) {
        return unit;
    }
    if (!_converter) {
        _converter = std::make_unique<CharsetConverter>();
    }
    if (_converter->handle == kNoConverter) {
        return 0;
    }
    // U+4E2D goes in as the bytes 2D 4E and comes out as D6 D0, which makes the code 0xD6D0.
    char input[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    unsigned char output[4] = {};
    char* in = input;
    char* out = reinterpret_cast<char*>(output);
    size_t inLeft = sizeof(input);
    size_t outLeft = sizeof(output);
    // A call without buffers puts the converter back in its initial state, so an earlier failed
    // conversion cannot affect this one.
    iconv(_converter->handle, nullptr, nullptr, nullptr, nullptr);
    if (iconv(_converter->handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        return 0;
    }
    // The number of bytes written decides the form of the code; anything but one or two bytes
    // gives 0.
    switch (sizeof(output) - outLeft) {
    case 1:
        return output[0];
    case 2:
        return (uint32_t(output[0]) << 8) | output[1];
    default:
        return 0;
    }
}

// Returns true when definitions were added. A definition is stored for each new character,
// including one that could not be drawn.
bool FontAtlas::prepareLetters(const std::u16string& utf16Text)
{
    if (!_fontFreeType) {
        return false;
    }
    const auto codes = codesOfNewCharacters(utf16Text);
    if (codes.empty()) {
        return false;
    }
    // After a purge the atlas starts again with an empty first page.
    if (!getTexture(_currentPage) && !addEmptyPage()) {
        return false;
    }
    // Uploading starts at the current row, because new glyphs may join it. If that row starts at
    // 40 with height 20 and the text opens another of height 24, the origin moves to 60 and 60 −
    // 40 + 24 = 44 rows are sent.
    int uploadStartY = static_cast<int>(_currentPageOriginY);
    for (const auto& entry : codes) {
        LetterDefinition definition;
        renderLetter(entry.first, entry.second, &uploadStartY, &definition);
        storeLetterDefinition(entry.first, definition);
    }
    uploadRows(uploadStartY, static_cast<int>(_currentPageOriginY) - uploadStartY + _currentLineHeight);
    return true;
}

void FontAtlas::renderLetter(char32_t character, uint32_t code, int* uploadStartY, LetterDefinition* definition)
{
    RenderedGlyph glyph;
    _fontFreeType->renderGlyph(code, &glyph);
    ++_statistics.renderedGlyphs;
    definition->xAdvance = glyph.advance;
    if (!glyph.pixels || glyph.width <= 0 || glyph.height <= 0) {
        // No picture, as for a space: it still advances the pen when the font says so.
        definition->validDefinition = glyph.advance != 0;
        _currentPageOriginX += 1.0f;
        return;
    }

    // Padding and edge extend are totals for both sides; half of each is the margin on one side.
    const int adjustForDistanceMap = _letterPadding / 2;
    const int adjustForExtend = _letterEdgeExtend / 2;
    const float width = glyph.rect.size.width + static_cast<float>(_letterPadding + _letterEdgeExtend);
    const float height = glyph.rect.size.height + static_cast<float>(_letterPadding + _letterEdgeExtend);
    // The pixels copyGlyphToPage writes, from the glyph's place in the row.
    const int footprintWidth = adjustForExtend + glyph.width + _letterPadding;
    const int footprintHeight = adjustForExtend + glyph.height + _letterPadding;
    // Checked before any page state changes, since neither a new row nor a new page would make
    // room for such a glyph.
    if (width > kPageWidth || height > kPageHeight || footprintWidth > kPageWidth || footprintHeight > kPageHeight) {
        log("FontAtlas: the glyph of U+%04X (%d × %d pixels) is larger than a %d × %d page; it is not drawn",
            static_cast<unsigned>(character), glyph.width, glyph.height, kPageWidth, kPageHeight);
        *definition = LetterDefinition();
        return;
    }

    bool rowBroke = false;
    // The larger of the defined width and the written width must fit, so that copying never runs
    // past the right edge.
    if (_currentPageOriginX + std::max(width, static_cast<float>(footprintWidth)) > kPageWidth) {
        _currentPageOriginY += static_cast<float>(_currentLineHeight);
        _currentLineHeight = 0;
        _currentPageOriginX = 0.0f;
        rowBroke = true;
    }
    // A new row must have room for a full line, not just for this glyph; a glyph taller than the
    // rest of the page also forces a new page.
    const bool pageFull = (rowBroke && _currentPageOriginY + _lineHeight + static_cast<float>(_letterPadding + _letterEdgeExtend) >= kPageHeight)
                          || _currentPageOriginY + static_cast<float>(footprintHeight) > kPageHeight;
    if (pageFull) {
        // This must come before the page number changes and addEmptyPage clears the buffer, or the
        // finished rows would be lost. The upload start then returns to 0 for the new page.
        uploadRows(*uploadStartY, kPageHeight - *uploadStartY);
        *uploadStartY = 0;
        _currentPageOriginX = 0.0f;
        _currentPageOriginY = 0.0f;
        _currentLineHeight = 0;
        ++_currentPage;
        if (!addEmptyPage()) {
            *definition = LetterDefinition();
            return;
        }
    }

    // The tallest glyph so far sets the row's height, and with it the start of the next row.
    _currentLineHeight = std::max(_currentLineHeight, glyph.height + _letterPadding + _letterEdgeExtend);
    _fontFreeType->copyGlyphToPage(_currentPageData.data(), static_cast<int>(_currentPageOriginX) + adjustForExtend,
                                   static_cast<int>(_currentPageOriginY) + adjustForExtend, glyph);

    const float scale = Director::getInstance()->getContentScaleFactor();
    definition->validDefinition = true;
    // The margins around the picture move its corner up and left, so the offsets shrink by the
    // same amount and the glyph itself stays in place.
    definition->offsetX = glyph.rect.origin.x - static_cast<float>(adjustForDistanceMap + adjustForExtend);
    definition->offsetY = static_cast<float>(_fontAscender) + glyph.rect.origin.y
                          - static_cast<float>(adjustForDistanceMap + adjustForExtend);
    // Position and size are divided by the content scale: at scale 2, a glyph at pixel 100 with
    // width 30 gets U = 50 and width 15. The offsets and the advance are not divided here.
    definition->U = _currentPageOriginX / scale;
    definition->V = _currentPageOriginY / scale;
    definition->textureID = _currentPage;
    definition->width = width / scale;
    definition->height = height / scale;
    // One column stays free between neighbours in a row.
    _currentPageOriginX += width + 1.0f;
}

// Sends whole rows of the current page, which lie together in the buffer, so one offset is enough.
// Rows past the bottom are cut off; with none left, or no texture, nothing is sent.
void FontAtlas::uploadRows(int startY, int rows)
{
    rows = std::min(rows, kPageHeight - startY);
    Texture2D* page = getTexture(_currentPage);
    if (rows <= 0 || !page) {
        return;
    }
    const size_t offset = static_cast<size_t>(startY) * kPageWidth * bytesPerPixel();
    page->updateWithData(_currentPageData.data() + offset, 0, startY, kPageWidth, rows);
    ++_statistics.uploads;
    _statistics.uploadedRows += rows;
}

// Has an effect only for a FreeType font, whose glyphs can be rendered again on demand.
void FontAtlas::purgeTextures()
{
    if (!_fontFreeType) {
        return;
    }
    _pages.clear();
    _currentPage = 0;
    _currentLineHeight = 0;
    _currentPageOriginX = 0.0f;
    _currentPageOriginY = 0.0f;
    _letterDefinitions.clear();
    // The index still points at the entries just destroyed, so it must be emptied before anyone
    // looks up a letter.
    reindexLetterDefinitions();
    std::fill(_currentPageData.begin(), _currentPageData.end(), 0);

    // The handlers may give back the last reference of this atlas.
    RefPtr<FontAtlas> keepAlive(this);
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Both events go out once the atlas is empty, the purge before the reset, so a handler that
    // prepares letters again starts on a fresh first page.
    dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
    dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
}

} // namespace qf
