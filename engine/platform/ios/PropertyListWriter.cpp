/*
 * Serialises a Value tree to XML text in memory, then hands the finished text to writeFileWhole.
 * toXml accepts only a container as root and frames it with header and footer; appendValue and
 * appendContainerBody call each other down the tree, and appendElement writes the leaves and
 * dictionary keys. They all append to one string and return false at the first value that cannot
 * be written, which leaves partial text in that string, so the output counts only when the result
 * is true.
 */
#include "platform/ios/PropertyList.h"
#include "platform/ios/PropertyListFormats.h"

#include "core/files/WholeFileWrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qf::PropertyList {

namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Escapes what tinyxml2 would otherwise change on reading: markup characters, carriage returns
// (line ends are normalised) and text of nothing but white space (dropped). False for a NUL,
// which XML cannot hold.
bool appendEscaped(const std::string& text, std::string* out)
{
    // Numeric references keep blank text alive: a newline and a tab become "&#10;&#9;", while the
    // space in "a b" is written as it is. An empty string also counts as blank here, but the loop
    // has nothing to escape.
    const bool onlyWhiteSpace = text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
    for (const char c : text) {
        switch (c) {
        case '\0':
            return false;
        case '&':
            *out += "&amp;";
            break;
        case '<':
            *out += "&lt;";
            break;
        case '>':
            *out += "&gt;";
            break;
        case '\r':
            *out += "&#13;";
            break;
        default:
            if (onlyWhiteSpace) {
                *out += "&#" + std::to_string(static_cast<int>(c)) + ";";
            } else {
                *out += c;
            }
            break;
        }
    }
    return true;
}

bool appendElement(const char* tag, const std::string& text, int depth, std::string* out)
{
    out->append(static_cast<size_t>(depth), '\t');
    *out += '<';
    *out += tag;
    *out += '>';
    if (!appendEscaped(text, out)) {
        return false;
    }
    *out += "</";
    *out += tag;
    *out += ">\n";
    return true;
}

// The shortest text that reads back as the same number.
template <typename Number>
std::string formatReal(Number number)
{
    // Infinities and NaN are spelled out here because to_chars would write them as "inf" and
    // "nan", without the plus sign or the full word.
    if (std::isinf(number)) {
        return number > 0 ? "+infinity" : "-infinity";
    }
    if (std::isnan(number)) {
        return "nan";
    }
    char buffer[64];
    // The overload for the argument's own type matters: 0.1f gives "0.1", whereas the same float
    // widened to double would need "0.10000000149011612". The buffer is ample for the shortest
    // form, so the result's error code is not consulted.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
    return std::string(buffer, result.ptr);
}

bool appendValue(const Value& value, int depth, std::string* out);

bool appendContainerBody(const char* tag, const std::vector<std::pair<const std::string*, const Value*>>& entries,
                         int depth, std::string* out)
{
    // The root has depth 0, so containers may sit at depths 0 to 63 and one at depth 64 fails the
    // whole write. Plain values inside the deepest container are still accepted, since only
    // containers are checked.
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    out->append(static_cast<size_t>(depth), '\t');
    if (entries.empty()) {
        *out += '<';
        *out += tag;
        *out += "/>\n";
        return true;
    }
    *out += '<';
    *out += tag;
    *out += ">\n";
    for (const auto& [key, element] : entries) {
        // A null key marks an array element. Dictionary entries write their key first, at the same
        // depth as the value, because a plist dict pairs them by position.
        if (key && !appendElement("key", *key, depth + 1, out)) {
            return false;
        }
        if (!appendValue(*element, depth + 1, out)) {
            return false;
        }
    }
    out->append(static_cast<size_t>(depth), '\t');
    *out += "</";
    *out += tag;
    *out += ">\n";
    return true;
}

bool appendValue(const Value& value, int depth, std::string* out)
{
    using Type = Value::Type;
    switch (value.getType()) {
    case Type::BYTE:
    case Type::INTEGER:
        return appendElement("integer", std::to_string(value.asInt()), depth, out);
    case Type::UNSIGNED:
        // Unsigned values have their own accessor so that those above 2147483647 are written as
        // positive numbers.
        return appendElement("integer", std::to_string(value.asUnsignedInt()), depth, out);
    case Type::FLOAT:
        return appendElement("real", formatReal(value.asFloat()), depth, out);
    case Type::DOUBLE:
        return appendElement("real", formatReal(value.asDouble()), depth, out);
    case Type::BOOLEAN:
        out->append(static_cast<size_t>(depth), '\t');
        *out += value.asBool() ? "<true/>\n" : "<false/>\n";
        return true;
    case Type::STRING:
        return appendElement("string", value.asString(), depth, out);
    case Type::VECTOR: {
        std::vector<std::pair<const std::string*, const Value*>> entries;
        for (const Value& element : value.asValueVector()) {
            entries.emplace_back(nullptr, &element);
        }
        return appendContainerBody("array", entries, depth, out);
    }
    case Type::MAP: {
        // Sorted keys make the file the same on every write.
        std::vector<std::pair<const std::string*, const Value*>> entries;
        for (const auto& [key, element] : value.asValueMap()) {
            entries.emplace_back(&key, &element);
        }
        // Keys compare byte by byte, so "B" comes before "a" whatever the locale. Each entry has a
        // key here, which makes the dereference valid.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& left, const auto& right) { return *left.first < *right.first; });
        return appendContainerBody("dict", entries, depth, out);
    }
    default:
        // NONE and INT_KEY_MAP have no property-list form.
        return false;
    }
}

} // namespace

bool toXml(const Value& root, std::string* out)
{
    const Value::Type type = root.getType();
    if (type != Value::Type::MAP && type != Value::Type::VECTOR) {
        return false;
    }
    *out = kHeader;
    // Any text already in out has been replaced by the header; on failure it holds an unfinished
    // document.
    if (!appendValue(root, 0, out)) {
        return false;
    }
    *out += kFooter;
    return true;
}

bool writeToFile(const Value& root, const std::string& path)
{
    std::string contents;
    // The order of the conditions matters: an empty path or a value without a property-list form
    // ends the call before any file is touched. A short fwrite makes the callback return false,
    // which reports the write as failed.
    return !path.empty() && toXml(root, &contents) && writeFileWhole(path, [&contents](std::FILE* file) {
               return std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
           });
}

} // namespace qf::PropertyList
