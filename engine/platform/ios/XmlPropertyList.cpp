/*
 * Turns an XML property list into a Value tree by recursive descent. parseXml lets tinyxml2 build
 * the document, steps inside the plist element and hands the object to readObject, which picks a
 * reader by tag from a table; the dict and array readers call readObject again for what they hold,
 * one level deeper. A problem is reported where it is met, and each caller passes the false
 * straight up, so the first one ends the whole parse. Containers are gathered in locals and moved
 * to the output only when complete.
 */
#include "core/base/Log.h"
#include "core/files/AssetLoad.h"
#include "platform/ios/PropertyListFormats.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qf::PropertyList {

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Declared ahead because the dict and array readers call it, while its own table names those
// readers.
bool readObject(const XMLElement& element, int depth, Value* out);

// The character data of an element that may hold text and comments but no elements.
bool readText(const XMLElement& element, std::string* out)
{
    // A comment or a CDATA section splits the text into several nodes, so the pieces are appended
    // in order; comments match neither branch and drop out. An empty element is fine and appends
    // nothing.
    for (const XMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (const tinyxml2::XMLText* text = child->ToText()) {
            out->append(text->Value());
        } else if (const XMLElement* inner = child->ToElement()) {
            reportAssetProblem("PropertyList", "<%s> holds an element <%s>", element.Name(), inner->Name());
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    constexpr const char* kWhiteSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    // The search from the end cannot fail here, since a non-blank character was just found. For
    // two spaces, 42 and a space, first is 2 and the last is 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool checkDepth(const XMLElement& element, int depth)
{
    // depth counts the containers already around this one, and the root passes 0. So
    // kMaxNestingDepth containers may nest and the next is refused, which bounds the recursion of
    // the readers.
    if (depth < kMaxNestingDepth) {
        return true;
    }
    reportAssetProblem("PropertyList", "<%s> nested deeper than %d containers", element.Name(), kMaxNestingDepth);
    return false;
}

bool readDict(const XMLElement& element, int depth, Value* out)
{
    if (!checkDepth(element, depth)) {
        return false;
    }
    ValueMap entries;
    // Each pass consumes two sibling elements, a key and its value, so the step stands at the end
    // of the body and not in the loop header.
    for (const XMLElement* key = element.FirstChildElement(); key;) {
        if (std::strcmp(key->Name(), "key") != 0) {
            reportAssetProblem("PropertyList", "<dict> expects <key>, found <%s>", key->Name());
            return false;
        }
        std::string name;
        if (!readText(*key, &name)) {
            return false;
        }
        const XMLElement* valueElement = key->NextSiblingElement();
        if (!valueElement) {
            reportAssetProblem("PropertyList", "key \"%s\" has no value", name.c_str());
            return false;
        }
        Value value;
        if (!readObject(*valueElement, depth + 1, &value)) {
            return false;
        }
        // A key that occurs twice keeps its last value.
        entries[name] = std::move(value);
        key = valueElement->NextSiblingElement();
    }
    *out = std::move(entries);
    return true;
}

bool readArray(const XMLElement& element, int depth, Value* out)
{
    if (!checkDepth(element, depth)) {
        return false;
    }
    ValueVector elements;
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        Value value;
        if (!readObject(*child, depth + 1, &value)) {
            return false;
        }
        elements.push_back(std::move(value));
    }
    *out = std::move(elements);
    return true;
}

bool readString(const XMLElement& element, int, Value* out)
{
    std::string text;
    if (!readText(element, &text)) {
        return false;
    }
    *out = std::move(text);
    return true;
}

// Decimal or 0x-prefixed hexadecimal, with an optional sign, within 64 bits; the value keeps
// its low 32 bits.
bool readInteger(const XMLElement& element, int, Value* out)
{
    std::string raw;
    if (!readText(element, &raw)) {
        return false;
    }
    const std::string text = trimmed(raw);
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare 0x is therefore read as decimal, stops
    // at the x and is refused below.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    uint64_t magnitude = 0;
    // For an unsigned type from_chars takes no sign of its own, so a second sign, as in --5, is an
    // error. Values above 64 bits come back as out of range.
    const auto [stop, error] = std::from_chars(begin, end, magnitude, base);
    // Negative numbers end at -2^63, whose magnitude is exactly 2^63; without a minus the whole
    // unsigned range is accepted.
    const bool negativeTooLarge = negative && magnitude > (uint64_t(1) << 63);
    if (begin == end || error != std::errc() || stop != end || negativeTooLarge) {
        reportAssetProblem("PropertyList", "bad <integer> \"%s\"", raw.c_str());
        return false;
    }
    // Unsigned subtraction wraps to the two's complement bits. Thus -1 becomes all ones and is
    // stored as -1, and so is 4294967295, whose low 32 bits are the same.
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    *out = static_cast<int>(static_cast<uint32_t>(bits));
    return true;
}

bool readReal(const XMLElement& element, int, Value* out)
{
    std::string raw;
    if (!readText(element, &raw)) {
        return false;
    }
    const std::string text = trimmed(raw);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but not a plus.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double number = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    // An out-of-range number passes this test because stop still marks where its text ends, so
    // trailing characters are caught for it as well.
    if (begin == end || (error != std::errc() && error != std::errc::result_out_of_range) || stop != end) {
        reportAssetProblem("PropertyList", "bad <real> \"%s\"", raw.c_str());
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the number unset; strtod gives the infinity or zero it rounds to.
        number = std::strtod(begin, nullptr);
    }
    *out = number;
    return true;
}

bool readTrue(const XMLElement&, int, Value* out)
{
    *out = true;
    return true;
}

bool readFalse(const XMLElement&, int, Value* out)
{
    *out = false;
    return true;
}

// Kinds that have no Value counterpart.
bool readUnsupported(const XMLElement&, int, Value* out)
{
    // Success with a cleared Value lets the rest of the list load: a dict keeps the key, and an
    // array keeps the position of its later elements.
    out->clear();
    return true;
}

using ElementReader = bool (*)(const XMLElement& element, int depth, Value* out);

struct ElementKind {
    const char* tag;
    ElementReader read;
};

// Tags are compared exactly, including case. A new kind needs only a reader of this signature and
// a row here.
constexpr ElementKind kElementKinds[] = {
    {"dict", readDict},    {"array", readArray}, {"string", readString},
    {"integer", readInteger}, {"real", readReal},   {"true", readTrue},
    {"false", readFalse},  {"date", readUnsupported}, {"data", readUnsupported},
};

bool readObject(const XMLElement& element, int depth, Value* out)
{
    for (const ElementKind& kind : kElementKinds) {
        if (std::strcmp(element.Name(), kind.tag) == 0) {
            return kind.read(element, depth, out);
        }
    }
    reportAssetProblem("PropertyList", "unknown element <%s>", element.Name());
    return false;
}

} // namespace

bool parseXml(const unsigned char* bytes, size_t size, Value* root)
{
    // Entities are decoded, and the white space around a string's text is kept as part of it; the
    // number readers trim theirs.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(reinterpret_cast<const char*>(bytes), size) != tinyxml2::XML_SUCCESS) {
        reportAssetProblem("PropertyList", "malformed XML: %s", document.ErrorStr());
        return false;
    }
    const XMLElement* top = document.RootElement();
    if (!top) {
        reportAssetProblem("PropertyList", "XML has no root element");
        return false;
    }
    // The object normally sits inside <plist>; a bare object is accepted too.
    if (std::strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
        if (!top) {
            reportAssetProblem("PropertyList", "<plist> holds no object");
            return false;
        }
    }
    // Only the first object inside the plist element is read. The elements belong to document, so
    // the whole tree must be copied into root before this function returns.
    return readObject(*top, 0, root);
}

} // namespace qf::PropertyList
