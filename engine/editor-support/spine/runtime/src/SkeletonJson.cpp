// JSON skeleton reader (RapidJSON keeps the member order of objects, which defines list order).
#include "DataBuilder.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

using namespace spine_internal;
using rapidjson::Value;

namespace {

// Folds ASCII letters only. The loop stops at the end of the shorter text, so the last comparison
// is true only if both ended together: "mesh" and "meshes" agree for four characters and then
// differ.
bool equalsIgnoreCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// Index of `name` in `names` (case-insensitive), or -1.
template <size_t N>
int enumIndex(const char* const (&names)[N], const char* name) {
    for (size_t i = 0; i < N; ++i)
        if (equalsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

// The position of a name in these tables is cast straight to the matching enum, so their order
// must follow the enumerators. "noScale", for example, becomes the value 3. Inserting a name in
// the middle would shift the meaning of those after it.
const char* const transformModeNames[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                          "noScaleOrReflection"};
const char* const blendModeNames[] = {"normal", "additive", "multiply", "screen"};
const char* const positionModeNames[] = {"fixed", "percent"};
const char* const spacingModeNames[] = {"length", "fixed", "percent"};
const char* const rotateModeNames[] = {"tangent", "chain", "chainScale"};
// Used for the "type" of an attachment, where position 0, "region", is also the default for an
// absent type.
const char* const attachmentTypeNames[] = {"region", "boundingbox", "mesh", "linkedmesh", "path"};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts 6 or 8 hex digits with an optional leading '#', and writes channels from 0 to 1.
// "ff8000" gives 1, 128/255 (about 0.502), 0 and alpha 1. On a bad digit it returns false with
// some channels already overwritten, so the result must not be used then.
bool parseColor(const char* text, float* rgba) {
    if (*text == '#') ++text;
    size_t length = std::strlen(text);
    if (length != 6 && length != 8) return false;
    // Set before the loop so that six digits leave the colour opaque, while eight digits overwrite
    // it with the fourth pair.
    rgba[3] = 1;
    for (size_t i = 0; i < length; i += 2) {
        // The length is even at this point, so text[i + 1] is still a digit position and not the
        // terminator.
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        rgba[i / 2] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return true;
}

// Walks a parsed document and fills a DataBuilder with the skeleton's parts. The read methods
// return false as soon as something is wrong, with the message left in builder_.error, and the
// callers pass that false straight up to read(). New objects are handed to the builder before
// their remaining fields are read, so a failure halfway leaves them with an owner.
class JsonReader {
public:
    JsonReader(spAttachmentLoader* loader, float scale) : builder_(loader), scale_(scale) {}

    // The document lives only for this call. Text obtained from it with GetString() points into
    // its memory, which is why names and other strings that outlive the read are duplicated along
    // the way.
    spSkeletonData* read(const char* json, size_t length, std::string* error) {
        rapidjson::Document document;
        // The budget is tied to the size of the input. readEventTimeline() draws on it through
        // charge() when it copies text that the key itself doesn't contain.
        builder_.setExpansionBudget(length);
        // The iterative parser keeps its state on the heap instead of recursing, so deeply nested
        // input can't exhaust the call stack.
        document.Parse<rapidjson::kParseIterativeFlag>(json, length);
        bool ok;
        if (document.HasParseError()) {
            ok = builder_.fail(std::string("malformed JSON at offset ") + std::to_string(document.GetErrorOffset()) +
                               ": " + rapidjson::GetParseError_En(document.GetParseError()));
        } else if (!document.IsObject()) {
            ok = builder_.fail("the skeleton is not a JSON object");
        } else {
            ok = readRoot(document);
        }
        *error = builder_.error;
        // finish() is called for success and failure alike, and the caller takes a null result as
        // failure. The error text is copied out first.
        return builder_.finish(ok);
    }

private:
    bool fail(const std::string& message) { return builder_.fail(message); }

    // Typed member access: a present member of the wrong type is an error.
    bool number(const Value& object, const char* key, float fallback, float* out) {
        auto member = object.FindMember(key);
        if (member == object.MemberEnd()) {
            *out = fallback;
            return true;
        }
        // A number given as a quoted string is refused here and not converted.
        if (!member->value.IsNumber()) return fail(std::string("'") + key + "' is not a number");
        // JSON has no NaN, but a number beyond a float's range would become an infinity here.
        const double value = member->value.GetDouble();
        // Written as a negated <= so that a NaN would fail too. 1e39 is a valid double but lies
        // beyond the largest float, about 3.4e38, so it is reported instead of being stored as
        // infinity.
        if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
            char written[32];
            std::snprintf(written, sizeof written, "%g", value);
            return fail(std::string("'") + key + "' is " + written + ", beyond a float's range");
        }
        *out = static_cast<float>(value);
        return true;
    }

    // Presence is tested first because number() treats an absent member as a request for the
    // fallback. The 0 passed on is therefore never the result.
    bool requiredNumber(const Value& object, const char* key, float* out) {
        if (!object.HasMember(key)) return fail(std::string("missing '") + key + "'");
        return number(object, key, 0, out);
    }

    // IsInt() holds for whole numbers that fit an int. A value written as 3.0 is parsed as a
    // double and is refused, as is one beyond the int range.
    bool integer(const Value& object, const char* key, int fallback, int* out) {
        auto member = object.FindMember(key);
        if (member == object.MemberEnd()) {
            *out = fallback;
            return true;
        }
        if (!member->value.IsInt()) return fail(std::string("'") + key + "' is not an integer");
        *out = member->value.GetInt();
        return true;
    }

    // Accepts the JSON literals true and false only; 0 and 1 are reported as errors.
    bool boolean(const Value& object, const char* key, bool fallback, bool* out) {
        auto member = object.FindMember(key);
        if (member == object.MemberEnd()) {
            *out = fallback;
            return true;
        }
        if (!member->value.IsBool()) return fail(std::string("'") + key + "' is not a boolean");
        *out = member->value.GetBool();
        return true;
    }

    // Null for an absent (or JSON null) member.
    bool string(const Value& object, const char* key, const char** out) {
        *out = nullptr;
        auto member = object.FindMember(key);
        // Null on return is not a failure, so callers must test the pointer as well as the result.
        // The text stays in the document and isn't copied.
        if (member == object.MemberEnd() || member->value.IsNull()) return true;
        if (!member->value.IsString()) return fail(std::string("'") + key + "' is not a string");
        *out = member->value.GetString();
        return true;
    }

    // Both an absent member and a JSON null count as missing, because string() reports them the
    // same way.
    bool requiredString(const Value& object, const char* key, const char** out) {
        if (!string(object, key, out)) return false;
        if (!*out) return fail(std::string("missing '") + key + "'");
        return true;
    }

    // An absent colour leaves rgba untouched. Callers fill the array with their default before the
    // call and read it back afterwards.
    bool color(const Value& object, const char* key, float* rgba) {
        const char* text;
        if (!string(object, key, &text)) return false;
        if (text && !parseColor(text, rgba)) return fail(std::string("bad colour '") + text + "'");
        return true;
    }

    // Maps a name to its position in the table, or takes the fallback when the member is absent.
    // The wording "unknown <key>" matters: readAttachment() looks for "unknown type" at the start
    // of the message, so a change here has to be made there too.
    template <size_t N>
    bool enumeration(const Value& object, const char* key, const char* const (&names)[N], int fallback, int* out) {
        const char* text;
        if (!string(object, key, &text)) return false;
        if (!text) {
            *out = fallback;
            return true;
        }
        *out = enumIndex(names, text);
        if (*out < 0) return fail(std::string("unknown ") + key + " '" + text + "'");
        return true;
    }

    // Replaces the contents of out. When an item isn't a number it returns false with the earlier
    // items still in the vector.
    bool floats(const Value& array, std::vector<float>* out) {
        if (!array.IsArray()) return fail("expected an array of numbers");
        out->clear();
        out->reserve(array.Size());
        for (const Value& item : array.GetArray()) {
            if (!item.IsNumber()) return fail("expected an array of numbers");
            out->push_back(static_cast<float>(item.GetDouble()));
        }
        return true;
    }

    // Finds a member and checks its type with a RapidJSON predicate such as &Value::IsArray. Null
    // means either absent or of the wrong type, and only the second records an error. Callers for
    // which the member is optional tell the two apart by testing whether builder_.error is empty,
    // so the error must be empty while reading goes well.
    const Value* member(const Value& object, const char* key, bool (Value::*isType)() const, const char* what) {
        auto found = object.FindMember(key);
        if (found == object.MemberEnd()) return nullptr;
        if (!(found->value.*isType)()) {
            fail(std::string("'") + key + "' is not " + what);
            return nullptr;
        }
        return &found->value;
    }

    // Handles the header first, because the version check there should stop the read before any
    // section is interpreted.
    bool readRoot(const Value& root) {
        if (auto header = root.FindMember("skeleton"); header != root.MemberEnd()) {
            if (!header->value.IsObject()) return fail("'skeleton' is not an object");
            if (!readHeader(header->value)) return false;
        }
        // The sections are read in the order of this table, whatever their order in the file.
        // Later ones look up names from earlier ones: slots need bones, path constraints need
        // slots, skins need slots, and animations refer to all of these and to events. Moving a
        // row up can make valid names appear unknown.
        static const struct {
            const char* key;
            bool (JsonReader::*read)(const Value&);
        } sections[] = {
            {"bones", &JsonReader::readBones},         {"slots", &JsonReader::readSlots},
            {"ik", &JsonReader::readIk},               {"transform", &JsonReader::readTransform},
            {"path", &JsonReader::readPath},           {"skins", &JsonReader::readSkins},
            {"events", &JsonReader::readEvents},       {"animations", &JsonReader::readAnimations},
        };
        // An absent section is skipped, which leaves its list empty.
        for (const auto& section : sections) {
            auto found = root.FindMember(section.key);
            if (found != root.MemberEnd() && !(this->*section.read)(found->value)) return false;
        }
        if (!builder_.checkConstraints()) return false;
        // Linked meshes are connected last because a mesh may name a parent that appears later in
        // its skin or in another skin.
        return builder_.resolveLinkedMeshes();
    }

    bool readHeader(const Value& header) {
        spSkeletonData* data = builder_.data;
        const char *hash, *version, *images;
        if (!string(header, "hash", &hash) || !string(header, "spine", &version) || !string(header, "images", &images))
            return false;
        // The version is checked before the header's strings are stored. It is null here when the
        // header has no "spine" member.
        if (!builder_.checkVersion(version)) return false;
        data->hash = _spStrdup(hash);
        data->version = _spStrdup(version);
        data->imagesPath = _spStrdup(images);
        // Width and height are kept as written, without the reader's scale.
        return number(header, "width", 0, &data->width) && number(header, "height", 0, &data->height) &&
               number(header, "fps", 0, &data->fps);
    }

    // Checks the entries up front so that the loops over them can search members right away.
    // RapidJSON asserts when FindMember() is called on a value that isn't an object.
    bool checkArray(const Value& value, const char* what) {
        if (!value.IsArray()) return fail(std::string("'") + what + "' is not an array");
        for (const Value& item : value.GetArray())
            if (!item.IsObject()) return fail(std::string("an entry of '") + what + "' is not an object");
        return true;
    }

    // Each bone is added as it is read, so the list order is the file order and bone->index
    // matches the position in builder_.bones.
    bool readBones(const Value& list) {
        if (!checkArray(list, "bones")) return false;
        for (const Value& item : list.GetArray()) {
            const char *name, *parentName;
            if (!requiredString(item, "name", &name) || !string(item, "parent", &parentName)) return false;
            if (builder_.boneIndex(name) >= 0) return fail(std::string("duplicate bone name: ") + name);
            int parent = -1;
            if (parentName) {
                // The current bone isn't in the list yet, so a parent has to come earlier in the
                // file and a bone can't name itself. This keeps parents ahead of their children
                // and rules out cycles.
                parent = builder_.boneIndex(parentName);
                if (parent < 0) return fail(std::string("parent bone not found: ") + parentName);
            }
            auto* bone = static_cast<spBoneData*>(_spCalloc(1, sizeof(spBoneData)));
            bone->index = static_cast<int>(builder_.bones.size());
            bone->name = _spStrdup(name);
            // From here on the builder holds the bone, so the return on a bad field below doesn't
            // lose it.
            builder_.bones.push_back(bone);
            bone->parent = parent >= 0 ? builder_.bones[static_cast<size_t>(parent)] : nullptr;
            // The default is a mid grey, 155/255 or about 0.608 in each colour channel, and
            // opaque. color() overwrites it when the bone has its own.
            float boneColor[4] = {0x9b / 255.0f, 0x9b / 255.0f, 0x9b / 255.0f, 1};
            int mode;
            if (!number(item, "length", 0, &bone->length) || !number(item, "x", 0, &bone->x) ||
                !number(item, "y", 0, &bone->y) || !number(item, "rotation", 0, &bone->rotation) ||
                !number(item, "scaleX", 1, &bone->scaleX) || !number(item, "scaleY", 1, &bone->scaleY) ||
                !number(item, "shearX", 0, &bone->shearX) || !number(item, "shearY", 0, &bone->shearY) ||
                !enumeration(item, "transform", transformModeNames, 0, &mode) || !color(item, "color", boneColor))
                return false;
            // Only lengths and positions are distances. With a scale of 0.5 an x of 40 becomes 20,
            // while rotation, scale and shear keep their values.
            bone->length *= scale_, bone->x *= scale_, bone->y *= scale_;
            bone->transformMode = static_cast<spTransformMode>(mode);
            bone->color = {boneColor[0], boneColor[1], boneColor[2], boneColor[3]};
        }
        return true;
    }

    // Bones must have been read, as each slot has to name an existing one. The slot's index is its
    // position in builder_.slots, and skins, path constraints and timelines refer to slots by that
    // position.
    bool readSlots(const Value& list) {
        if (!checkArray(list, "slots")) return false;
        for (const Value& item : list.GetArray()) {
            const char *name, *boneName, *attachment;
            if (!requiredString(item, "name", &name) || !requiredString(item, "bone", &boneName) ||
                !string(item, "attachment", &attachment))
                return false;
            if (builder_.slotIndex(name) >= 0) return fail(std::string("duplicate slot name: ") + name);
            int bone = builder_.boneIndex(boneName);
            if (bone < 0) return fail(std::string("slot bone not found: ") + boneName);
            auto* slot = static_cast<spSlotData*>(_spCalloc(1, sizeof(spSlotData)));
            slot->index = static_cast<int>(builder_.slots.size());
            slot->name = _spStrdup(name);
            // "attachment" is optional, so this text may be null.
            slot->attachmentName = _spStrdup(attachment);
            slot->boneData = builder_.bones[static_cast<size_t>(bone)];
            builder_.slots.push_back(slot);
            // Opaque white unless the slot gives a colour, since color() leaves the array alone
            // when the member is absent.
            float rgba[4] = {1, 1, 1, 1};
            int blend;
            if (!color(item, "color", rgba) || !enumeration(item, "blend", blendModeNames, 0, &blend)) return false;
            slot->r = rgba[0], slot->g = rgba[1], slot->b = rgba[2], slot->a = rgba[3];
            slot->blendMode = static_cast<spBlendMode>(blend);
        }
        return true;
    }

    // Constraint bones by name; `out` gets an array the constraint owns.
    bool constraintBones(const Value& item, int* count, spBoneData*** out) {
        const Value* names = member(item, "bones", &Value::IsArray, "an array");
        // Null covers an absent member as well as one that isn't an array, so "bones" is mandatory
        // for the three kinds of constraint. An empty array passes.
        if (!names) return fail("constraint without 'bones'");
        *count = static_cast<int>(names->Size());
        *out = newArray<spBoneData*>(*count);
        // The callers pass the addresses of the constraint's own fields, so the count and the
        // array are already stored there. An unknown bone name returns early and leaves the array
        // with the constraint, which the builder holds.
        int i = 0;
        for (const Value& name : names->GetArray()) {
            if (!name.IsString()) return fail("constraint bone name is not a string");
            int bone = builder_.boneIndex(name.GetString());
            if (bone < 0) return fail(std::string("constraint bone not found: ") + name.GetString());
            (*out)[i++] = builder_.bones[static_cast<size_t>(bone)];
        }
        return true;
    }

    // The pointer stored is borrowed from builder_.bones, which keeps ownership of the bone.
    bool targetBone(const Value& item, spBoneData** out) {
        const char* name;
        if (!requiredString(item, "target", &name)) return false;
        int bone = builder_.boneIndex(name);
        if (bone < 0) return fail(std::string("constraint target bone not found: ") + name);
        *out = builder_.bones[static_cast<size_t>(bone)];
        return true;
    }

    // Follows the pattern shared by the constraint readers: read the name, allocate zeroed data,
    // hand it to the builder, then fill in the fields.
    bool readIk(const Value& list) {
        if (!checkArray(list, "ik")) return false;
        for (const Value& item : list.GetArray()) {
            const char* name;
            if (!requiredString(item, "name", &name)) return false;
            auto* data = static_cast<spIkConstraintData*>(_spCalloc(1, sizeof(spIkConstraintData)));
            data->name = _spStrdup(name);
            builder_.ikConstraints.push_back(data);
            bool bendPositive;
            if (!integer(item, "order", 0, &data->order) || !constraintBones(item, &data->bonesCount, &data->bones) ||
                !targetBone(item, &data->target) || !boolean(item, "bendPositive", true, &bendPositive) ||
                !number(item, "mix", 1, &data->mix))
                return false;
            // The file stores a flag, the data a sign: true or absent becomes 1 and false becomes
            // -1. readIkTimelines() applies the same mapping to its keys.
            data->bendDirection = bendPositive ? 1 : -1;
        }
        return true;
    }

    // Offsets default to 0 and mixes to 1, so a constraint that lists just its name, bones and
    // target applies in full with no offset.
    bool readTransform(const Value& list) {
        if (!checkArray(list, "transform")) return false;
        for (const Value& item : list.GetArray()) {
            const char* name;
            if (!requiredString(item, "name", &name)) return false;
            auto* data = static_cast<spTransformConstraintData*>(_spCalloc(1, sizeof(spTransformConstraintData)));
            data->name = _spStrdup(name);
            builder_.transformConstraints.push_back(data);
            if (!integer(item, "order", 0, &data->order) || !constraintBones(item, &data->bonesCount, &data->bones) ||
                !targetBone(item, &data->target) || !number(item, "rotation", 0, &data->offsetRotation) ||
                !number(item, "x", 0, &data->offsetX) || !number(item, "y", 0, &data->offsetY) ||
                !number(item, "scaleX", 0, &data->offsetScaleX) || !number(item, "scaleY", 0, &data->offsetScaleY) ||
                !number(item, "shearY", 0, &data->offsetShearY) || !number(item, "rotateMix", 1, &data->rotateMix) ||
                !number(item, "translateMix", 1, &data->translateMix) ||
                !number(item, "scaleMix", 1, &data->scaleMix) || !number(item, "shearMix", 1, &data->shearMix))
                return false;
            // Only the x and y offsets are distances and follow the scale. The rotation, scale and
            // shear offsets stay as written.
            data->offsetX *= scale_, data->offsetY *= scale_;
        }
        return true;
    }

    // Unlike the IK and transform constraints, the target here names a slot and not a bone, so
    // slots must have been read first.
    bool readPath(const Value& list) {
        if (!checkArray(list, "path")) return false;
        for (const Value& item : list.GetArray()) {
            const char *name, *target;
            if (!requiredString(item, "name", &name) || !requiredString(item, "target", &target)) return false;
            auto* data = static_cast<spPathConstraintData*>(_spCalloc(1, sizeof(spPathConstraintData)));
            data->name = _spStrdup(name);
            builder_.pathConstraints.push_back(data);
            int slot = builder_.slotIndex(target);
            if (slot < 0) return fail(std::string("path constraint target slot not found: ") + target);
            data->target = builder_.slots[static_cast<size_t>(slot)];
            // With the mode members absent the fallbacks 1, 0 and 0 select "percent" for the
            // position, "length" for the spacing and "tangent" for the rotation.
            int positionMode, spacingMode, rotateMode;
            if (!integer(item, "order", 0, &data->order) || !constraintBones(item, &data->bonesCount, &data->bones) ||
                !enumeration(item, "positionMode", positionModeNames, 1, &positionMode) ||
                !enumeration(item, "spacingMode", spacingModeNames, 0, &spacingMode) ||
                !enumeration(item, "rotateMode", rotateModeNames, 0, &rotateMode) ||
                !number(item, "rotation", 0, &data->offsetRotation) || !number(item, "position", 0, &data->position) ||
                !number(item, "spacing", 0, &data->spacing) || !number(item, "rotateMix", 1, &data->rotateMix) ||
                !number(item, "translateMix", 1, &data->translateMix))
                return false;
            data->positionMode = static_cast<spPositionMode>(positionMode);
            data->spacingMode = static_cast<spSpacingMode>(spacingMode);
            data->rotateMode = static_cast<spRotateMode>(rotateMode);
            // Scaling has to wait until the mode is known. With a scale of 0.5 a fixed position of
            // 100 becomes 50, but a percent position of 0.25 is a fraction of the path and must
            // stay 0.25.
            if (data->positionMode == SP_POSITION_MODE_FIXED) data->position *= scale_;
            // Two of the three spacing modes, "length" and "fixed", hold distances, so the test
            // excludes "percent" alone. readPathTimelines() uses the same conditions for its keys.
            if (data->spacingMode != SP_SPACING_MODE_PERCENT) data->spacing *= scale_;
        }
        return true;
    }

    // Skins are nested objects: skin name, then slot name, then attachment key. The order of the
    // skin members becomes the order of builder_.skins.
    bool readSkins(const Value& skins) {
        if (!skins.IsObject()) return fail("'skins' is not an object");
        for (const auto& skinMember : skins.GetObject()) {
            const char* skinName = skinMember.name.GetString();
            if (!skinMember.value.IsObject()) return fail(std::string("skin is not an object: ") + skinName);
            // RapidJSON keeps repeated members of an object, so two skins of the same name would
            // both reach this loop.
            if (builder_.findSkin(skinName)) return fail(std::string("duplicate skin name: ") + skinName);
            spSkin* skin = spSkin_create(skinName);
            builder_.skins.push_back(skin);
            // This is a second pointer to a skin that stays in the list, so it mustn't be disposed
            // separately.
            if (std::strcmp(skinName, "default") == 0) builder_.data->defaultSkin = skin;
            for (const auto& slotMember : skinMember.value.GetObject()) {
                int slot = builder_.slotIndex(slotMember.name.GetString());
                if (slot < 0) return fail(std::string("skin slot not found: ") + slotMember.name.GetString());
                if (!slotMember.value.IsObject()) return fail("skin slot entry is not an object");
                for (const auto& attachmentMember : slotMember.value.GetObject()) {
                    if (!attachmentMember.value.IsObject()) return fail("attachment is not an object");
                    if (!readAttachment(attachmentMember.value, skin, slot, attachmentMember.name.GetString()))
                        return false;
                }
            }
        }
        return true;
    }

    // Passes the raw numbers and the scale on together. The values can't be scaled here, because
    // setVertices() is what interprets the array against the vertex count.
    bool readVertices(const Value& item, spVertexAttachment* attachment, int vertexCount) {
        const Value* vertices = member(item, "vertices", &Value::IsArray, "an array");
        if (!vertices) return fail("attachment without 'vertices'");
        std::vector<float> values;
        return floats(*vertices, &values) && builder_.setVertices(attachment, vertexCount, values, scale_);
    }

    // The key is what the skin files the attachment under, and the name and path may differ from
    // it. An entry "head" with the name "head-a" and no path gets the path "head-a" but is still
    // found as "head".
    bool readAttachment(const Value& item, spSkin* skin, int slotIndex, const char* key) {
        const char *name, *path;
        int type;
        if (!string(item, "name", &name) || !string(item, "path", &path) ||
            !enumeration(item, "type", attachmentTypeNames, 0, &type)) {
            // An unknown type yields no attachment; other errors stand.
            if (builder_.error.rfind("unknown type", 0) == 0) {
                // The message must be cleared and not just ignored. Later readers take a non-empty
                // error as a sign that an optional member had the wrong type, so a leftover text
                // would make a file fail at its next absent member. The test above depends on the
                // wording built by enumeration().
                builder_.error.clear();
                return true;
            }
            return false;
        }
        if (!name) name = key;
        if (!path) path = name;
        // A plain "mesh" that has a "parent" is handled as a linked mesh. This has to be settled
        // before the attachment is created, since the type is passed to createAttachment().
        if (type == SP_ATTACHMENT_MESH && item.HasMember("parent")) type = SP_ATTACHMENT_LINKED_MESH;
        spAttachment* attachment = builder_.createAttachment(skin, static_cast<spAttachmentType>(type), name, path);
        if (!attachment) return false;
        // In the skin from now on, so any failure below frees it with the data.
        spSkin_addAttachment(skin, slotIndex, key, attachment);
        // The casts from spAttachment rely on it being the first part of each concrete attachment
        // struct. The path is stored for the types that have the field here, regions and both
        // kinds of mesh.
        if (type == SP_ATTACHMENT_REGION) replaceString(&reinterpret_cast<spRegionAttachment*>(attachment)->path, path);
        if (type == SP_ATTACHMENT_MESH || type == SP_ATTACHMENT_LINKED_MESH)
            replaceString(&reinterpret_cast<spMeshAttachment*>(attachment)->path, path);
        switch (type) {
        case SP_ATTACHMENT_REGION: return readRegion(item, reinterpret_cast<spRegionAttachment*>(attachment));
        case SP_ATTACHMENT_BOUNDING_BOX: {
            int vertexCount;
            if (!integer(item, "vertexCount", -1, &vertexCount)) return false;
            if (!readVertices(item, reinterpret_cast<spVertexAttachment*>(attachment), vertexCount)) return false;
            // Called once the vertices are in place. The other attachment readers also leave this
            // call to the end, after their fields have been filled and scaled.
            builder_.finishAttachment(attachment);
            return true;
        }
        case SP_ATTACHMENT_MESH:
        case SP_ATTACHMENT_LINKED_MESH:
            return readMesh(item, reinterpret_cast<spMeshAttachment*>(attachment), skin, slotIndex,
                            type == SP_ATTACHMENT_LINKED_MESH);
        // enumeration() lets through only the five names of its table and the other four have
        // their own cases, so what arrives here is a path.
        default: return readPathAttachment(item, reinterpret_cast<spPathAttachment*>(attachment));
        }
    }

    // Width and height are required, while position, rotation, scale and colour have defaults.
    bool readRegion(const Value& item, spRegionAttachment* region) {
        float rgba[4] = {1, 1, 1, 1};
        if (!number(item, "x", 0, &region->x) || !number(item, "y", 0, &region->y) ||
            !number(item, "scaleX", 1, &region->scaleX) || !number(item, "scaleY", 1, &region->scaleY) ||
            !number(item, "rotation", 0, &region->rotation) || !requiredNumber(item, "width", &region->width) ||
            !requiredNumber(item, "height", &region->height) || !color(item, "color", rgba))
            return false;
        // The scaling comes before finishAttachment(), so that call sees the final position and
        // size. scaleX and scaleY are factors and aren't multiplied.
        region->x *= scale_, region->y *= scale_, region->width *= scale_, region->height *= scale_;
        region->r = rgba[0], region->g = rgba[1], region->b = rgba[2], region->a = rgba[3];
        builder_.finishAttachment(&region->super);
        return true;
    }

    // Reads two different forms. A linked mesh has a colour, a size and a reference to its parent,
    // and the rest is left to resolveLinkedMeshes(). An ordinary mesh carries its own uvs,
    // triangles and vertices, which are read and checked here.
    bool readMesh(const Value& item, spMeshAttachment* mesh, spSkin*, int slotIndex, bool linked) {
        float rgba[4] = {1, 1, 1, 1};
        if (!color(item, "color", rgba) || !number(item, "width", 0, &mesh->width) ||
            !number(item, "height", 0, &mesh->height))
            return false;
        mesh->r = rgba[0], mesh->g = rgba[1], mesh->b = rgba[2], mesh->a = rgba[3];
        mesh->width *= scale_, mesh->height *= scale_;
        if (linked) {
            const char *parent, *skinName;
            bool inheritDeform;
            if (!requiredString(item, "parent", &parent) || !string(item, "skin", &skinName) ||
                !boolean(item, "deform", true, &inheritDeform))
                return false;
            mesh->inheritDeform = inheritDeform;
            // Notes the link for later, since the parent may not have been read yet. The flag next
            // to the skin name records whether the file named a skin at all. The mesh isn't passed
            // to finishAttachment() on this path.
            builder_.linkedMeshes.push_back(
                {mesh, skinName ? skinName : "", skinName != nullptr, slotIndex, parent});
            return true;
        }
        const Value* uvs = member(item, "uvs", &Value::IsArray, "an array");
        const Value* triangles = member(item, "triangles", &Value::IsArray, "an array");
        // member() gives null for an absent array too, so this is where a mesh lacking either one
        // is refused.
        if (!uvs || !triangles) return fail("mesh without 'uvs' or 'triangles'");
        std::vector<float> uvValues;
        if (!floats(*uvs, &uvValues)) return false;
        // The uvs are u, v pairs, and their count defines the number of vertices: 8 values mean 4
        // vertices. An odd count would leave a u without its v.
        if (uvValues.size() % 2 != 0) return fail("mesh uvs have an odd count");
        int vertexCount = static_cast<int>(uvValues.size() / 2);
        // The array is attached to the mesh before anything further can fail, so it is released
        // along with it.
        mesh->regionUVs = newArray<float>(static_cast<int>(uvValues.size()));
        std::copy(uvValues.begin(), uvValues.end(), mesh->regionUVs);
        mesh->trianglesCount = static_cast<int>(triangles->Size());
        mesh->triangles = newArray<unsigned short>(mesh->trianglesCount);
        int i = 0;
        for (const Value& index : triangles->GetArray()) {
            // The limit is what an unsigned short can hold. Without it 65536 would wrap to 0 in
            // the cast and silently point to another vertex. The mesh's own vertex count is handed
            // to checkMesh() further down.
            if (!index.IsInt() || index.GetInt() < 0 || index.GetInt() > 65535)
                return fail("mesh triangle index is not a vertex index");
            mesh->triangles[i++] = static_cast<unsigned short>(index.GetInt());
        }
        int hull;
        // The vertex count comes from the uvs, as a mesh has no count member that is read.
        if (!readVertices(item, &mesh->super, vertexCount) || !integer(item, "hull", 0, &hull)) return false;
        if (hull < 0 || hull > vertexCount) return fail("mesh hull out of range");
        // The file counts the hull in vertices, while the stored length counts coordinates: a hull
        // of 4 becomes 8. The range check above keeps it from 0 to twice the vertex count.
        mesh->hullLength = hull * 2;
        if (const Value* edges = member(item, "edges", &Value::IsArray, "an array")) {
            mesh->edgesCount = static_cast<int>(edges->Size());
            mesh->edges = newArray<int>(mesh->edgesCount);
            int e = 0;
            // An entry that isn't an int is stored as 0 and doesn't make the mesh fail.
            for (const Value& edge : edges->GetArray()) mesh->edges[e++] = edge.IsInt() ? edge.GetInt() : 0;
        } else if (!builder_.error.empty()) {
            // Edges are optional. Null with an empty error means they are absent, and null with a
            // message means the member wasn't an array.
            return false;
        }
        // Runs after the uvs, triangles, vertices, hull and edges are all stored, so the check can
        // look at the whole mesh.
        if (!builder_.checkMesh(mesh, vertexCount)) return false;
        builder_.finishAttachment(&mesh->super.super);
        return true;
    }

    bool readPathAttachment(const Value& item, spPathAttachment* path) {
        bool closed, constantSpeed;
        int vertexCount;
        if (!boolean(item, "closed", false, &closed) || !boolean(item, "constantSpeed", true, &constantSpeed) ||
            !integer(item, "vertexCount", -1, &vertexCount))
            return false;
        path->closed = closed;
        path->constantSpeed = constantSpeed;
        // The count must be checked before it is used for the lengths below. The fallback of -1
        // for an absent member is caught here by the same test.
        if (vertexCount < 0 || vertexCount % 3 != 0) return fail("path vertex count is not a multiple of 3");
        if (!readVertices(item, &path->super, vertexCount)) return false;
        const Value* lengths = member(item, "lengths", &Value::IsArray, "an array");
        if (!lengths) return fail("path without 'lengths'");
        std::vector<float> values;
        if (!floats(*lengths, &values)) return false;
        // There is one length for every three vertices, so a path of 12 vertices needs exactly 4
        // lengths. This keeps lengthsLength in step with the vertex count.
        if (values.size() != static_cast<size_t>(vertexCount / 3)) return fail("path lengths count mismatch");
        path->lengthsLength = static_cast<int>(values.size());
        path->lengths = newArray<float>(path->lengthsLength);
        // Lengths are distances along the path, so they take the same scale as the vertices.
        for (size_t i = 0; i < values.size(); ++i) path->lengths[i] = values[i] * scale_;
        builder_.finishAttachment(&path->super.super);
        return true;
    }

    // Reads the event definitions. Their int, float and string values serve as defaults for keys
    // in readEventTimeline() that don't give their own.
    bool readEvents(const Value& events) {
        if (!events.IsObject()) return fail("'events' is not an object");
        for (const auto& eventMember : events.GetObject()) {
            if (!eventMember.value.IsObject()) return fail("event is not an object");
            const char* text;
            auto* data = static_cast<spEventData*>(_spCalloc(1, sizeof(spEventData)));
            data->name = _spStrdup(eventMember.name.GetString());
            builder_.events.push_back(data);
            if (!integer(eventMember.value, "int", 0, &data->intValue) ||
                !number(eventMember.value, "float", 0, &data->floatValue) || !string(eventMember.value, "string", &text))
                return false;
            // An absent string is stored as empty text and not as null, because
            // readEventTimeline() calls strlen() on it.
            data->stringValue = _spStrdup(text ? text : "");
        }
        return true;
    }

    // Animations

    bool keys(const Value& value, const char* what) {
        // Checks a whole key list before a timeline is made from it: the list is an array, its
        // entries are objects, and each has a numeric time that checkTime() accepts after the
        // previous one. The timeline readers call this first, and that is why they can use
        // key["time"] without another check. RapidJSON asserts when that member is missing.
        if (!value.IsArray()) return fail(std::string("keys of '") + what + "' are not an array");
        // Starts close to the lowest float, so the first key is compared with a time far below its
        // own.
        float previous = -3.4e38f;
        for (const Value& key : value.GetArray()) {
            if (!key.IsObject()) return fail(std::string("a key of '") + what + "' is not an object");
            float time;
            if (!requiredNumber(key, "time", &time) || !builder_.checkTime(time, previous)) return false;
            previous = time;
        }
        return true;
    }

    // Sets how one frame leads to the next. The last frame has no next one, so its "curve" is
    // ignored. An absent member, a string other than "stepped" or a value of another type leaves
    // the frame as the timeline was created.
    bool curve(const Value& key, spCurveTimeline* timeline, int frame) {
        auto found = key.FindMember("curve");
        if (found == key.MemberEnd() || frame >= timeline->framesCount - 1) return true;
        const Value& value = found->value;
        if (value.IsString()) {
            if (std::strcmp(value.GetString(), "stepped") == 0) spCurveTimeline_setStepped(timeline, frame);
            return true;
        }
        if (!value.IsArray()) return true;
        std::vector<float> points;
        // The four numbers are the x and y of two control points. The || stops at a failed read,
        // so the size is tested only on a complete list.
        if (!floats(value, &points) || points.size() != 4) return fail("a Bézier curve needs 4 numbers");
        spCurveTimeline_setCurve(timeline, frame, points[0], points[1], points[2], points[3]);
        return true;
    }

    // Reads a curve timeline whose key values come from `readValues(key, values)`.
    template <typename ReadValues>
    bool curveTimeline(const Value& list, const char* what, spTimelineType type, int index, ReadValues readValues) {
        // Must come first: the loop below relies on the list being an array of objects that have a
        // time.
        if (!keys(list, what)) return false;
        // An empty list is valid and adds no timeline, so no timeline with zero frames is ever
        // created here.
        if (list.Size() == 0) return true;
        spCurveTimeline* timeline = createCurveTimeline(type, static_cast<int>(list.Size()), index);
        // Given to the builder before the keys are read, so a bad key further on doesn't leak it.
        builder_.timelines.push_back(&timeline->super);
        int frame = 0;
        for (const Value& key : list.GetArray()) {
            // Room for the widest case, the four channels of a colour or the four mixes of a
            // transform constraint. Readers with fewer values leave the rest at 0.
            float values[4] = {0, 0, 0, 0};
            if (!readValues(key, values)) return false;
            setCurveFrame(timeline, frame, static_cast<float>(key["time"].GetDouble()), values);
            // Comes after the frame's values are set, and uses the same frame number.
            if (!curve(key, timeline, frame)) return false;
            ++frame;
        }
        return true;
    }

    // Handles the two kinds of slot timeline. Attachment keys hold names and not numbers, so they
    // are read in a loop of their own, while colour keys go through curveTimeline().
    bool readSlotTimelines(const Value& slots) {
        for (const auto& slotMember : slots.GetObject()) {
            int slot = builder_.slotIndex(slotMember.name.GetString());
            if (slot < 0) return fail(std::string("animated slot not found: ") + slotMember.name.GetString());
            if (!slotMember.value.IsObject()) return fail("slot timelines are not an object");
            for (const auto& timelineMember : slotMember.value.GetObject()) {
                const char* name = timelineMember.name.GetString();
                const Value& list = timelineMember.value;
                if (std::strcmp(name, "attachment") == 0) {
                    if (!keys(list, name)) return false;
                    if (list.Size() == 0) continue;
                    spAttachmentTimeline* timeline = createAttachmentTimeline(static_cast<int>(list.Size()), slot);
                    builder_.timelines.push_back(&timeline->super);
                    int frame = 0;
                    for (const Value& key : list.GetArray()) {
                        const char* attachment;
                        // The name may be null, as a key without one is accepted.
                        if (!string(key, "name", &attachment)) return false;
                        timeline->frames[frame] = static_cast<float>(key["time"].GetDouble());
                        timeline->attachmentNames[frame++] = _spStrdup(attachment);
                    }
                } else if (std::strcmp(name, "color") == 0) {
                    // Unlike a slot's own colour, a key's colour is required, so this uses
                    // requiredString() and parseColor() instead of color(), which would let an
                    // absent one pass. The four channels go directly into the frame's values.
                    if (!curveTimeline(list, name, SP_TIMELINE_COLOR, slot, [this](const Value& key, float* values) {
                            const char* text;
                            if (!requiredString(key, "color", &text)) return false;
                            if (!parseColor(text, values)) return fail(std::string("bad colour '") + text + "'");
                            return true;
                        }))
                        return false;
                } else {
                    return fail(std::string("unknown slot timeline: ") + name);
                }
            }
        }
        return true;
    }

    // Maps the timeline's name to its type through the table and reads the keys with one shared
    // function. Names are matched exactly here, unlike the enum names, which ignore case.
    bool readBoneTimelines(const Value& bones) {
        static const struct {
            const char* name;
            spTimelineType type;
        } boneTimelines[] = {{"rotate", SP_TIMELINE_ROTATE},
                             {"translate", SP_TIMELINE_TRANSLATE},
                             {"scale", SP_TIMELINE_SCALE},
                             {"shear", SP_TIMELINE_SHEAR}};
        for (const auto& boneMember : bones.GetObject()) {
            int bone = builder_.boneIndex(boneMember.name.GetString());
            if (bone < 0) return fail(std::string("animated bone not found: ") + boneMember.name.GetString());
            if (!boneMember.value.IsObject()) return fail("bone timelines are not an object");
            for (const auto& timelineMember : boneMember.value.GetObject()) {
                const char* name = timelineMember.name.GetString();
                const auto* kind = std::find_if(std::begin(boneTimelines), std::end(boneTimelines),
                                                [name](const auto& entry) { return std::strcmp(entry.name, name) == 0; });
                if (kind == std::end(boneTimelines)) return fail(std::string("unknown bone timeline: ") + name);
                spTimelineType type = kind->type;
                // Translation is the one kind measured in distance. With a scale of 0.5 a key with
                // x 10 stores 5 for "translate", but a "scale" or "shear" key keeps 10.
                float scale = type == SP_TIMELINE_TRANSLATE ? scale_ : 1;
                bool ok = curveTimeline(timelineMember.value, name, type, bone, [&](const Value& key, float* values) {
                    // A rotation has one value and it is mandatory. The other three kinds use x
                    // and y, which fall back to 0.
                    if (type == SP_TIMELINE_ROTATE) return requiredNumber(key, "angle", &values[0]);
                    if (!number(key, "x", 0, &values[0]) || !number(key, "y", 0, &values[1])) return false;
                    values[0] *= scale, values[1] *= scale;
                    return true;
                });
                if (!ok) return false;
            }
        }
        return true;
    }

    // The result is a position in the builder's list, and timelines store that position as their
    // target. The constraint and event lists must therefore keep their order once animations are
    // being read.
    template <typename T>
    int indexOf(const std::vector<T*>& list, const char* name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (std::strcmp(list[i]->name, name) == 0) return static_cast<int>(i);
        return -1;
    }

    bool readIkTimelines(const Value& ik) {
        for (const auto& entry : ik.GetObject()) {
            int index = indexOf(builder_.ikConstraints, entry.name.GetString());
            if (index < 0) return fail(std::string("animated IK constraint not found: ") + entry.name.GetString());
            // Frames hold floats, so the bend flag is stored as 1 or -1 next to the mix, the same
            // encoding as bendDirection in readIk().
            bool ok = curveTimeline(entry.value, "ik", SP_TIMELINE_IKCONSTRAINT, index, [this](const Value& key, float* v) {
                bool bendPositive;
                if (!number(key, "mix", 1, &v[0]) || !boolean(key, "bendPositive", true, &bendPositive)) return false;
                v[1] = bendPositive ? 1.0f : -1.0f;
                return true;
            });
            if (!ok) return false;
        }
        return true;
    }

    bool readTransformTimelines(const Value& transform) {
        for (const auto& entry : transform.GetObject()) {
            int index = indexOf(builder_.transformConstraints, entry.name.GetString());
            if (index < 0) return fail(std::string("animated transform constraint not found: ") + entry.name.GetString());
            bool ok = curveTimeline(entry.value, "transform", SP_TIMELINE_TRANSFORMCONSTRAINT, index,
                                    [this](const Value& key, float* v) {
                                        // Absent mixes count as 1, the same defaults as in
                                        // readTransform(), and not as the constraint's own values.
                                        return number(key, "rotateMix", 1, &v[0]) &&
                                               number(key, "translateMix", 1, &v[1]) &&
                                               number(key, "scaleMix", 1, &v[2]) && number(key, "shearMix", 1, &v[3]);
                                    });
            if (!ok) return false;
        }
        return true;
    }

    // Each constraint has an object with up to three kinds of timeline: position, spacing and mix.
    bool readPathTimelines(const Value& paths) {
        for (const auto& entry : paths.GetObject()) {
            int index = indexOf(builder_.pathConstraints, entry.name.GetString());
            if (index < 0) return fail(std::string("animated path constraint not found: ") + entry.name.GetString());
            if (!entry.value.IsObject()) return fail("path timelines are not an object");
            const spPathConstraintData* data = builder_.pathConstraints[static_cast<size_t>(index)];
            for (const auto& timelineMember : entry.value.GetObject()) {
                const char* name = timelineMember.name.GetString();
                bool ok;
                if (std::strcmp(name, "position") == 0 || std::strcmp(name, "spacing") == 0) {
                    // The first letter is enough, since only "position" and "spacing" get into
                    // this branch.
                    bool position = name[0] == 'p';
                    float scale = 1;
                    // Keys take the scale under the same conditions as the constraint's own values
                    // in readPath(). If the two differed, an animation would move a fixed position
                    // in other units than the setup uses.
                    if (position ? data->positionMode == SP_POSITION_MODE_FIXED
                                 : data->spacingMode != SP_SPACING_MODE_PERCENT)
                        scale = scale_;
                    ok = curveTimeline(timelineMember.value, name,
                                       position ? SP_TIMELINE_PATHCONSTRAINTPOSITION : SP_TIMELINE_PATHCONSTRAINTSPACING,
                                       index, [&](const Value& key, float* v) {
                                           // The member that holds the value has the same name as
                                           // the timeline, so one reader serves both. The
                                           // variables captured by reference are still alive,
                                           // because curveTimeline() calls the reader before it
                                           // returns.
                                           if (!number(key, name, 0, &v[0])) return false;
                                           v[0] *= scale;
                                           return true;
                                       });
                } else if (std::strcmp(name, "mix") == 0) {
                    ok = curveTimeline(timelineMember.value, name, SP_TIMELINE_PATHCONSTRAINTMIX, index,
                                       [this](const Value& key, float* v) {
                                           return number(key, "rotateMix", 1, &v[0]) &&
                                                  number(key, "translateMix", 1, &v[1]);
                                       });
                } else {
                    return fail(std::string("unknown path constraint timeline: ") + name);
                }
                if (!ok) return false;
            }
        }
        return true;
    }

    // Deform timelines are nested by skin, slot and attachment key, like the skins themselves, and
    // the attachment is fetched from the skin under that key. The skins section must have been
    // read by then.
    bool readDeformTimelines(const Value& deform) {
        for (const auto& skinMember : deform.GetObject()) {
            spSkin* skin = builder_.findSkin(skinMember.name.GetString());
            if (!skin) return fail(std::string("deformed skin not found: ") + skinMember.name.GetString());
            if (!skinMember.value.IsObject()) return fail("deform skin entry is not an object");
            for (const auto& slotMember : skinMember.value.GetObject()) {
                int slot = builder_.slotIndex(slotMember.name.GetString());
                if (slot < 0) return fail(std::string("deformed slot not found: ") + slotMember.name.GetString());
                if (!slotMember.value.IsObject()) return fail("deform slot entry is not an object");
                for (const auto& attachmentMember : slotMember.value.GetObject()) {
                    spAttachment* attachment = spSkin_getAttachment(skin, slot, attachmentMember.name.GetString());
                    if (!attachment) return fail(std::string("deformed attachment not found: ") + attachmentMember.name.GetString());
                    // Tested before readDeformKeys() casts to spVertexAttachment. A region has no
                    // vertex part, so the cast would read unrelated fields.
                    if (!isVertexAttachment(attachment)) return fail("deformed attachment has no vertices");
                    if (!readDeformKeys(attachmentMember.value, slot, attachment)) return false;
                }
            }
        }
        return true;
    }

    bool readDeformKeys(const Value& list, int slot, spAttachment* attachment) {
        if (!keys(list, "deform")) return false;
        if (list.Size() == 0) return true;
        auto* vertexAttachment = reinterpret_cast<spVertexAttachment*>(attachment);
        // deformLength() gives the number of floats for a frame of this attachment. Each frame is
        // filled to that shape by expandDeform(), however few values its key lists.
        spDeformTimeline* timeline = createDeformTimeline(static_cast<int>(list.Size()),
                                                          DataBuilder::deformLength(vertexAttachment), slot, attachment);
        builder_.timelines.push_back(&timeline->super.super);
        int frame = 0;
        for (const Value& key : list.GetArray()) {
            int offset = 0;
            if (!integer(key, "offset", 0, &offset)) return false;
            // When "vertices" is absent this stays empty, and expandDeform() is called with a
            // count of 0. The frame is then still produced by the same path.
            std::vector<float> values;
            if (const Value* vertices = member(key, "vertices", &Value::IsArray, "an array")) {
                if (!floats(*vertices, &values)) return false;
            } else if (!builder_.error.empty()) {
                return false;
            }
            if (!builder_.expandDeform(vertexAttachment, offset, values.data(), static_cast<int>(values.size()),
                                       scale_, &timeline->frameVertices[frame]))
                return false;
            timeline->super.frames[frame] = static_cast<float>(key["time"].GetDouble());
            // A deform timeline embeds a curve timeline, so its easing is set by the same function
            // as for the others.
            if (!curve(key, &timeline->super, frame)) return false;
            ++frame;
        }
        return true;
    }

    // Each key lists just the slots that move, with an amount for each, and expandDrawOrder()
    // turns these pairs into the order for the frame.
    bool readDrawOrderTimeline(const Value& list) {
        if (!keys(list, "drawOrder")) return false;
        if (list.Size() == 0) return true;
        spDrawOrderTimeline* timeline =
            createDrawOrderTimeline(static_cast<int>(list.Size()), static_cast<int>(builder_.slots.size()));
        builder_.timelines.push_back(&timeline->super);
        int frame = 0;
        for (const Value& key : list.GetArray()) {
            timeline->frames[frame] = static_cast<float>(key["time"].GetDouble());
            // A key without "offsets" is valid and leaves its drawOrders entry as the timeline was
            // created.
            if (const Value* offsets = member(key, "offsets", &Value::IsArray, "an array")) {
                std::vector<std::pair<int, int>> pairs;
                for (const Value& offset : offsets->GetArray()) {
                    if (!offset.IsObject()) return fail("draw order offset is not an object");
                    const char* slotName;
                    int amount;
                    if (!requiredString(offset, "slot", &slotName) || !integer(offset, "offset", 0, &amount))
                        return false;
                    int slot = builder_.slotIndex(slotName);
                    if (slot < 0) return fail(std::string("draw order slot not found: ") + slotName);
                    pairs.emplace_back(slot, amount);
                }
                if (!builder_.expandDrawOrder(pairs, &timeline->drawOrders[frame])) return false;
            } else if (!builder_.error.empty()) {
                return false;
            }
            ++frame;
        }
        return true;
    }

    // Builds one spEvent per key. The event points to the shared definition from readEvents(), but
    // has its own time, numbers and text.
    bool readEventTimeline(const Value& list) {
        if (!keys(list, "events")) return false;
        if (list.Size() == 0) return true;
        spEventTimeline* timeline = createEventTimeline(static_cast<int>(list.Size()));
        builder_.timelines.push_back(&timeline->super);
        int frame = 0;
        for (const Value& key : list.GetArray()) {
            const char *name, *text;
            if (!requiredString(key, "name", &name)) return false;
            int index = indexOf(builder_.events, name);
            if (index < 0) return fail(std::string("event not found: ") + name);
            spEventData* data = builder_.events[static_cast<size_t>(index)];
            auto* event = static_cast<spEvent*>(_spCalloc(1, sizeof(spEvent)));
            // Stored in the timeline before its fields are read, so a bad member below leaves the
            // event with an owner.
            timeline->events[frame] = event;
            event->data = data;
            event->time = static_cast<float>(key["time"].GetDouble());
            // The time is kept in the event as well as in the frames array, and the two must
            // agree.
            timeline->frames[frame] = event->time;
            // The definition's numbers are passed as fallbacks, so a key overrides them one by
            // one.
            if (!integer(key, "int", data->intValue, &event->intValue) ||
                !number(key, "float", data->floatValue, &event->floatValue) || !string(key, "string", &text))
                return false;
            // Text written in the key is already part of the input's size, but a default is copied
            // again for each key that omits it. A default of 1000 characters used by 500 short
            // keys would come to 500000, so these copies are charged against the budget set in
            // read(). The charge comes before the copy is made.
            if (!text && !builder_.charge(std::strlen(data->stringValue))) return false;
            event->stringValue = _spStrdup(text ? text : data->stringValue);
            ++frame;
        }
        return true;
    }

    // For each animation the group readers push their timelines into builder_.timelines, and
    // addAnimation() then closes the animation under its name.
    bool readAnimations(const Value& animations) {
        if (!animations.IsObject()) return fail("'animations' is not an object");
        for (const auto& animationMember : animations.GetObject()) {
            const Value& animation = animationMember.value;
            if (!animation.IsObject()) return fail("animation is not an object");
            // The rows fix the order in which timelines are added, whatever the order in the file.
            // Draw order is accepted under two spellings. The flag marks the groups whose readers
            // call GetObject() without a check of their own; the others are lists and are checked
            // by keys().
            static const struct {
                const char* key;
                bool (JsonReader::*read)(const Value&);
                bool object;
            } groups[] = {
                {"slots", &JsonReader::readSlotTimelines, true},
                {"bones", &JsonReader::readBoneTimelines, true},
                {"ik", &JsonReader::readIkTimelines, true},
                {"transform", &JsonReader::readTransformTimelines, true},
                {"paths", &JsonReader::readPathTimelines, true},
                {"deform", &JsonReader::readDeformTimelines, true},
                {"drawOrder", &JsonReader::readDrawOrderTimeline, false},
                {"draworder", &JsonReader::readDrawOrderTimeline, false},
                {"events", &JsonReader::readEventTimeline, false},
            };
            for (const auto& group : groups) {
                auto found = animation.FindMember(group.key);
                if (found == animation.MemberEnd()) continue;
                // RapidJSON asserts when GetObject() is called on another type, so the check has
                // to come before the reader is called.
                if (group.object && !found->value.IsObject())
                    return fail(std::string("'") + group.key + "' of an animation is not an object");
                if (!(this->*group.read)(found->value)) return false;
            }
            // Must follow all the groups, since only the name is passed and the timelines are
            // taken from the builder.
            if (!builder_.addAnimation(animationMember.name.GetString())) return false;
        }
        return true;
    }

    // Holds what has been created so far, together with the error text, until finish() is called.
    // Bones, slots and constraints are looked up in it by name or position.
    DataBuilder builder_;
    // Applied while reading to distances such as positions, lengths and vertices, but not to
    // angles, factors or mixes.
    float scale_;
};

}  // namespace

// The memory is zeroed, so the scale has to be set to 1 or all distances would be multiplied by 0.
// ownsLoader stays 0, which leaves the loader to the caller.
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader) {
    auto* self = static_cast<spSkeletonJson*>(_spCalloc(1, sizeof(spSkeletonJson)));
    self->scale = 1;
    self->attachmentLoader = attachmentLoader;
    return self;
}

spSkeletonJson* spSkeletonJson_create(spAttachmentLoader* attachmentLoader) {
    return spSkeletonJson_createWithLoader(attachmentLoader);
}

// The loader is made here and the caller never sees it, so it is marked as owned and goes with the
// reader. The atlas isn't disposed by spSkeletonJson_dispose().
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
    spSkeletonJson* self = spSkeletonJson_createWithLoader(&spAtlasAttachmentLoader_create(atlas)->super);
    self->ownsLoader = 1;
    return self;
}

