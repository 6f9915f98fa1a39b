/*
 * Turns a bitmap font's JSON text into lookup tables for glyphs, character codes and kerning
 * amounts. create hands a new object to parseDescription, which checks the five top-level members
 * first and then fills the tables entry by entry through the readers in the unnamed namespace.
 * Those readers report a bad value by returning false; parseDescription logs the reason, directly
 * or through refuse. The first bad entry ends the parse, so the tables can be partly filled when
 * it returns false.
 */
#include "scene/label/BMFontConfiguration.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <string>
#include <limits>

namespace qf {

namespace {

using JsonValue = rapidjson::Value;

// What a description is, for the line that refuses text that is no JSON.
constexpr const char* kExpectedDescription =
    "a description is JSON text: {\"fontSize\": size, \"commonHeight\": line height, \"atlasName\": name, "
    "\"fontDefDictionary\": {\"<character code>\": [[x, y, width, height], xOffset, yOffset, xAdvance], ...}, "
    "\"kerningDict\": {\"<first code * 65536 + second code>\": amount, ...}} (the README's \"Bitmap fonts\")";

// The AngelCode font files that bitmap-font tools write (text, XML or binary), which are not read.
bool isAngelCodeFont(const std::string& text)
{
    // The bytes of a UTF-8 byte order mark are skipped along with white space, so the opening is
    // compared at the first character that counts.
    const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start == std::string::npos) {
        return false;
    }
    // compare stops at the end of the text, so a text shorter than an opening simply differs from
    // it.
    for (const char* opening : {"info ", "info\t", "BMF", "<?xml", "<font"}) {
        if (text.compare(start, std::char_traits<char>::length(opening), opening) == 0) {
            return true;
        }
    }
    return false;
}

// The result is the constant false, so a failed check can log its reason and leave in one
// statement.
bool refuse(const char* what)
{
    log("BMFontConfiguration: the description is refused: %s", what);
    return false;
}

// A member name holding an unsigned decimal number below 2^32 (a character code or a kerning pair).
bool parseCode(const JsonValue& name, uint32_t* code)
{
    const char* text = name.GetString();
    const rapidjson::SizeType length = name.GetStringLength();
    // Ten digits are enough for 4294967295, and they keep the sum below at 9999999999 or less, far
    // from overflowing 64 bits.
    if (length == 0 || length > 10) {
        return false;
    }
    uint64_t value = 0;
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        // "65" gives 6 first and then 6 × 10 + 5 = 65.
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967295 passes, 4294967296 does not.
    if (value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    *code = static_cast<uint32_t>(value);
    return true;
}

// The values of an object's members (in document order) or of an array's elements.
class Positional {
public:
    // Only a reference is kept, so the value must outlive this view. Check isContainer before size
    // or an index: rapidjson asserts on a value of another type.
    explicit Positional(const JsonValue& value) : _value(value) {}

    bool isContainer() const { return _value.IsObject() || _value.IsArray(); }
    rapidjson::SizeType size() const { return _value.IsObject() ? _value.MemberCount() : _value.Size(); }
    const JsonValue& operator[](rapidjson::SizeType index) const
    {
        // Index 1 gives 2 for {"x": 1, "y": 2} and for [1, 2] alike, so the order of an object's
        // members matters.
        return _value.IsObject() ? (_value.MemberBegin() + index)->value : _value[index];
    }

private:
    const JsonValue& _value;
};

// The range is checked before narrowing: 40000 is refused instead of wrapping to −25536. A number
// written as 12.0 is refused too, because rapidjson holds it as a double.
bool readInt16(const JsonValue& value, int16_t* out)
{
    if (!value.IsInt() || value.GetInt() < std::numeric_limits<int16_t>::min()
        || value.GetInt() > std::numeric_limits<int16_t>::max()) {
        return false;
    }
    *out = static_cast<int16_t>(value.GetInt());
    return true;
}

// [[10, 20, 8, 12], 1, -2, 9] gives an 8 × 12 rectangle at (10, 20), offsets 1 and −2 and an
// advance of 9. Elements after the fourth are ignored. On failure the glyph may be partly written,
// so the caller must discard it.
bool readGlyph(const JsonValue& value, BitmapGlyph* glyph)
{
    const Positional members(value);
    if (!members.isContainer() || members.size() < 4) {
        return false;
    }
    const Positional rect(members[0]);
    if (!rect.isContainer() || rect.size() < 4) {
        return false;
    }
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!rect[i].IsInt()) {
            return false;
        }
    }
    // A width or height of 0 passes, so a glyph without a picture can be described.
    if (rect[2].GetInt() < 0 || rect[3].GetInt() < 0) {
        return false;
    }
    glyph->rect = Rect(static_cast<float>(rect[0].GetInt()), static_cast<float>(rect[1].GetInt()),
                       static_cast<float>(rect[2].GetInt()), static_cast<float>(rect[3].GetInt()));
    return readInt16(members[1], &glyph->xOffset) && readInt16(members[2], &glyph->yOffset)
           && readInt16(members[3], &glyph->xAdvance);
}

