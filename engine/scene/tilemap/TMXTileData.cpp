/*
 * Turns the text of a layer's data into a block of 32-bit gids, one per cell. The encoding flags
 * choose between base64, optionally compressed, and CSV. Both paths accept only data that holds
 * exactly the expected number of cells; otherwise they log the reason and return null. A
 * successful result is a heap block that the caller must release with std::free.
 */
#include "scene/tilemap/TMXTileData.h"

#include "core/base/Base64.h"
#include "core/base/Log.h"
#include "core/files/ZipUtils.h"
#include "scene/tilemap/TMXCodes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

constexpr size_t kGidBytes = 4;

// A fixed set of characters, so the result does not depend on the locale as std::isspace would.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// GIDs are stored little-endian, four bytes each, in cell order; the block is used in place.
uint32_t* gidsInPlace(unsigned char* bytes, size_t count)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* gid = bytes + i * kGidBytes;
        // The top byte is widened to unsigned first, because shifting a promoted int by 24 could
        // reach its sign bit.
        const uint32_t value = gid[0] | (gid[1] << 8) | (gid[2] << 16) | (uint32_t{gid[3]} << 24);
        std::memcpy(bytes + i * kGidBytes, &value, kGidBytes);
    }
#else
    (void)count;
#endif
    return reinterpret_cast<uint32_t*>(bytes);
}

uint32_t* decodeBase64(const std::string& text, bool compressed, size_t cellCount, const std::string& layerName)
{
    const size_t expected = cellCount * kGidBytes;
    // base64Decode takes its length as an unsigned int; a longer text would be cut short by the
    // cast below.
    if (text.size() > UINT_MAX) {
        log("TMXMapInfo: layer \"%s\": its base64 text is too long", layerName.c_str());
        return nullptr;
    }
    unsigned char* decoded = nullptr;
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<unsigned int>(text.size()), &decoded);
    if (!decoded) {
        log("TMXMapInfo: layer \"%s\": its base64 text does not decode", layerName.c_str());
        return nullptr;
    }
    unsigned char* bytes = decoded;
    size_t length = static_cast<size_t>(decodedLength);
    if (compressed) {
        unsigned char* inflated = nullptr;
        const ssize_t inflatedLength = ZipUtils::inflateMemoryWithLimit(
            decoded, decodedLength, &inflated, static_cast<ssize_t>(expected), expected);
        // The compressed bytes are no longer needed whether or not inflating worked, so freeing
        // them before the check covers both outcomes.
        std::free(decoded);
        if (!inflated) {
            log("TMXMapInfo: layer \"%s\": its data does not inflate to %zu tiles", layerName.c_str(), cellCount);
            return nullptr;
        }
        bytes = inflated;
        length = static_cast<size_t>(inflatedLength);
    }
    // Readers index the block by cell, so a short one would be read past its end. A 10 × 10 layer
    // needs exactly 400 bytes.
    if (length != expected) {
        log("TMXMapInfo: layer \"%s\": its data holds %zu bytes, expected %zu for %zu tiles", layerName.c_str(),
            length, expected, cellCount);
        std::free(bytes);
        return nullptr;
    }
    return gidsInPlace(bytes, cellCount);
}

// One CSV cell: its number, and whether the cell is written as one.
struct CsvCell {
    uint32_t gid;
    bool number;
};

// An unsigned decimal after leading white space, up to the first other character; no digit gives 0,
// and numbers beyond 32 bits saturate. The cell is a number when digits and white space are all it
// holds.
CsvCell csvCell(const char* begin, const char* end)
{
    while (begin < end && isSpace(*begin)) {
        ++begin;
    }
    const char* digits = begin;
    uint64_t value = 0;
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin) {
        // Stopping at 2^32 keeps the next multiplication within 64 bits however many digits
        // follow, and still marks the number as too large: "4294967300" ends up as 4294967295.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*begin - '0'), uint64_t{UINT32_MAX} + 1);
    }
    // "12 " is the number 12, "12x" gives 12 but does not count as a number, and an empty cell
    // gives 0 and does not count either.
    const bool whole = begin > digits && std::all_of(begin, end, isSpace);
    return {value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value), whole};
}

// Calls cell(value) for every cell of CSV text: lines split at "\n", cells at ","; a comma that ends a
// line, a blank line and trailing white space (a "\r" included) add no cell.
template <class Cell>
void forEachCsvCell(const std::string& text, Cell&& cell)
{
    const char* cursor = text.data();
    const char* const textEnd = cursor + text.size();
    while (cursor < textEnd) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(textEnd - cursor)));
        const char* end = lineEnd ? lineEnd : textEnd;
        while (end > cursor && isSpace(end[-1])) {
            --end;
        }
        // Runs after the white space is gone, so "1,2,\r" loses the "\r" and then the comma,
        // leaving two cells. Just one comma is dropped.
        if (end > cursor && end[-1] == ',') {
            --end;
        }
        // The condition looks at the line and not at start, so empty cells still count: "1,,2" has
        // three cells, and so has "1,2,,", whose last one is empty.
        for (const char* start = cursor; end > cursor;) {
            const auto* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<size_t>(end - start)));
            cell(csvCell(start, comma ? comma : end));
            if (!comma) {
                break;
            }
            start = comma + 1;
        }
        cursor = lineEnd ? lineEnd + 1 : textEnd;
    }
}

uint32_t* decodeCsv(const std::string& text, size_t cellCount, const std::string& layerName)
{
    size_t found = 0;
    // Counting first means nothing is allocated for a wrong count, and the second pass over the
    // same text cannot write past the block.
    forEachCsvCell(text, [&found](CsvCell) { ++found; });
    if (found != cellCount) {
        log("TMXMapInfo: layer \"%s\": its CSV data holds %zu tiles, expected %zu", layerName.c_str(), found,
            cellCount);
        return nullptr;
    }
    // Uses malloc so that the caller can free the result the same way as a base64 block.
    auto* tiles = static_cast<uint32_t*>(std::malloc(cellCount * sizeof(uint32_t)));
    if (!tiles) {
        log("TMXMapInfo: layer \"%s\": no memory for %zu tiles", layerName.c_str(), cellCount);
        return nullptr;
    }
    size_t index = 0;
    size_t notNumbers = 0;
    size_t firstNotNumber = 0;
    forEachCsvCell(text, [&](CsvCell cell) {
        // The increment counts every bad cell, while the comparison holds only for the first,
        // whose zero-based index is kept for a single log line.
        if (!cell.number && notNumbers++ == 0) {
            firstNotNumber = index;
        }
        tiles[index++] = cell.gid;
    });
    if (notNumbers > 0) {
        log("TMXMapInfo: layer \"%s\": %zu cells of its CSV data are not numbers (the first is cell %zu); they "
            "read as the number they start with, 0 without one",
            layerName.c_str(), notNumbers, firstNotNumber);
    }
    return tiles;
}

} // namespace

uint32_t* decodeTMXTileData(const std::string& text, int encoding, size_t cellCount, const std::string& layerName)
{
    // The encoding is a set of bits. Base64 is tested first, and the compression bits matter only
    // together with it.
    if (encoding & TMXLayerAttrib::BASE64) {
        return decodeBase64(text, (encoding & (TMXLayerAttrib::GZIP | TMXLayerAttrib::ZLIB)) != 0, cellCount,
                            layerName);
    }
    if (encoding & TMXLayerAttrib::CSV) {
        return decodeCsv(text, cellCount, layerName);
    }
    // Neither encoding bit is set: the result is null and, unlike the other failures, nothing is
    // logged.
    return nullptr;
}

} // namespace qf
