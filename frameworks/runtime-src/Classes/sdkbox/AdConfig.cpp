/*
 * Turns the configuration text into lists of ads in two passes: RapidJSON's iterative reader feeds
 * a depth-counting builder that fills a document, then the read functions walk that document and
 * check its fields. An error travels as a false return, with the reason stored by fail at the
 * place that noticed it; the callers only pass it on. An optional field that is missing keeps the
 * default its variable already holds. The ads gather in a local set that reaches the caller only
 * once the whole text has passed.
 */
#include "sdkbox/AdConfig.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <utility>

namespace sdkbox {
namespace kit {

namespace {

struct KindName {
    const char* name;
    AdKind kind;
};

// The spelling must match exactly, case included; a new kind needs a row here and its name in
// readAd's message.
const KindName kKinds[] = {
    {"banner", AdKind::Banner},
    {"interstitial", AdKind::Interstitial},
    {"rewarded", AdKind::Rewarded},
};

// Stores the reason and gives the false to return in one statement; a null error drops the reason.
bool fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// A configuration needs four levels (sections, units, ads, their fields); anything far deeper is
// not one.
constexpr unsigned kMaxDepth = 32;

// Builds the document as the reader hands over its events, refusing to go deeper than kMaxDepth.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(rapidjson::Document* document) : _document(document) {}

    // A handler that returns false makes the reader stop with its general termination error, so
    // this flag is what tells the depth limit from other stops.
    bool tooDeep() const { return _tooDeep; }

    bool Null() { return _document->Null(); }
    bool Bool(bool value) { return _document->Bool(value); }
    bool Int(int value) { return _document->Int(value); }
    bool Uint(unsigned value) { return _document->Uint(value); }
    bool Int64(int64_t value) { return _document->Int64(value); }
    bool Uint64(uint64_t value) { return _document->Uint64(value); }
    bool Double(double value) { return _document->Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return _document->RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return _document->String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return _document->Key(text, length, copy); }
    bool StartObject() { return enter() && _document->StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        // Undoes one enter, so _depth counts the containers open now, not those seen: siblings do
        // not add up.
        --_depth;
        return _document->EndObject(count);
    }
    bool StartArray() { return enter() && _document->StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --_depth;
        return _document->EndArray(count);
    }

private:
    // Counts a container before the document sees it: the 32nd nested one passes, the 33rd raises
    // _depth to 33 and is refused.
    bool enter()
    {
        _tooDeep = ++_depth > kMaxDepth;
        return !_tooDeep;
    }

