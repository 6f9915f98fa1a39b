#pragma once

#include "core/base/Ref.h"
#include "core/base/RefPtr.h"
#include "scene/label/Font.h"
#include "scene/label/LetterDefinitionIndex.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class FontFreeType;
class Texture2D;

// Where a character's glyph lies in the atlas and how it is placed: the texture rectangle in points,
// the offsets from the pen position in pixels, the advance in whole pixels.
struct LetterDefinition {
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int textureID = 0;
    bool validDefinition = false;
    int xAdvance = 0;
};

// Keyed by character: a UTF-16 unit, or the code point of a surrogate pair.
using LetterDefinitionMap = std::unordered_map<char32_t, LetterDefinition>;

// The character at index of UTF-16 text: the code point when a surrogate pair starts there, else the
// unit itself (a lone surrogate included). index must lie inside the text.
inline char32_t characterAt(const std::u16string& text, size_t index)
{
    const char16_t unit = text[index];
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
        text[index + 1] <= 0xDFFF) {
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
    }
    return unit;
}

// Whether the unit at index is the second half of a surrogate pair (its character is the one before).
inline bool isPairTail(const std::u16string& text, size_t index)
{
    return index > 0 && text[index] >= 0xDC00 && text[index] <= 0xDFFF && text[index - 1] >= 0xD800 &&
           text[index - 1] <= 0xDBFF;
}

// What a TrueType atlas did since it was made: glyphs rendered and rows of page pixels uploaded.
struct FontAtlasStatistics {
    int renderedGlyphs = 0;
    int uploads = 0;
    int uploadedRows = 0;
};

// The glyphs of one font at one size and style: letter definitions and the textures ("pages") that
// hold the pictures. A TrueType atlas renders glyphs into 512 × 512 pages as texts need them, row by
// row and page by page, uploading only the rows it touched; bitmap fonts and character maps fill their
// definitions once and have the font's texture as their only page. Shared through FontAtlasCache.
// Main thread only.
class FontAtlas : public Ref {
public:
    static constexpr int CACHE_TEXTURE_WIDTH = 512;
    static constexpr int CACHE_TEXTURE_HEIGHT = 512;
    static constexpr int LETTER_EDGE_EXTEND = 2;
    // Sent, in this order and with the atlas as user data, when its textures are purged.
    static constexpr const char* CMD_PURGE_FONTATLAS = "__qf_PURGE_FONTATLAS";
    static constexpr const char* CMD_RESET_FONTATLAS = "__qf_RESET_FONTATLAS";

    // A new atlas of the font (retained) holding one reference for the caller; for a TrueType font with
    // its first, empty page. Null when a page cannot be made.
    static FontAtlas* create(Font* font);
    ~FontAtlas() override;

    // Gives every character of the text (a unit, or a surrogate pair as one character) a definition,
    // rendering the glyphs that are new (TrueType only).
    // False for other fonts and when nothing was new. A glyph larger than a page is refused (logged)
    // and gets an invalid definition.
    bool prepareLetters(const std::u16string& utf16Text);

    // Whether every unit of the text is a character with a valid definition (no surrogate is).
    bool holdsValidLetters(const std::u16string& utf16Text) const
    {
        for (const char16_t unit : utf16Text) {
            const LetterDefinition* found = unit < 0xD800 || unit > 0xDFFF ? _letterIndex.find(unit) : nullptr;
            if (!found || !found->validDefinition) {
                return false;
            }
        }
        return true;
    }
    // Copies the definition when there is one; returns whether it is valid.
    bool getLetterDefinition(char32_t character, LetterDefinition* definition) const
    {
        const LetterDefinition* found = findLetterDefinition(character);
        if (!found) {
            return false;
        }
        *definition = *found;
        return found->validDefinition;
    }
    // The definition, valid or not, null when there is none. It stays in place until the
    // definitions are swapped or purged.
    const LetterDefinition* findLetterDefinition(char32_t character) const
    {
        const LetterDefinition* indexed = _letterIndex.find(character);
        return indexed ? indexed : findUnindexed(character);
    }
    // Stores or replaces.
    void addLetterDefinition(char32_t character, const LetterDefinition& definition);
    // Sizes and offsets times factor; advances times factor, truncated.
    void scaleLetterDefinitions(float factor);
    const LetterDefinitionMap& getLetterDefinitions() const { return _letterDefinitions; }
    void swapLetterDefinitions(LetterDefinitionMap& definitions);

    // Retained; replaces (and releases) a page already at index.
    void addTexture(Texture2D* texture, int index);
    // The page texture, null when there is none. Not retained for the caller.
    Texture2D* getTexture(int index) const;
    // Pages are numbered from 0 without gaps.
    int getPageCount() const { return static_cast<int>(_pages.size()); }

    // Pixels.
    float getLineHeight() const { return _lineHeight; }
    void setLineHeight(float height) { _lineHeight = height; }
    Font* getFont() const { return _font; }
    const FontAtlasStatistics& getStatistics() const { return _statistics; }

    // TrueType only: lets every page and definition go, so that the atlas starts again empty at page 0,
    // and sends CMD_PURGE_FONTATLAS, then CMD_RESET_FONTATLAS, through the director's event dispatcher.
    void purgeTextures();

private:
    struct CharsetConverter;

    explicit FontAtlas(Font* font);
    const LetterDefinition* findUnindexed(char32_t character) const;
    // Stores or replaces, and indexes.
    void storeLetterDefinition(char32_t character, const LetterDefinition& definition);
    // After the map was swapped or cleared: its entries, and only they, are indexed.
    void reindexLetterDefinitions();
    // A new zeroed page at the current page index.
    bool addEmptyPage();
    // The new characters of the text mapped to the font's character codes, in text order.
    std::vector<std::pair<char32_t, uint32_t>> codesOfNewCharacters(const std::u16string& utf16Text);
    uint32_t gb2312Code(char16_t unit);
    // Renders the glyph of code into the page and fills definition.
    void renderLetter(char32_t character, uint32_t code, int* uploadStartY, LetterDefinition* definition);
    void uploadRows(int startY, int rows);
    int bytesPerPixel() const;

    std::vector<RefPtr<Texture2D>> _pages;
    // The store of the definitions; the index points into it.
    LetterDefinitionMap _letterDefinitions;
    LetterDefinitionIndex _letterIndex;
    float _lineHeight = 0.0f;
    RefPtr<Font> _font;
    FontFreeType* _fontFreeType = nullptr;
    std::unique_ptr<CharsetConverter> _converter;
    int _currentPage = 0;
    std::vector<unsigned char> _currentPageData;
    float _currentPageOriginX = 0.0f;
    float _currentPageOriginY = 0.0f;
    int _letterPadding = 0; // the glyph margin: 2 × the distance-map spread for distance fields
    int _letterEdgeExtend = 0;
    int _fontAscender = 0;
    int _currentLineHeight = 0;
    FontAtlasStatistics _statistics;
};

} // namespace qf
