/*
 * Turns script objects into engine records (font, acceleration and download data) and engine
 * records into script objects, one named property at a time. The readers check a property's type
 * before using it, and differ in what a missing one does: it gives a default, keeps the value
 * already in the record, or fails the conversion. The writers hand a list of names and values to
 * conversion::recordToSeval. The one thing kept between calls is a set of custom glyph texts.
 */
#include "scripting/script-engine/Conversions.h"

#include "assets-update/Manifest.h"
#include "core/events/Acceleration.h"
#include "network/Downloader.h"
#include "renderer/GLProgram.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/TTFConfig.h"
#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/Object.h"

#include <string>
#include <unordered_set>

namespace {

using Type = se::Value::Type;

// The property, when the object has it and it is of the given type.
bool readProperty(se::Object* obj, const char* name, Type type, se::Value* out)
{
    // The type must match exactly, so the string "12" does not pass as a number. After a mismatch
    // out may hold the unsuitable value, hence callers use it only after true.
    return obj->getProperty(name, out) && out->getType() == type;
}

// A configuration only points at its custom glyph text and is copied freely, so every distinct
// text is kept for the rest of the process. Scripts use a handful of them.
const char* keepGlyphText(const std::string& text)
{
    // The set is never destroyed, so its pointers outlive static destruction too. Elements keep
    // their place when it grows, and inserting a text already there returns the first copy.
    static auto* const texts = new std::unordered_set<std::string>();
    return texts->insert(text).first->c_str();
}

// Needs shadow->enabled set beforehand: without a boolean shadowEnabled it returns and leaves the
// struct as it was.
void readShadow(se::Object* obj, qf::FontShadow* shadow)
{
    se::Value property;
    if (!readProperty(obj, "shadowEnabled", Type::Boolean, &property)) {
        return;
    }
    shadow->enabled = property.toBoolean();
    if (!shadow->enabled) {
        return;
    }
    shadow->offset = qf::Size(5.0f, 5.0f);
    shadow->blur = 1.0f;
    shadow->opacity = 1.0f;
    se::Value offsetY;
    // The offset is taken as a pair. With only shadowOffsetX given, the default of 5 by 5 stays.
    if (readProperty(obj, "shadowOffsetX", Type::Number, &property) &&
        readProperty(obj, "shadowOffsetY", Type::Number, &offsetY)) {
        shadow->offset = qf::Size(property.toFloat(), offsetY.toFloat());
    }
    if (readProperty(obj, "shadowBlur", Type::Number, &property)) {
        shadow->blur = property.toFloat();
    }
    if (readProperty(obj, "shadowOpacity", Type::Number, &property)) {
        shadow->opacity = property.toFloat();
    }
}

void readStroke(se::Object* obj, qf::FontStroke* stroke)
{
    se::Value property;
    if (!readProperty(obj, "strokeEnabled", Type::Boolean, &property)) {
        return;
    }
    stroke->enabled = property.toBoolean();
    if (!stroke->enabled) {
        return;
    }
    stroke->size = 1.0f;
    stroke->color = qf::Color3B::BLUE;
    if (readProperty(obj, "strokeStyle", Type::Object, &property)) {
        seval_to_Color3B(property, &stroke->color);
    }
    if (readProperty(obj, "lineWidth", Type::Number, &property)) {
        stroke->size = property.toFloat();
    }
    // Unlike size and colour, the alpha gets no default above: without a numeric strokeAlpha it
    // stays as the caller's record has it.
    if (readProperty(obj, "strokeAlpha", Type::Number, &property)) {
        stroke->alpha = property.toUint8();
    }
}

} // namespace

