/*
 * Writes JSON text directly from SAX callbacks, with a stack of places instead of a document tree.
 * parse resets the state and runs a parser, which calls back startElement, textHandler and
 * endElement. A start tag checks the innermost place that counts and pushes one for its own
 * content; the end tag pops it, finishes the JSON and moves the enclosing place on. The first
 * element that does not fit sets _failed, which stays set until the next parse and turns the
 * result into the empty text.
 */
#include "scripting/js-bindings/manual/JSPlistDelegator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class ElementKind { dict, array, key, text, literal, number, other };

struct ElementMapping {
    const char* name;
    ElementKind kind;
};

// The match is exact and case-sensitive: "Dict" is no dictionary but an element of kind other,
// which writes nothing.
constexpr ElementMapping kElementMappings[] = {
    {"dict", ElementKind::dict},       {"array", ElementKind::array}, {"key", ElementKind::key},
    {"string", ElementKind::text},     {"true", ElementKind::literal}, {"false", ElementKind::literal},
    {"real", ElementKind::number},     {"integer", ElementKind::number},
};

ElementKind kindOf(const char* name)
{
    for (const ElementMapping& mapping : kElementMappings) {
        if (std::strcmp(mapping.name, name) == 0) {
            return mapping.kind;
        }
    }
    return ElementKind::other;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A JSON number, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, that a double can hold; written
// back as that double with 17 significant digits, which reads back as the same double (as script
// would read the original), whatever the length of the original's digits and exponent.
bool toJsonNumber(const std::string& text, std::string* out)
{
    size_t at = 0;
    const size_t size = text.size();
    // Consumes a run of digits and reports whether there was at least one, which is what refuses
    // "1.", "-" and "1e+".
    auto digits = [&] {
        const size_t start = at;
        while (at < size && isDigit(text[at])) {
            ++at;
        }
        return at > start;
    };
    if (at < size && text[at] == '-') {
        ++at;
    }
    // A leading zero stands alone: in "012" only the 0 is taken here, the 1 matches neither '.'
    // nor 'e', and the end check below refuses the rest.
    if (at < size && text[at] == '0') {
        ++at;
    } else if (!digits()) {
        return false;
    }
    if (at < size && text[at] == '.') {
        ++at;
        if (!digits()) {
            return false;
        }
    }
    if (at < size && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < size && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!digits()) {
            return false;
        }
    }
    if (at != size) {
        return false;
    }
    // A number too large for a double reads as an infinity, which JSON cannot hold.
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) {
        return false;
    }
    // The longest result has 24 characters, as in -2.2250738585072014e-308, so 32 bytes hold it
    // with its terminator. A short input may grow: 0.1 is written as 0.10000000000000001.
    char written[32];
    std::snprintf(written, sizeof written, "%.17g", value);
    *out = written;
    return true;
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isJsonSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isJsonSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace

JSPlistDelegator* JSPlistDelegator::getInstance()
{
    // The initializer runs once, so after a failed allocation later calls return null too.
    static JSPlistDelegator* instance = new (std::nothrow) JSPlistDelegator();
    return instance;
}

std::string JSPlistDelegator::parse(const std::string& xmlText)
{
    _jsonText.clear();
    _elementText.clear();
    _collectingText = false;
    // The bottom entry stands for the document itself and is never popped; effectivePlace relies
    // on it to find a place that is not transparent.
    _places.assign(1, Place::top);
    _failed = false;
    qf::SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    parser.parse(xmlText.data(), xmlText.size());
    // A walk that ended inside an element leaves more than one place, and one that met no value
    // leaves top instead of done. Both discard what was written so far.
    if (_failed || _places.size() != 1 || _places.back() != Place::done) {
        _jsonText.clear();
    }
    return _jsonText;
}

// The place a value or key would go to: the innermost one that is not a transparent element.
JSPlistDelegator::Place* JSPlistDelegator::effectivePlace()
{
    // For a dict inside plist the stack is top, transparent: the search skips the plist entry and
    // returns top, so the dict counts as the top value.
    for (auto it = _places.rbegin(); it != _places.rend(); ++it) {
        if (*it != Place::transparent) {
            return &*it;
        }
    }
    return nullptr;
}

