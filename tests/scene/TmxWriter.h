/*
 * Builds map text from the inside out: GIDs become tile elements, CSV or base64 of plain or
 * compressed bytes, data wraps that for a layer, and layers, tilesets and object groups are joined
 * into the body given to map. The element builders end their text with a line break, so callers
 * concatenate the pieces in document order. Text is inserted as given, without XML escaping, so
 * names and values must already be valid inside a quoted attribute. An optional attributes
 * argument is pasted straight after a closing quote and therefore has to begin with a space. The
 * only state that changes is the id counter in layer.
 */
#pragma once

// TMX map text for the tests, shaped as the usual map editor saves it (with the attributes the engine
// does not read), and the layer data in each encoding the format has.

#include "core/base/Base64.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qf::test::tmx {

// The order matters: name and data use the value as an index into their tables, so a new encoding
// needs an entry at the same place in both and a case in dataText.
enum class Encoding { XML, BASE64, ZLIB, GZIP, CSV };

inline const char* name(Encoding encoding)
{
    static const char* const kNames[] = {"xml", "base64", "zlib", "gzip", "csv"};
    return kNames[static_cast<int>(encoding)];
}

// GIDs as the format stores them: four bytes each, little-endian.
inline std::string gidBytes(const std::vector<uint32_t>& gids)
{
    std::string bytes;
    for (uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The cast keeps the low eight bits, so GID 258 is written as the bytes 2, 1, 0, 0
            // whatever the byte order of the machine.
            bytes += static_cast<char>(gid >> shift);
        }
    }
    return bytes;
}