// The pointer leads into the document and lasts only as long as that does. The first member of
// that name is taken when there are several.
const JsonValue* member(const JsonValue& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

} // namespace

BMFontConfiguration* BMFontConfiguration::create(const std::string& description, SpriteFrame* spriteFrame)
{
    return createAutoreleased<BMFontConfiguration>([&](BMFontConfiguration* configuration) {
        configuration->_spriteFrame = spriteFrame;
        return configuration->parseDescription(description);
    });
}

bool BMFontConfiguration::parseDescription(const std::string& text)
{
    rapidjson::Document document;
    // Iterative, so that deep nesting cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    // The text is tested for the AngelCode format only after JSON parsing has failed, to choose
    // the more helpful log line.
    if (document.HasParseError()) {
        if (isAngelCodeFont(text)) {
            log("BMFontConfiguration: the description is an AngelCode .fnt file, which is not read: %s",
                kExpectedDescription);
        } else {
            log("BMFontConfiguration: the description is not JSON: %s (at byte %zu); %s",
                rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset(),
                kExpectedDescription);
        }
        return false;
    }
    // FindMember needs an object, so this check comes before the first call of member.
    if (!document.IsObject()) {
        return refuse("it is not an object");
    }
    const JsonValue* fontSize = member(document, "fontSize");
    const JsonValue* commonHeight = member(document, "commonHeight");
    const JsonValue* atlasName = member(document, "atlasName");
    const JsonValue* glyphs = member(document, "fontDefDictionary");
    const JsonValue* kernings = member(document, "kerningDict");
    if (!fontSize || !commonHeight || !atlasName || !glyphs || !kernings) {
        return refuse("one of \"fontSize\", \"commonHeight\", \"atlasName\", \"fontDefDictionary\" and "
                      "\"kerningDict\" is missing");
    }
    // The type is tested before the value is read, since GetInt asserts on anything but an int.
    if (!fontSize->IsInt() || fontSize->GetInt() <= 0) {
        return refuse("\"fontSize\" is not a positive integer");
    }
    if (!commonHeight->IsInt() || commonHeight->GetInt() <= 0) {
        return refuse("\"commonHeight\" is not a positive integer");
    }
    if (!atlasName->IsString()) {
        return refuse("\"atlasName\" is not a string");
    }
    if (!glyphs->IsObject() || !kernings->IsObject()) {
        return refuse("\"fontDefDictionary\" or \"kerningDict\" is not an object");
    }
    // Nothing is stored before this point; a refusal further down leaves these fields and earlier
    // entries set.
    _fontSize = fontSize->GetInt();
    _commonHeight = commonHeight->GetInt();
    _atlasName.assign(atlasName->GetString(), atlasName->GetStringLength());

    for (const auto& entry : glyphs->GetObject()) {
        BitmapGlyph glyph;
        if (!parseCode(entry.name, &glyph.charID) || !readGlyph(entry.value, &glyph)) {
            return refuse("a glyph of \"fontDefDictionary\" is not a decimal code with a rectangle of four "
                          "integers, two offsets and an advance (16-bit integers)");
        }
        // Keys such as "65" and "065" name the same code: the later entry replaces the earlier
        // one, and the character set keeps one code for both.
        _glyphs[glyph.charID] = glyph;
        _characterSet.insert(glyph.charID);
    }
    for (const auto& entry : kernings->GetObject()) {
        uint32_t key = 0;
        if (!parseCode(entry.name, &key) || !entry.value.IsInt()) {
            return refuse("a pair of \"kerningDict\" is not a decimal key below 2^32 with an integer amount");
        }
        _kernings[key] = entry.value.GetInt();
    }
    return true;
}

// The pair (65, 86) is looked up as 65 × 65536 + 86 = 4259926, the same form as the keys of
// "kerningDict".
int BMFontConfiguration::getKerning(uint32_t first, uint32_t second) const
{
    // first and second are UTF-16 units: the key fits 32 bits.
    const auto found = _kernings.find((first << 16) + second);
    return found == _kernings.end() ? 0 : found->second;
}

} // namespace qf