void spSkeletonJson_dispose(spSkeletonJson* self) {
    if (!self) return;
    // A loader passed in by the caller is left alone. This must run before self is freed, as the
    // pointer is read from it.
    if (self->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
    _spFree(self->error);
    _spFree(self);
}

// Returns null on failure with the reason in self->error. The text from an earlier read is cleared
// first, so after a success no old message remains. The scale and loader are taken at the time of
// the call, so a changed self->scale affects the next read and not data already returned.
spSkeletonData* spSkeletonJson_readSkeletonDataWithLength(spSkeletonJson* self, const char* json, int length) {
    replaceString(&self->error, nullptr);
    if (!json || length < 0) {
        replaceString(&self->error, "no skeleton text");
        return nullptr;
    }
    JsonReader reader(self->attachmentLoader, self->scale);
    std::string error;
    spSkeletonData* data = reader.read(json, static_cast<size_t>(length), &error);
    // Falls back to a general message when the read failed without leaving a text, so a null
    // result comes with a reason.
    if (!data) replaceString(&self->error, error.empty() ? "cannot read the skeleton" : error.c_str());
    return data;
}

// The text must end in a zero byte. Null is turned into a length of -1, which the function with a
// length reports as "no skeleton text".
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json) {
    return spSkeletonJson_readSkeletonDataWithLength(self, json, json ? static_cast<int>(std::strlen(json)) : -1);
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path) {
    int length = 0;
    char* json = _spUtil_readFile(path, &length);
    if (!json) {
        // This replaces any message from an earlier read, as the function that normally clears it
        // isn't reached on this path.
        replaceString(&self->error, (std::string("cannot read skeleton file ") + path).c_str());
        return nullptr;
    }
    spSkeletonData* data = spSkeletonJson_readSkeletonDataWithLength(self, json, length);
    // The buffer can go now because the strings kept in the data were duplicated during the read.
    std::free(json);
    return data;
}