// Fails only for a value that is not an object, and then leaves ret untouched. Missing or mistyped
// properties are no failure: name, size, alignments and fill colour fall back to fixed defaults,
// while dimensions keep what ret already held.
bool seval_to_FontDefinition(const se::Value& v, qf::FontDefinition* ret)
{
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    ret->shadow.enabled = false;
    ret->stroke.enabled = false;
    ret->fillColor = qf::Color3B::WHITE;

    se::Value property;
    // property is reused from read to read, so each result has to be copied out before the next
    // read overwrites it. An empty name counts as missing and gives Arial.
    const bool hasName = readProperty(obj, "fontName", Type::String, &property) && !property.toString().empty();
    ret->fontName = hasName ? property.toString() : "Arial";
    ret->fontSize = readProperty(obj, "fontSize", Type::Number, &property) ? property.toInt32() : 32;
    ret->horizontalAlignment = static_cast<qf::TextHAlignment>(
        readProperty(obj, "textAlign", Type::Number, &property) ? property.toInt32() & 0xff : 0);
    ret->verticalAlignment = static_cast<qf::TextVAlignment>(
        readProperty(obj, "verticalAlign", Type::Number, &property) ? property.toInt32() & 0xff : 0);
    if (readProperty(obj, "fillStyle", Type::Object, &property)) {
        seval_to_Color3B(property, &ret->fillColor);
    }
    se::Value height;
    if (readProperty(obj, "boundingWidth", Type::Number, &property) &&
        readProperty(obj, "boundingHeight", Type::Number, &height)) {
        ret->dimensions = qf::Size(property.toFloat(), height.toFloat());
    }
    readShadow(obj, &ret->shadow);
    readStroke(obj, &ret->stroke);
    return true;
}

// Shadow and stroke numbers are written even when their flag is false; seval_to_FontDefinition
// stops at the flag and ignores them. The property names must stay the same in both functions.
bool FontDefinition_to_seval(const qf::FontDefinition& v, se::Value* ret)
{
    return conversion::recordToSeval({
        {"fontName", se::Value(v.fontName)},
        {"fontSize", se::Value(static_cast<int32_t>(v.fontSize))},
        {"textAlign", se::Value(static_cast<int32_t>(v.horizontalAlignment))},
        {"verticalAlign", se::Value(static_cast<int32_t>(v.verticalAlignment))},
        {"fillStyle", conversion::converted(v.fillColor, Color3B_to_seval)},
        {"boundingWidth", se::Value(v.dimensions.width)},
        {"boundingHeight", se::Value(v.dimensions.height)},
        {"shadowEnabled", se::Value(v.shadow.enabled)},
        {"shadowOffsetX", se::Value(v.shadow.offset.width)},
        {"shadowOffsetY", se::Value(v.shadow.offset.height)},
        {"shadowBlur", se::Value(v.shadow.blur)},
        {"shadowOpacity", se::Value(v.shadow.opacity)},
        {"strokeEnabled", se::Value(v.stroke.enabled)},
        {"strokeStyle", conversion::converted(v.stroke.color, Color3B_to_seval)},
        {"lineWidth", se::Value(v.stroke.size)},
        {"strokeAlpha", se::Value(v.stroke.alpha)},
    }, ret);
}

// Missing or mistyped properties leave the field as the caller set it, so ret must come in with
// usable defaults. customGlyphs is the exception and is written on every successful call.
bool seval_to_TTFConfig(const se::Value& v, qf::TTFConfig* ret)
{
    // Quiet: an overload set tries a configuration before a text and a font file, and a call that
    // succeeds with the second form logs nothing; a binding whose call fails reports it.
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value property;
    if (readProperty(obj, "fontFilePath", Type::String, &property)) {
        ret->fontFilePath = property.toString();
    }
    if (readProperty(obj, "fontSize", Type::Number, &property)) {
        ret->fontSize = property.toFloat();
    }
    if (readProperty(obj, "outlineSize", Type::Number, &property)) {
        ret->outlineSize = property.toInt32();
    }
    if (readProperty(obj, "glyphs", Type::Number, &property)) {
        ret->glyphs = static_cast<qf::GlyphCollection>(property.toInt32() & 0xff);
    }
    std::string customGlyphs;
    if (readProperty(obj, "customGlyphs", Type::String, &property)) {
        customGlyphs = property.toString();
    }
    // Custom text counts only together with the CUSTOM collection, which may also be the value ret
    // came in with. The field is a bare pointer, so it gets a kept text or a literal; the local
    // string's c_str() would dangle after return.
    const bool useCustom = ret->glyphs == qf::GlyphCollection::CUSTOM && !customGlyphs.empty();
    ret->customGlyphs = useCustom ? keepGlyphText(customGlyphs) : "";
    if (readProperty(obj, "distanceFieldEnable", Type::Boolean, &property)) {
        ret->distanceFieldEnabled = property.toBoolean();
    }
    return true;
}