// windowBits 15 writes a zlib stream, 31 a gzip stream.
inline std::string compressed(const std::string& bytes, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it can be asked for only after deflateInit2.
    // The buffer has to take the whole result, because deflate is called just once, with Z_FINISH.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    // zlib declares its input pointer without const but only reads through it, so the caller's
    // string stays unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, Z_FINISH);
    // Cuts the unused zero bytes off the buffer; left in, they would be encoded as part of the
    // data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string base64(const std::string& bytes)
{
    // The length is passed explicitly because GID bytes are full of zeros, which would end a C
    // string early.
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The text of a data element of the encoding, wrapped as the editor wraps it.
inline std::string dataText(const std::vector<uint32_t>& gids, Encoding encoding, int width)
{
    // The width matters only for CSV, where it must not be 0 once there are two or more GIDs. The
    // line breaks and spaces around the base64 text are part of the element, so a reader has to
    // skip them.
    switch (encoding) {
    case Encoding::BASE64:
        return "\n   " + base64(gidBytes(gids)) + "\n  ";
    case Encoding::ZLIB:
        return "\n   " + base64(compressed(gidBytes(gids), 15)) + "\n  ";
    case Encoding::GZIP:
        return "\n   " + base64(compressed(gidBytes(gids), 31)) + "\n  ";
    case Encoding::CSV: {
        // Rows end in a comma but the last; a line break before the first row and after the last.
        std::string text = "\n";
        for (size_t i = 0; i < gids.size(); ++i) {
            text += std::to_string(gids[i]);
            if (i + 1 < gids.size()) {
                // With width 2 the GIDs 1, 2, 3, 4 become "1,2,", a line break and "3,4".
                text += ((i + 1) % static_cast<size_t>(width) == 0) ? ",\n" : ",";
            }
        }
        return text + "\n";
    }
    case Encoding::XML: {
        std::string text = "\n";
        for (uint32_t gid : gids) {
            text += "   <tile gid=\"" + std::to_string(gid) + "\"/>\n";
        }
        return text + "  ";
    }
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "";
}

inline std::string data(const std::vector<uint32_t>& gids, Encoding encoding, int width)
{
    // In the order of Encoding; XML comes first with no attributes, which is how the format marks
    // tile elements.
    static const char* const kAttributes[] = {
        "",
        " encoding=\"base64\"",
        " encoding=\"base64\" compression=\"zlib\"",
        " encoding=\"base64\" compression=\"gzip\"",
        " encoding=\"csv\"",
    };
    return std::string("  <data") + kAttributes[static_cast<int>(encoding)] + ">" + dataText(gids, encoding, width) +
           "</data>\n";
}

inline std::string property(const std::string& name, const std::string& value)
{
    return "   <property name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

inline std::string properties(const std::string& body)
{
    return "  <properties>\n" + body + "  </properties>\n";
}

inline std::string layer(const std::string& layerName, int width, int height, const std::string& body,
                         const std::string& attributes = "")
{
    // Shared by all callers in the program and counted up from 1, so ids are unique, but the same
    // arguments give different text on each call.
    static int id = 0;
    return " <layer id=\"" + std::to_string(++id) + "\" name=\"" + layerName + "\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\"" + attributes + ">\n" + body + " </layer>\n";
}

// A tileset of one image of columns × rows tiles of tileWidth × tileHeight pixels.
inline std::string tilesetBody(const std::string& image, int tileWidth, int tileHeight, int columns, int rows,
                               const std::string& tiles = "")
{
    // The image size follows from the grid: 2 × 2 tiles of 8 × 8 pixels declare a 16 × 16 image,
    // which the real picture should match.
    return "  <image source=\"" + image + "\" width=\"" + std::to_string(columns * tileWidth) + "\" height=\"" +
           std::to_string(rows * tileHeight) + "\"/>\n" + tiles;
}

inline std::string tilesetAttributes(const std::string& tilesetName, int tileWidth, int tileHeight, int columns,
                                     int rows)
{
    // Starts without a space, so the caller supplies the one before it. The tile count is derived
    // as columns × rows.
    return "name=\"" + tilesetName + "\" tilewidth=\"" + std::to_string(tileWidth) + "\" tileheight=\"" +
           std::to_string(tileHeight) + "\" tilecount=\"" + std::to_string(columns * rows) + "\" columns=\"" +
           std::to_string(columns) + "\"";
}

inline std::string tileset(int firstGid, const std::string& tilesetName, const std::string& image, int tileWidth,
                           int tileHeight, int columns, int rows, const std::string& tiles = "")
{
    return " <tileset firstgid=\"" + std::to_string(firstGid) + "\" " +
           tilesetAttributes(tilesetName, tileWidth, tileHeight, columns, rows) + ">\n" +
           tilesetBody(image, tileWidth, tileHeight, columns, rows, tiles) + " </tileset>\n";
}

// An external tileset file (.tsx) and the map's reference to it.
inline std::string tsxFile(const std::string& tilesetName, const std::string& image, int tileWidth, int tileHeight,
                           int columns, int rows, const std::string& tiles = "")
{
    // There is no firstgid here: it belongs to the map, so tilesetReference gives it and several
    // maps can number the same file differently.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" tiledversion=\"1.10.2\" " +
           tilesetAttributes(tilesetName, tileWidth, tileHeight, columns, rows) + ">\n" +
           tilesetBody(image, tileWidth, tileHeight, columns, rows, tiles) + "</tileset>\n";
}

inline std::string tilesetReference(int firstGid, const std::string& source)
{
    return " <tileset firstgid=\"" + std::to_string(firstGid) + "\" source=\"" + source + "\"/>\n";
}

inline std::string map(const std::string& orientation, int width, int height, int tileWidth, int tileHeight,
                       const std::string& body, const std::string& attributes = "")
{
    // Width and height count tiles, while tileWidth and tileHeight are in pixels.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" tiledversion=\"1.10.2\" orientation=\"" +
           orientation + "\" renderorder=\"right-down\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" tilewidth=\"" + std::to_string(tileWidth) + "\" tileheight=\"" +
           std::to_string(tileHeight) + "\" infinite=\"0\" nextlayerid=\"9\" nextobjectid=\"9\"" + attributes + ">\n" +
           body + "</map>\n";
}

inline std::string objectGroup(const std::string& groupName, const std::string& objects,
                               const std::string& attributes = "")
{
    return " <objectgroup id=\"7\" name=\"" + groupName + "\"" + attributes + ">\n" + objects + " </objectgroup>\n";
}

} // namespace qf::test::tmx