    rapidjson::Document* _document;
    unsigned _depth = 0;
    bool _tooDeep = false;
};

// Reads text into document without recursion; false with what is wrong and where.
bool readDocument(const std::string& text, rapidjson::Document* document, std::string* error)
{
    // These two live outside the generator because Populate hands back only the document.
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(text.data(), text.size());
        // This stream skips a UTF-8 byte order mark, which the reader would otherwise take for a
        // syntax error.
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DepthLimitedBuilder builder(&target);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(input, builder);
        tooDeep = builder.tooDeep();
        // Populate takes the parsed value only when this is true; otherwise the document stays
        // null.
        return !result.IsError();
    };
    document->Populate(generate);
    if (!result.IsError()) {
        return true;
    }
    const std::string offset = std::to_string(result.Offset());
    if (tooDeep) {
        return fail(error, "nested deeper than " + std::to_string(kMaxDepth) + " levels at offset " + offset);
    }
    return fail(error, "not JSON at offset " + offset + ": " + rapidjson::GetParseError_En(result.Code()));
}

// Reads an optional number: a missing key succeeds and leaves *out as it was, while a wrong type
// or a value out of range fails.
bool readNumber(const rapidjson::Value& ad, const char* key, double minimum, double* out)
{
    const auto member = ad.FindMember(key);
    if (member == ad.MemberEnd()) {
        return true;
    }
    // The cap of 1e9 is below the int limit of 2147483647, so readAd can cast what passes here
    // without overflow; errorCode's minimum of -1e9 does the same below zero.
    if (!member->value.IsNumber() || member->value.GetDouble() < minimum || member->value.GetDouble() > 1e9) {
        return false;
    }
    *out = member->value.GetDouble();
    return true;
}

// Treats a missing key as readNumber does; the explicit length keeps a string with an embedded
// zero character whole.
bool readString(const rapidjson::Value& ad, const char* key, std::string* out)
{
    const auto member = ad.FindMember(key);
    if (member == ad.MemberEnd()) {
        return true;
    }
    if (!member->value.IsString()) {
        return false;
    }
    *out = std::string(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// Fills *ad field by field, so it is half filled after a failure; readAds then drops it.
bool readAd(const std::string& unit, const rapidjson::Value::ConstMemberIterator& entry, AdConfig* ad,
            std::string* error)
{
    ad->unit = unit;
    ad->name = std::string(entry->name.GetString(), entry->name.GetStringLength());
    // For example ad "main/start" for ad start of unit main, and ad "start" without a unit.
    const std::string where = "ad \"" + (unit.empty() ? "" : unit + "/") + ad->name + "\"";
    const rapidjson::Value& value = entry->value;
    if (!value.IsObject()) {
        return fail(error, where + " is not an object");
    }
    // Stays empty when the key is missing, matches no row of kKinds and so fails like an unknown
    // kind.
    std::string kind;
    if (!readString(value, "kind", &kind)) {
        return fail(error, where + ": \"kind\" is not a string");
    }
    bool known = false;
    for (const KindName& candidate : kKinds) {
        if (kind == candidate.name) {
            ad->kind = candidate.kind;
            known = true;
        }
    }
    if (!known) {
        return fail(error, where + ": \"kind\" must be banner, interstitial or rewarded");
    }
    if (!readString(value, "creative", &ad->creative) || ad->creative.empty()) {
        return fail(error, where + ": \"creative\" must name an image");
    }
    const auto fill = value.FindMember("fill");
    if (fill != value.MemberEnd()) {
        if (!fill->value.IsBool()) {
            return fail(error, where + ": \"fill\" is not a boolean");
        }
        ad->fill = fill->value.GetBool();
    }
    double width = 0.0;
    double height = 0.0;
    // Starts from the ad's default, since a missing key leaves it alone and it is cast back below.
    double errorCode = ad->errorCode;
    if (!readNumber(value, "delay", 0.0, &ad->delay) || !readNumber(value, "reward", 0.0, &ad->reward)
        || !readNumber(value, "duration", 0.0, &ad->duration) || !readNumber(value, "width", 0.0, &width)
        || !readNumber(value, "height", 0.0, &height) || !readNumber(value, "errorCode", -1e9, &errorCode)) {
        return fail(error, where + ": delay, reward, duration, width, height and errorCode must be numbers "
                                   "(only errorCode may be negative)");
    }
    // The casts cut fractions: 320.9 becomes 320, and 0.5 becomes 0, which stands for the
    // creative's own size.
    ad->width = static_cast<int>(width);
    ad->height = static_cast<int>(height);
    ad->errorCode = static_cast<int>(errorCode);
    std::string position = "bottom";
    if (!readString(value, "currency", &ad->currency) || !readString(value, "error", &ad->error)
        || !readString(value, "position", &position) || (position != "top" && position != "bottom")) {
        return fail(error, where + ": currency and error must be strings, position top or bottom");
    }
    ad->top = position == "top";
    return true;
}

// The ads of one object (name -> ad), in file order.
bool readAds(const rapidjson::Value& ads, const std::string& what, const std::string& unit,
             std::vector<AdConfig>* out, std::string* error)
{
    if (!ads.IsObject()) {
        return fail(error, what + " is not an object");
    }
    for (auto entry = ads.MemberBegin(); entry != ads.MemberEnd(); ++entry) {
        AdConfig ad;
        if (!readAd(unit, entry, &ad, error)) {
            return false;
        }
        out->push_back(std::move(ad));
    }
    return true;
}

// A missing section is an empty one.
const rapidjson::Value* section(const rapidjson::Value& root, const char* name)
{
    const auto member = root.FindMember(name);
    // A section that is present but null is not missing: it gives a pointer, and the object check
    // then rejects it.
    return member == root.MemberEnd() ? nullptr : &member->value;
}

} // namespace

bool parseAdConfig(const std::string& text, AdConfigSet* out, std::string* error)
{
    rapidjson::Document document;
    if (!readDocument(text, &document, error)) {
        return false;
    }
    if (!document.IsObject()) {
        return fail(error, "not a JSON object");
    }
    AdConfigSet set;
    const rapidjson::Value* admob = section(document, "admob");
    const rapidjson::Value* chartboost = section(document, "chartboost");
    const rapidjson::Value* units = section(document, "sdkboxads");
    // Evaluated left to right up to the first failure, so error keeps the first reason.
    if ((admob && !readAds(*admob, "\"admob\"", "", &set.admob, error))
        || (chartboost && !readAds(*chartboost, "\"chartboost\"", "", &set.chartboost, error))) {
        return false;
    }
    if (units) {
        if (!units->IsObject()) {
            return fail(error, "\"sdkboxads\" is not an object");
        }
        for (auto unit = units->MemberBegin(); unit != units->MemberEnd(); ++unit) {
            const std::string unitName(unit->name.GetString(), unit->name.GetStringLength());
            // An empty unit marks ads that belong to none, and AdKit::first takes it to mean any
            // unit, so no real unit may have that name.
            if (unitName.empty()) {
                return fail(error, "an ad unit has an empty name");
            }
            if (!readAds(unit->value, "ad unit \"" + unitName + "\"", unitName, &set.sdkboxads, error)) {
                return false;
            }
        }
    }
    *out = std::move(set);
    return true;
}

} // namespace kit
} // namespace sdkbox