void JSPlistDelegator::appendSeparator()
{
    // The last character alone tells whether a comma is due: after {"a":1 the next key needs one,
    // after {"a": the value does not. A brace inside a string cannot mislead the test, since a
    // written string ends with its quote.
    if (!_jsonText.empty()) {
        const char last = _jsonText.back();
        if (last != '{' && last != '[' && last != ':') {
            _jsonText += ',';
        }
    }
}

void JSPlistDelegator::startElement(void* /*context*/, const char* name, const char** /*attributes*/)
{
    _collectingText = true;
    _elementText.clear();
    Place* place = effectivePlace();
    // This comes before the kind is looked up, so unknown elements inside a text element fail as
    // well.
    if (_failed || !place || *place == Place::text) {
        return fail();
    }
    const ElementKind kind = kindOf(name);
    // The enclosing place stays as it is. After a key, such an element does not count as the
    // value: the dictionary still waits for one, and the next key or the dictionary's end fails.
    if (kind == ElementKind::other) {
        _places.push_back(Place::transparent);
        return;
    }
    if (kind == ElementKind::key) {
        if (*place != Place::dictKey) {
            return fail();
        }
    } else if (*place != Place::top && *place != Place::dictValue && *place != Place::array) {
        return fail();
    }
    appendSeparator();
    if (kind == ElementKind::dict) {
        _jsonText += '{';
        _places.push_back(Place::dictKey);
    } else if (kind == ElementKind::array) {
        _jsonText += '[';
        _places.push_back(Place::array);
    } else {
        _places.push_back(Place::text);
    }
}

void JSPlistDelegator::endElement(void* /*context*/, const char* name)
{
    _collectingText = false;
    // After a failure start tags push nothing, so the stack no longer matches the end tags and
    // must not be popped. The size test protects the bottom entry.
    if (_failed || _places.size() < 2) {
        return fail();
    }
    const Place own = _places.back();
    _places.pop_back();
    if (own == Place::transparent) {
        return;
    }
    const ElementKind kind = kindOf(name);
    switch (kind) {
    case ElementKind::dict:
        if (own != Place::dictKey) {
            return fail();  // a key without its value
        }
        _jsonText += '}';
        break;
    case ElementKind::array:
        _jsonText += ']';
        break;
    case ElementKind::key:
        appendString(_elementText);
        _jsonText += ':';
        *effectivePlace() = Place::dictValue;
        // Returns before the step below the switch, which would take the key for a finished value
        // and set the dictionary back to dictKey.
        return;
    case ElementKind::text:
        appendString(_elementText);
        break;
    case ElementKind::literal:
        // The tag name is itself the JSON literal; text inside the element is ignored.
        _jsonText += name;
        break;
    case ElementKind::number: {
        std::string number;
        if (!toJsonNumber(trimmed(_elementText), &number)) {
            return fail();
        }
        _jsonText += number;
        break;
    }
    case ElementKind::other:
        return fail();
    }
    // A finished value moves its container on: top becomes done, so a second value fails, and
    // dictValue becomes dictKey. An array stays an array and takes any number of values.
    Place* outer = effectivePlace();
    if (*outer == Place::top) {
        *outer = Place::done;
    } else if (*outer == Place::dictValue) {
        *outer = Place::dictKey;
    }
}

void JSPlistDelegator::textHandler(void* /*context*/, const char* text, int length)
{
    // Appends, because a SAX parser may deliver one text in several pieces. Text after an end tag,
    // such as the indentation between elements, is dropped.
    if (_collectingText && length > 0) {
        _elementText.append(text, static_cast<size_t>(length));
    }
}

// A JSON string of text. A line feed becomes a space, as scripts have always seen it.
void JSPlistDelegator::appendString(const std::string& text)
{
    _jsonText += '"';
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            _jsonText += '\\';
            _jsonText += c;
        } else if (c == '\n') {
            _jsonText += ' ';
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            _jsonText += escaped;
        } else {
            _jsonText += c;
        }
    }
    _jsonText += '"';
}