// All four numbers are required. One that is missing or not a number fails the call and zeroes the
// whole record.
bool seval_to_Acceleration(const se::Value& v, qf::Acceleration* ret)
{
    static const char* const names[] = {"x", "y", "z", "timestamp"};
    double* const fields[] = {&ret->x, &ret->y, &ret->z, &ret->timestamp};
    double numbers[4] = {};
    bool ok = v.isObject();
    se::Value property;
    // The first failure ends the loop, and ret is not written until reading is over. With x and y
    // valid but z a string, ok turns false at i = 2 and x and y come out as 0 too.
    for (size_t i = 0; ok && i < 4; ++i) {
        ok = readProperty(v.toObject(), names[i], Type::Number, &property);
        numbers[i] = ok ? property.toNumber() : 0.0;
    }
    for (size_t i = 0; i < 4; ++i) {
        *fields[i] = ok ? numbers[i] : 0.0;
    }
    return ok;
}

bool Acceleration_to_seval(const qf::Acceleration& v, se::Value* ret)
{
    return conversion::recordToSeval({
        {"x", se::Value(v.x)},
        {"y", se::Value(v.y)},
        {"z", se::Value(v.z)},
        {"timestamp", se::Value(v.timestamp)},
    }, ret);
}

// Undefined properties keep the values ret came in with; a property of the wrong type resets ret
// to zeros and an empty suffix. On failure wrongKey, when given, receives the offending name, a
// literal that needs no freeing, or null if v is not an object. On success it is not written.
bool seval_to_DownloaderHints(const se::Value& v, qf::network::DownloaderHints* ret, const char** wrongKey)
{
    static const char* const names[] = {"countOfMaxProcessingTasks", "timeoutInSeconds", "tempFileNameSuffix"};
    static const Type types[] = {Type::Number, Type::Number, Type::String};
    se::Value values[3];
    bool converts = v.isObject();
    const char* wrong = nullptr;
    for (size_t i = 0; converts && i < 3; ++i) {
        values[i].setNull(); // left so only when reading the property threw
        const bool present = v.toObject()->getProperty(names[i], &values[i]);
        // Undefined passes as not given. Null does not: a timeoutInSeconds of null or "30" fails,
        // and wrong then points at that name.
        converts = values[i].isUndefined() || (present && values[i].getType() == types[i]);
        wrong = converts ? nullptr : names[i];
    }
    if (!converts) {
        *ret = qf::network::DownloaderHints{0, 0, std::string()};
        if (wrongKey) {
            *wrongKey = wrong;
        }
        return false;
    }
    if (!values[0].isUndefined()) {
        ret->countOfMaxProcessingTasks = values[0].toUint32();
    }
    if (!values[1].isUndefined()) {
        ret->timeoutInSeconds = values[1].toUint32();
    }
    if (!values[2].isUndefined()) {
        ret->tempFileNameSuffix = values[2].toString();
    }
    return true;
}

bool DownloadTask_to_seval(const qf::network::DownloadTask& v, se::Value* ret)
{
    return conversion::recordToSeval({
        {"identifier", se::Value(v.identifier)},
        {"requestURL", se::Value(v.requestURL)},
        {"storagePath", se::Value(v.storagePath)},
    }, ret);
}

// The download state crosses as its plain enum number, so scripts depend on the enumerators
// keeping their values.
bool ManifestAsset_to_seval(const qf::extension::ManifestAsset& v, se::Value* ret)
{
    return conversion::recordToSeval({
        {"md5", se::Value(v.md5)},
        {"path", se::Value(v.path)},
        {"compressed", se::Value(v.compressed)},
        {"size", se::Value(v.size)},
        {"downloadState", se::Value(static_cast<int32_t>(v.downloadState))},
    }, ret);
}

bool uniform_to_seval(const qf::Uniform& v, se::Value* ret)
{
    return conversion::recordToSeval({
        {"location", se::Value(static_cast<int32_t>(v.location))},
        {"size", se::Value(static_cast<int32_t>(v.size))},
        {"type", se::Value(static_cast<uint32_t>(v.type))},
        {"name", se::Value(v.name)},
    }, ret);
}
