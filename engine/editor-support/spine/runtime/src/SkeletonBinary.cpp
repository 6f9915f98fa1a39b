// Binary skeleton reader. Every count, length and index is checked against what the file can
// still hold and against the lists read so far, so a truncated or lying file fails cleanly.
#include "DataBuilder.h"

#include <cmath>
#include <cstdlib>

using namespace spine_internal;

namespace {

// A cursor over the caller's bytes with a sticky failure flag. A read past the end returns zero
// and clears ok_, which is never set again, so callers can read several fields in a row and test
// ok() once before they use the values. The class neither copies nor frees the buffer, so the
// buffer must outlive the reader.
class Input {
public:
    Input(const unsigned char* data, size_t length) : cursor_(data), end_(data + length) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return static_cast<size_t>(end_ - cursor_); }
    // Lets a caller that does its own size check, as readVertices does, report failure through the
    // same sticky flag as a read past the end.
    void invalidate() { ok_ = false; }

    // Returns 0 at the end of the data, a value many fields accept as valid. A zero therefore
    // means something only after ok() has been tested.
    unsigned char byte() {
        if (cursor_ >= end_) {
            ok_ = false;
            return 0;
        }
        return *cursor_++;
    }
    signed char signedByte() { return static_cast<signed char>(byte()); }
    bool boolean() { return byte() != 0; }
    // Builds the value with the most significant byte first: 00 00 01 02 gives 258. Working in
    // unsigned keeps the shifts well defined when the top bit is set.
    int int32() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return static_cast<int>(value);
    }
    short int16() { return static_cast<short>((byte() << 8) | byte()); }
    // NaN and the infinities never enter the data: one makes the whole read fail (nonFinite).
    float float32() {
        // The four bytes are the bit pattern of the float. memcpy moves them over without the
        // aliasing problems of a pointer cast.
        int bits = int32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            // ok_ stays set here, so parsing goes on with 0 in place of the number, and read()
            // rejects the result at the end. A structural error found later therefore takes
            // precedence in the message.
            nonFinite_ = true;
            return 0;
        }
        return value;
    }
    bool nonFinite() const { return nonFinite_; }
    // Reads seven bits per byte, lowest group first, while the high bit is set, and at most five
    // bytes. AC 02 gives 0x2C + (2 << 7) = 300. With optimizePositive true the 32 bits are taken
    // as they are, so a five-byte value can still come out negative and callers have to test for
    // that.
    int varint(bool optimizePositive) {
        unsigned result = 0;
        for (int shift = 0; shift <= 28; shift += 7) {
            unsigned char b = byte();
            result |= static_cast<unsigned>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        // Undoes zigzag coding, which keeps small negative numbers short: 0, 1, 2, 3 become 0, -1,
        // 1, -2. For 3, the shift gives 1 and the XOR with all ones gives -2.
        if (!optimizePositive) result = (result >> 1) ^ (0u - (result & 1));
        return static_cast<int>(result);
    }
    // A count of items each taking at least `minimumBytes`: impossible counts fail here.
    int count(size_t minimumBytes = 1) {
        int value = varint(true);
        // Bounding the count by the bytes left keeps a few bytes of input from asking for a huge
        // allocation or loop. With 100 bytes left and a minimum of 34, a count of 2 passes and 3
        // fails. The multiplication is done in size_t, after the negative case has been ruled out.
        if (value < 0 || static_cast<size_t>(value) * minimumBytes > remaining()) {
            ok_ = false;
            // A failed count is 0, so loops and allocations that follow do nothing, and the
            // caller's next check() reports the error.
            return 0;
        }
        return value;
    }
    // Null for a null string; `present` false then.
    bool string(std::string* out) {
        // The stored length is one more than the number of bytes: 0 means null, 1 means an empty
        // string, and 5 means four bytes follow. False is returned both for null and for bad data,
        // so callers test ok() or check() to tell them apart.
        int length = varint(true);
        if (length == 0 || !ok_) return false;
        if (length < 0 || static_cast<size_t>(length - 1) > remaining()) {
            ok_ = false;
            return false;
        }
        out->assign(reinterpret_cast<const char*>(cursor_), static_cast<size_t>(length - 1));
        cursor_ += length - 1;
        return true;
    }
    // Strdup'ed string or null.
    char* newString() {
        std::string text;
        // The copy goes through c_str(), so text with an embedded zero byte is cut there. The
        // result belongs to whoever stores it; null stands for a null string and for a failed read
        // alike.
        return string(&text) ? _spStrdup(text.c_str()) : nullptr;
    }
    void color(float* rgba) {
        // Four bytes in the order r, g, b, a, mapped from 0..255 to 0..1, so 255 becomes exactly
        // 1.
        for (int i = 0; i < 4; ++i) rgba[i] = byte() / 255.0f;
    }

private:
    const unsigned char* cursor_;
    const unsigned char* end_;
    bool ok_ = true;
    bool nonFinite_ = false;
};

// Whether the first byte that is not white space opens a JSON object.
bool looksLikeJson(const unsigned char* data, size_t length) {
    // An empty or all-blank buffer falls out of the loop and counts as not JSON.
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n') continue;
        return data[i] == '{';
    }
    return false;
}

// Turns one buffer into one skeleton. The format has no tags or section lengths, so each method
// must consume exactly the bytes of its record; one field too many or too few shifts everything
// after it. Objects are handed to builder_ as soon as they are allocated, before their fields are
// read, so an early return leaves them reachable from there.
class BinaryReader {
public:
    BinaryReader(spAttachmentLoader* loader, float scale, const unsigned char* data, size_t length)
        : builder_(loader), scale_(scale), input_(data, length) {
        // The budget is tied to the input size because some stored data expands when it is read,
        // such as default event strings copied into each key (see charge in readAnimation).
        builder_.setExpansionBudget(length);
    }

    // Runs the parse and settles on a single error. The first message wins: the later tests only
    // run while ok is still true, and the generic text is used only when a step failed without
    // leaving one.
    spSkeletonData* read(std::string* error) {
        bool ok = readAll();
        if (!ok && builder_.error.empty()) builder_.fail("truncated or malformed skeleton data");
        if (ok && !input_.ok()) ok = builder_.fail("truncated or malformed skeleton data");
        if (ok && input_.nonFinite()) ok = builder_.fail("the skeleton data holds a number that is NaN or infinite");
        *error = builder_.error;
        return builder_.finish(ok);
    }

private:
    bool fail(const std::string& message) { return builder_.fail(message); }
    // Returns true while the input is intact, otherwise records the truncation message and returns
    // false. Hence the pattern `check() && fail(...)`: it blames the input if that broke, and
    // reports the specific problem only when the bytes themselves were readable.
    bool check() { return input_.ok() || fail("truncated or malformed skeleton data"); }

    bool readAll() {
        spSkeletonData* data = builder_.data;
        // Hash and version come first, so an unsupported version is refused before the rest of the
        // layout is interpreted.
        data->hash = nonEmpty(input_.newString());
        data->version = nonEmpty(input_.newString());
        if (!check() || !builder_.checkVersion(data->version)) return false;
        data->width = input_.float32();
        data->height = input_.float32();
        // This flag decides whether the optional fields are present in the file, here and in bones
        // and attachments. It has to be known before any of them is reached.
        nonessential_ = input_.boolean();
        if (nonessential_) {
            data->fps = input_.float32();
            data->imagesPath = nonEmpty(input_.newString());
        }
        // The order is that of the file and also of the dependencies: slots point to bones,
        // constraints to bones and slots, skins to slots, and animations to all of these. Linked
        // meshes wait until every skin is read, because a parent may sit in a later skin. The
        // chain stops at the first false.
        return check() && readBones() && readSlots() && readIk() && readTransform() && readPath() &&
               builder_.checkConstraints() && readSkins() && builder_.resolveLinkedMeshes() && readEvents() &&
               readAnimations();
    }

    // Makes an empty string equal to an absent one, so users of hash, version and imagesPath have
    // just null to test. It takes over its argument and frees it when it is empty.
    static char* nonEmpty(char* text) {
        if (text && !*text) {
            _spFree(text);
            return nullptr;
        }
        return text;
    }

    // An index into a list of `size` items read earlier.
    bool index(int size, int* out, const char* what) {
        *out = input_.varint(true);
        // The input is tested first, because a truncated index reads as a smaller number that
        // might well be in range. With an empty list every index is refused.
        if (!check()) return false;
        if (*out < 0 || *out >= size) return fail(std::string(what) + " index out of range");
        return true;
    }

    bool readBones() {
        // 34 bytes is the least a bone can take: one for the name length, eight floats, and one
        // for the transform mode. The parent index is not counted because the first bone has none.
        int count = input_.count(34);
        if (!check()) return false;
        for (int i = 0; i < count; ++i) {
            auto* bone = static_cast<spBoneData*>(_spCalloc(1, sizeof(spBoneData)));
            bone->index = i;
            bone->name = input_.newString();
            builder_.bones.push_back(bone);
            if (!bone->name) return fail("bone without a name");
            if (i > 0) {
                int parent;
                // The limit is i and not count, so a parent must come before its child. Bone 3 may
                // name 0, 1 or 2; this rules out cycles and guarantees that the pointer taken
                // below exists.
                if (!index(i, &parent, "parent bone")) return false;
                bone->parent = builder_.bones[static_cast<size_t>(parent)];
            }
            // Only distances (x, y and length) take the loader scale. Angles, scale factors and
            // shears do not depend on the unit of length.
            bone->rotation = input_.float32();
            bone->x = input_.float32() * scale_;
            bone->y = input_.float32() * scale_;
            bone->scaleX = input_.float32();
            bone->scaleY = input_.float32();
            bone->shearX = input_.float32();
            bone->shearY = input_.float32();
            bone->length = input_.float32() * scale_;
            int mode = input_.varint(true);
            if (!check()) return false;
            // The range is tested before the cast, so the enum field holds no value outside the
            // known modes.
            if (mode < 0 || mode > SP_TRANSFORMMODE_NOSCALEORREFLECTION) return fail("unknown transform mode");
            bone->transformMode = static_cast<spTransformMode>(mode);
            // The grey used when the file carries no bone colours. The four bytes exist only in a
            // nonessential export and must not be read otherwise.
            float rgba[4] = {0x9b / 255.0f, 0x9b / 255.0f, 0x9b / 255.0f, 1};
            if (nonessential_) input_.color(rgba);
            bone->color = {rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        return check();
    }

    bool readSlots() {
        // The smallest slot is name length, bone index, four colour bytes, attachment name length
        // and blend mode: 8 bytes.
        int count = input_.count(8);
        if (!check()) return false;
        for (int i = 0; i < count; ++i) {
            auto* slot = static_cast<spSlotData*>(_spCalloc(1, sizeof(spSlotData)));
            slot->index = i;
            slot->name = input_.newString();
            builder_.slots.push_back(slot);
            // On a broken input check() has already recorded the truncation, so the message about
            // the name is kept for a string that was really stored as null.
            if (!slot->name) return check() && fail("slot without a name");
            int bone;
            if (!index(static_cast<int>(builder_.bones.size()), &bone, "slot bone")) return false;
            slot->boneData = builder_.bones[static_cast<size_t>(bone)];
            float rgba[4];
            input_.color(rgba);
            slot->r = rgba[0], slot->g = rgba[1], slot->b = rgba[2], slot->a = rgba[3];
            // Null is allowed here and kept: the slot then names no attachment for the setup pose.
            slot->attachmentName = input_.newString();
            int blend = input_.varint(true);
            if (!check()) return false;
            if (blend < 0 || blend > SP_BLEND_MODE_SCREEN) return fail("unknown blend mode");
            slot->blendMode = static_cast<spBlendMode>(blend);
        }
        return true;
    }

    // Shared by the three constraint kinds. The count and the array go straight into the
    // constraint, which builder_ already holds. Each entry costs at least one byte, so the
    // allocation is bounded by the input.
    bool constraintBones(int* count, spBoneData*** bones) {
        *count = input_.count();
        if (!check()) return false;
        *bones = newArray<spBoneData*>(*count);
        for (int i = 0; i < *count; ++i) {
            int bone;
            if (!index(static_cast<int>(builder_.bones.size()), &bone, "constraint bone")) return false;
            (*bones)[i] = builder_.bones[static_cast<size_t>(bone)];
        }
        return true;
    }

    bool targetBone(spBoneData** target) {
        int bone;
        if (!index(static_cast<int>(builder_.bones.size()), &bone, "constraint target")) return false;
        *target = builder_.bones[static_cast<size_t>(bone)];
        return true;
    }

    bool readIk() {
        int count = input_.count(8);
        // check() is not needed before the loop: a failed count is 0, the body is skipped, and the
        // final check() reports it.
        for (int i = 0; i < count && check(); ++i) {
            auto* data = static_cast<spIkConstraintData*>(_spCalloc(1, sizeof(spIkConstraintData)));
            builder_.ikConstraints.push_back(data);
            data->name = input_.newString();
            data->order = input_.varint(true);
            if (!data->name) return check() && fail("constraint without a name");
            if (!constraintBones(&data->bonesCount, &data->bones) || !targetBone(&data->target)) return false;
            data->mix = input_.float32();
            // Any negative byte means -1, and zero or above means 1, so the field has no third
            // value.
            data->bendDirection = input_.signedByte() < 0 ? -1 : 1;
        }
        return check();
    }

    bool readTransform() {
        int count = input_.count(8);
        for (int i = 0; i < count && check(); ++i) {
            auto* data = static_cast<spTransformConstraintData*>(_spCalloc(1, sizeof(spTransformConstraintData)));
            builder_.transformConstraints.push_back(data);
            data->name = input_.newString();
            data->order = input_.varint(true);
            if (!data->name) return check() && fail("constraint without a name");
            if (!constraintBones(&data->bonesCount, &data->bones) || !targetBone(&data->target)) return false;
            // The offsets X and Y are distances and are scaled; the rotation, scale and shear
            // offsets and the four mixes are taken as stored.
            data->offsetRotation = input_.float32();
            data->offsetX = input_.float32() * scale_;
            data->offsetY = input_.float32() * scale_;
            data->offsetScaleX = input_.float32();
            data->offsetScaleY = input_.float32();
            data->offsetShearY = input_.float32();
            data->rotateMix = input_.float32();
            data->translateMix = input_.float32();
            data->scaleMix = input_.float32();
            data->shearMix = input_.float32();
        }
        return check();
    }

    bool readPath() {
        int count = input_.count(8);
        for (int i = 0; i < count && check(); ++i) {
            auto* data = static_cast<spPathConstraintData*>(_spCalloc(1, sizeof(spPathConstraintData)));
            builder_.pathConstraints.push_back(data);
            data->name = input_.newString();
            data->order = input_.varint(true);
            if (!data->name) return check() && fail("constraint without a name");
            if (!constraintBones(&data->bonesCount, &data->bones)) return false;
            int slot;
            // A path constraint targets a slot, not a bone as the other two kinds do, which is why
            // targetBone is not used.
            if (!index(static_cast<int>(builder_.slots.size()), &slot, "path target slot")) return false;
            data->target = builder_.slots[static_cast<size_t>(slot)];
            int positionMode = input_.varint(true), spacingMode = input_.varint(true), rotateMode = input_.varint(true);
            if (!check()) return false;
            // Checked before the casts, and before positionMode and spacingMode choose how the
            // numbers below are scaled.
            if (positionMode < 0 || positionMode > 1 || spacingMode < 0 || spacingMode > 2 || rotateMode < 0 ||
                rotateMode > 2)
                return fail("unknown path constraint mode");
            data->positionMode = static_cast<spPositionMode>(positionMode);
            data->spacingMode = static_cast<spSpacingMode>(spacingMode);
            data->rotateMode = static_cast<spRotateMode>(rotateMode);
            data->offsetRotation = input_.float32();
            data->position = input_.float32();
            // A fixed position is a distance along the path and is scaled; a percent position is a
            // fraction and must stay as it is. Spacing follows the same idea below, and
            // readAnimation repeats both conditions for the timelines, so the two places have to
            // change together.
            if (data->positionMode == SP_POSITION_MODE_FIXED) data->position *= scale_;
            data->spacing = input_.float32();
            if (data->spacingMode != SP_SPACING_MODE_PERCENT) data->spacing *= scale_;
            data->rotateMix = input_.float32();
            data->translateMix = input_.float32();
        }
        return check();
    }

    bool readSkins() {
        // The default skin is stored without a name, and a zero here means there is none. In that
        // case the first named skin gets index 0 in builder_.skins, which is the numbering the
        // deform timelines use.
        int slotEntries = input_.count(2);
        if (!check()) return false;
        if (slotEntries > 0) {
            spSkin* skin = spSkin_create("default");
            builder_.skins.push_back(skin);
            builder_.data->defaultSkin = skin;
            if (!readSkin(skin, slotEntries)) return false;
        }
        int skinCount = input_.count(2);
        for (int i = 0; i < skinCount && check(); ++i) {
            std::string name;
            if (!input_.string(&name)) return check() && fail("skin without a name");
            // Skins are looked up by name, so names must be unique. When a default skin was read,
            // a named skin called "default" is refused here too.
            if (builder_.findSkin(name.c_str())) return fail("duplicate skin name: " + name);
            spSkin* skin = spSkin_create(name.c_str());
            builder_.skins.push_back(skin);
            // If this count fails it is passed as 0, and the check() that ends readSkin turns that
            // into a failure.
            if (!readSkin(skin, input_.count(2))) return false;
        }
        return check();
    }

    // Each entry is a slot index followed by its attachments, and each attachment starts with the
    // key under which it is filed in the skin. The key is needed even when the attachment has a
    // name of its own.
    bool readSkin(spSkin* skin, int slotEntries) {
        for (int i = 0; i < slotEntries && check(); ++i) {
            int slot;
            if (!index(static_cast<int>(builder_.slots.size()), &slot, "skin slot")) return false;
            int attachments = input_.count(2);
            for (int j = 0; j < attachments && check(); ++j) {
                std::string key;
                if (!input_.string(&key)) return check() && fail("attachment without a key");
                if (!readAttachment(skin, slot, key)) return false;
            }
        }
        return check();
    }

    bool readVertices(spVertexAttachment* attachment, int vertexCount) {
        bool weighted = input_.boolean();
        std::vector<float> values;
        if (!weighted) {
            // Two floats per vertex are 8 bytes, and this has to hold before the vector is
            // resized: the callers' own counts do not prove that the coordinates are there.
            if (static_cast<size_t>(vertexCount) * 8 > input_.remaining()) input_.invalidate();
            if (!check()) return false;
            values.resize(static_cast<size_t>(vertexCount) * 2);
            for (float& value : values) value = input_.float32();
        } else {
            for (int v = 0; v < vertexCount && check(); ++v) {
                // An influence takes at least 13 bytes: a bone index and the three floats x, y and
                // weight.
                int influences = input_.count(13);
                // Weighted vertices become one flat list of floats: the number of influences, then
                // bone index, x, y and weight for each. A vertex with two influences adds 1 + 2 *
                // 4 = 9 values, so the list length no longer follows from vertexCount.
                values.push_back(static_cast<float>(influences));
                for (int k = 0; k < influences && check(); ++k) {
                    values.push_back(static_cast<float>(input_.varint(true)));
                    values.push_back(input_.float32());
                    values.push_back(input_.float32());
                    values.push_back(input_.float32());
                }
            }
        }
        // The values are handed over unscaled together with scale_, because in the weighted layout
        // only some of the entries are distances.
        return check() && builder_.setVertices(attachment, vertexCount, values, scale_, weighted ? 1 : 0);
    }

    // Reads one attachment and files it in the skin under slot and key. Most kinds are created
    // partway through, then filled, and passed to finishAttachment only when all their fields have
    // been read without error. Linked meshes skip that last step and are queued.
    bool readAttachment(spSkin* skin, int slotIndex, const std::string& key) {
        std::string name, path;
        // Names fall back in a chain: a null name becomes the key, and a null path becomes the
        // name. For key "head" with neither stored, all three are "head". A broken read also lands
        // here and is caught by the check() below.
        if (!input_.string(&name)) name = key;
        int type = input_.byte();
        if (!check()) return false;
        // Refusing larger values here means the default case of the switch is reached by path
        // attachments alone.
        if (type > SP_ATTACHMENT_PATH) return fail("unknown attachment type");
        float rgba[4] = {1, 1, 1, 1};
        switch (type) {
        case SP_ATTACHMENT_REGION: {
            if (!input_.string(&path)) path = name;
            if (!check()) return false;
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_REGION, name, path);
            if (!attachment) return false;
            auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
            replaceString(&region->path, path.c_str());
            region->rotation = input_.float32();
            region->x = input_.float32() * scale_;
            region->y = input_.float32() * scale_;
            region->scaleX = input_.float32();
            region->scaleY = input_.float32();
            region->width = input_.float32() * scale_;
            region->height = input_.float32() * scale_;
            input_.color(rgba);
            region->r = rgba[0], region->g = rgba[1], region->b = rgba[2], region->a = rgba[3];
            if (!check()) return false;
            builder_.finishAttachment(attachment);
            return true;
        }
        case SP_ATTACHMENT_BOUNDING_BOX: {
            int vertexCount = input_.count(1);
            if (!check()) return false;
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_BOUNDING_BOX, name, name);
            if (!attachment || !readVertices(reinterpret_cast<spVertexAttachment*>(attachment), vertexCount)) return false;
            // The colour has no use here, but its four bytes must be consumed or the next
            // attachment would be read from the wrong place. The path case does the same.
            if (nonessential_) input_.color(rgba);
            if (!check()) return false;
            builder_.finishAttachment(attachment);
            return true;
        }
        case SP_ATTACHMENT_MESH: {
            if (!input_.string(&path)) path = name;
            if (!check()) return false;
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_MESH, name, path);
            if (!attachment) return false;
            auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
            replaceString(&mesh->path, path.c_str());
            input_.color(rgba);
            mesh->r = rgba[0], mesh->g = rgba[1], mesh->b = rgba[2], mesh->a = rgba[3];
            // Each vertex has a pair of float UVs, so 8 bytes is the minimum. That also keeps
            // vertexCount * 2 below well within range.
            int vertexCount = input_.count(8);
            if (!check()) return false;
            mesh->regionUVs = newArray<float>(vertexCount * 2);
            for (int i = 0; i < vertexCount * 2; ++i) mesh->regionUVs[i] = input_.float32();
            // This counts indices and not triangles, two bytes each: 6 stands for two triangles.
            mesh->trianglesCount = input_.count(2);
            if (!check()) return false;
            mesh->triangles = newArray<unsigned short>(mesh->trianglesCount);
            // int16 is signed; the cast brings indices above 32767 back, so that -25536 becomes
            // 40000 again.
            for (int i = 0; i < mesh->trianglesCount; ++i) mesh->triangles[i] = static_cast<unsigned short>(input_.int16());
            if (!check() || !readVertices(&mesh->super, vertexCount)) return false;
            int hull = input_.varint(true);
            if (!check()) return false;
            if (hull < 0 || hull > vertexCount) return fail("mesh hull out of range");
            // The file gives the hull in vertices, while hullLength counts coordinates: 4 hull
            // vertices become 8.
            mesh->hullLength = hull * 2;
            if (nonessential_) {
                mesh->edgesCount = input_.count(2);
                mesh->edges = newArray<int>(mesh->edgesCount);
                // The edges array holds int, so without the cast through unsigned short a large
                // index would be stored as a negative number.
                for (int i = 0; i < mesh->edgesCount; ++i) mesh->edges[i] = static_cast<unsigned short>(input_.int16());
                mesh->width = input_.float32() * scale_;
                mesh->height = input_.float32() * scale_;
            }
            // checkMesh runs last because it needs the finished mesh, and only after check(), so
            // that it does not judge zeros left by a truncated read.
            if (!check() || !builder_.checkMesh(mesh, vertexCount)) return false;
            builder_.finishAttachment(attachment);
            return true;
        }
        case SP_ATTACHMENT_LINKED_MESH: {
            if (!input_.string(&path)) path = name;
            if (!check()) return false;
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_LINKED_MESH, name, path);
            if (!attachment) return false;
            auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
            replaceString(&mesh->path, path.c_str());
            input_.color(rgba);
            mesh->r = rgba[0], mesh->g = rgba[1], mesh->b = rgba[2], mesh->a = rgba[3];
            std::string skinName, parent;
            // hasSkin is kept apart from the text so that a null skin name stays distinguishable
            // from an empty one.
            bool hasSkin = input_.string(&skinName);
            if (!input_.string(&parent)) return check() && fail("linked mesh without a parent");
            mesh->inheritDeform = input_.boolean();
            if (nonessential_) {
                mesh->width = input_.float32() * scale_;
                mesh->height = input_.float32() * scale_;
            }
            if (!check()) return false;
            // The parent may not have been read yet, so the link is only noted here. readAll
            // resolves the queue after all skins; until then the mesh has no vertices or triangles
            // from this method.
            builder_.linkedMeshes.push_back({mesh, skinName, hasSkin, slotIndex, parent});
            return true;
        }
        default: {
            bool closed = input_.boolean(), constantSpeed = input_.boolean();
            int vertexCount = input_.count(1);
            if (!check()) return false;
            // Vertices are consumed in threes, one group for each curve, and the number of lengths
            // below depends on it: 12 vertices give 4 lengths.
            if (vertexCount % 3 != 0) return fail("path vertex count is not a multiple of 3");
            spAttachment* attachment = create(skin, slotIndex, key, SP_ATTACHMENT_PATH, name, name);
            if (!attachment) return false;
            auto* pathAttachment = reinterpret_cast<spPathAttachment*>(attachment);
            pathAttachment->closed = closed;
            pathAttachment->constantSpeed = constantSpeed;
            if (!readVertices(&pathAttachment->super, vertexCount)) return false;
            pathAttachment->lengthsLength = vertexCount / 3;
            pathAttachment->lengths = newArray<float>(pathAttachment->lengthsLength);
            for (int i = 0; i < pathAttachment->lengthsLength; ++i)
                pathAttachment->lengths[i] = input_.float32() * scale_;
            if (nonessential_) input_.color(rgba);
            if (!check()) return false;
            builder_.finishAttachment(attachment);
            return true;
        }
        }
    }

    // The attachment is put into the skin at once, before its fields are read, so it is held by
    // the skin if a later read fails. A null result means that nothing was added, and callers must
    // stop.
    spAttachment* create(spSkin* skin, int slotIndex, const std::string& key, spAttachmentType type,
                         const std::string& name, const std::string& path) {
        spAttachment* attachment = builder_.createAttachment(skin, type, name.c_str(), path.c_str());
        if (attachment) spSkin_addAttachment(skin, slotIndex, key.c_str(), attachment);
        return attachment;
    }

    bool readEvents() {
        int count = input_.count(7);
        for (int i = 0; i < count && check(); ++i) {
            auto* data = static_cast<spEventData*>(_spCalloc(1, sizeof(spEventData)));
            builder_.events.push_back(data);
            data->name = input_.newString();
            if (!data->name) return check() && fail("event without a name");
            // varint(false) selects the signed zigzag form, as event numbers may be negative. The
            // event keys in readAnimation use the same form.
            data->intValue = input_.varint(false);
            data->floatValue = input_.float32();
            data->stringValue = input_.newString();
            // Keeps stringValue non-null for every event that was read. readAnimation relies on
            // this when it takes strlen of the default string and copies it.
            if (!data->stringValue) data->stringValue = _spStrdup("");
        }
        return check();
    }

    bool curve(spCurveTimeline* timeline, int frame) {
        switch (input_.byte()) {
        // Stores nothing, so the frame keeps the curve the timeline was created with. A read past
        // the end also yields type 0, and check() is what tells the two apart.
        case 0: return check();
        case 1: spCurveTimeline_setStepped(timeline, frame); return check();
        case 2: {
            float cx1 = input_.float32(), cy1 = input_.float32(), cx2 = input_.float32(), cy2 = input_.float32();
            if (!check()) return false;
            spCurveTimeline_setCurve(timeline, frame, cx1, cy1, cx2, cy2);
            return true;
        }
        default: return check() && fail("unknown curve type");
        }
    }

    // Frames of a curve timeline: time, `values` floats (each times its scale), curve record.
    bool curveFrames(spTimelineType type, int index, int framesCount, const float* scales, int valueBytes) {
        // An empty timeline is not created at all. A failed frame count arrives here as 0 as well;
        // true is still returned, and the caller's next check() stops the parse.
        if (framesCount == 0) return true;
        spCurveTimeline* timeline = createCurveTimeline(type, framesCount, index);
        builder_.timelines.push_back(&timeline->super);
        // timelineEntries includes the time, so one is taken off to get the number of values per
        // frame.
        const int values = timelineEntries(type) - 1;
        // Close to the lowest float, so the first frame has practically no lower bound when
        // checkTime compares it with the previous time.
        float previous = -3.4e38f;
        for (int frame = 0; frame < framesCount; ++frame) {
            float time = input_.float32();
            float frameValues[4] = {0, 0, 0, 0};
            for (int i = 0; i < values; ++i) {
                // Colours are stored as four bytes and not as floats, so this loop is left at once
                // and color() fills the array below.
                if (type == SP_TIMELINE_COLOR) break;
                // An IK frame is a float mix and then a single signed byte for the bend direction,
                // reduced to -1 or 1 as in readIk.
                if (type == SP_TIMELINE_IKCONSTRAINT && i == 1) {
                    frameValues[1] = input_.signedByte() < 0 ? -1.0f : 1.0f;
                    break;
                }
                frameValues[i] = input_.float32() * scales[i];
            }
            if (type == SP_TIMELINE_COLOR) input_.color(frameValues);
            if (!check() || !builder_.checkTime(time, previous)) return false;
            previous = time;
            setCurveFrame(timeline, frame, time, frameValues);
            // The last frame has no successor to blend into and therefore no curve record. Three
            // frames carry records after frames 0 and 1; reading a third would swallow the first
            // byte of whatever follows.
            if (frame < framesCount - 1 && !curve(timeline, frame)) return false;
        }
        (void)valueBytes;
        return true;
    }

    // The minimum sizes passed in leave out the curve byte, because the last frame of a timeline
    // lacks it.
    int frameCount(int bytesPerFrame) { return input_.count(static_cast<size_t>(bytesPerFrame)); }

    // Reads eight sections in fixed order, each opened by its own count, so an unused section
    // still takes one zero byte. Timelines of all sections gather in builder_.timelines, and
    // addAnimation runs only once everything was read without error.
    bool readAnimation(const std::string& name) {
        static const float unit[4] = {1, 1, 1, 1};
        // Not static, unlike unit: it depends on scale_, and a static would keep the scale of the
        // first reader for all later ones.
        const float translateScale[4] = {scale_, scale_, 1, 1};
        // 1. slot timelines
        int groups = input_.count(2);
        for (int g = 0; g < groups && check(); ++g) {
            int slot;
            if (!index(static_cast<int>(builder_.slots.size()), &slot, "animated slot")) return false;
            int timelines = input_.count(2);
            for (int t = 0; t < timelines && check(); ++t) {
                int type = input_.byte();
                if (type == 0) {
                    // A time of 4 bytes and at least one byte for the name length.
                    int frames = frameCount(5);
                    if (!check()) return false;
                    if (frames == 0) continue;
                    spAttachmentTimeline* timeline = createAttachmentTimeline(frames, slot);
                    builder_.timelines.push_back(&timeline->super);
                    float previous = -3.4e38f;
                    for (int f = 0; f < frames; ++f) {
                        timeline->frames[f] = input_.float32();
                        // A null name is valid and means that no attachment is named from this
                        // time on.
                        timeline->attachmentNames[f] = input_.newString();
                        if (!check() || !builder_.checkTime(timeline->frames[f], previous)) return false;
                        previous = timeline->frames[f];
                    }
                } else if (type == 1) {
                    // A colour frame is a 4-byte time and 4 colour bytes.
                    if (!curveFrames(SP_TIMELINE_COLOR, slot, frameCount(8), unit, 4)) return false;
                } else {
                    return check() && fail("unknown slot timeline type");
                }
            }
        }
        // 2. bone timelines
        groups = input_.count(2);
        for (int g = 0; g < groups && check(); ++g) {
            int bone;
            if (!index(static_cast<int>(builder_.bones.size()), &bone, "animated bone")) return false;
            int timelines = input_.count(2);
            for (int t = 0; t < timelines && check(); ++t) {
                int type = input_.byte();
                if (!check()) return false;
                // The type is used as an index into the table below, so it is limited to 0..3
                // first.
                if (type > 3) return fail("unknown bone timeline type");
                static const spTimelineType types[] = {SP_TIMELINE_ROTATE, SP_TIMELINE_TRANSLATE, SP_TIMELINE_SCALE,
                                                       SP_TIMELINE_SHEAR};
                // A rotate frame is time and one float, 8 bytes; the other three kinds have two
                // floats, 12 bytes. Only translation is a distance and takes the loader scale.
                if (!curveFrames(types[type], bone, frameCount(type == 0 ? 8 : 12), type == 1 ? translateScale : unit, 0))
                    return false;
            }
        }
        // 3. IK constraint timelines
        groups = input_.count(2);
        for (int g = 0; g < groups && check(); ++g) {
            int ik;
            if (!index(static_cast<int>(builder_.ikConstraints.size()), &ik, "animated IK constraint")) return false;
            // Time, mix and the bend byte: 4 + 4 + 1 = 9.
            if (!curveFrames(SP_TIMELINE_IKCONSTRAINT, ik, frameCount(9), unit, 0)) return false;
        }
        // 4. transform constraint timelines
        groups = input_.count(2);
        for (int g = 0; g < groups && check(); ++g) {
            int transform;
            if (!index(static_cast<int>(builder_.transformConstraints.size()), &transform,
                       "animated transform constraint"))
                return false;
            // Time and four mixes of 4 bytes each make 20.
            if (!curveFrames(SP_TIMELINE_TRANSFORMCONSTRAINT, transform, frameCount(20), unit, 0)) return false;
        }
        // 5. path constraint timelines
        groups = input_.count(2);
        for (int g = 0; g < groups && check(); ++g) {
            int path;
            if (!index(static_cast<int>(builder_.pathConstraints.size()), &path, "animated path constraint"))
                return false;
            const spPathConstraintData* data = builder_.pathConstraints[static_cast<size_t>(path)];
            int timelines = input_.count(2);
            for (int t = 0; t < timelines && check(); ++t) {
                int type = input_.byte();
                if (!check()) return false;
                bool ok;
                if (type == 0 || type == 1) {
                    // The same conditions as in readPath: keys must be scaled exactly when the
                    // constraint's own position or spacing was, or the animated values would not
                    // match the setup pose.
                    bool scaled = type == 0 ? data->positionMode == SP_POSITION_MODE_FIXED
                                            : data->spacingMode != SP_SPACING_MODE_PERCENT;
                    const float scales[4] = {scaled ? scale_ : 1, 1, 1, 1};
                    ok = curveFrames(type == 0 ? SP_TIMELINE_PATHCONSTRAINTPOSITION : SP_TIMELINE_PATHCONSTRAINTSPACING,
                                     path, frameCount(8), scales, 0);
                } else if (type == 2) {
                    ok = curveFrames(SP_TIMELINE_PATHCONSTRAINTMIX, path, frameCount(12), unit, 0);
                } else {
                    return fail("unknown path constraint timeline type");
                }
                if (!ok) return false;
            }
        }
        // 6. deform timelines
        groups = input_.count(3);
        for (int g = 0; g < groups && check(); ++g) {
            int skinIndex;
            if (!index(static_cast<int>(builder_.skins.size()), &skinIndex, "deformed skin")) return false;
            spSkin* skin = builder_.skins[static_cast<size_t>(skinIndex)];
            int slots = input_.count(2);
            for (int s = 0; s < slots && check(); ++s) {
                int slot;
                if (!index(static_cast<int>(builder_.slots.size()), &slot, "deformed slot")) return false;
                int attachments = input_.count(2);
                for (int a = 0; a < attachments && check(); ++a) {
                    std::string key;
                    if (!input_.string(&key)) return check() && fail("deform without attachment key");
                    // The lookup goes by slot and key, the pair under which create() filed the
                    // attachment, not by the attachment's own name.
                    spAttachment* attachment = spSkin_getAttachment(skin, slot, key.c_str());
                    if (!attachment) return fail("deformed attachment not found: " + key);
                    // Must come before readDeformFrames, which casts the attachment to
                    // spVertexAttachment; a region has no such part.
                    if (!isVertexAttachment(attachment)) return fail("deformed attachment has no vertices");
                    if (!readDeformFrames(slot, attachment)) return false;
                }
            }
        }
        // 7. draw order
        int frames = frameCount(5);
        if (frames > 0) {
            spDrawOrderTimeline* timeline = createDrawOrderTimeline(frames, static_cast<int>(builder_.slots.size()));
            builder_.timelines.push_back(&timeline->super);
            float previous = -3.4e38f;
            for (int f = 0; f < frames && check(); ++f) {
                timeline->frames[f] = input_.float32();
                if (!builder_.checkTime(timeline->frames[f], previous)) return false;
                previous = timeline->frames[f];
                // A frame without offsets is valid: expandDrawOrder is then skipped and
                // drawOrders[f] stays as the timeline was created.
                int offsets = input_.count(2);
                std::vector<std::pair<int, int>> pairs;
                for (int o = 0; o < offsets && check(); ++o) {
                    int slot = input_.varint(true);
                    // The offset may be negative although it is read without zigzag: FF FF FF FF
                    // 0F fills all 32 bits and comes out as -1. Neither number is range-checked
                    // here; the pairs go to expandDrawOrder as read.
                    int offset = input_.varint(true);
                    pairs.emplace_back(slot, offset);
                }
                if (!check()) return false;
                if (offsets > 0 && !builder_.expandDrawOrder(pairs, &timeline->drawOrders[f])) return false;
            }
        }
        // 8. events
        frames = frameCount(8);
        if (frames > 0) {
            spEventTimeline* timeline = createEventTimeline(frames);
            builder_.timelines.push_back(&timeline->super);
            float previous = -3.4e38f;
            for (int f = 0; f < frames && check(); ++f) {
                float time = input_.float32();
                int eventIndex;
                if (!index(static_cast<int>(builder_.events.size()), &eventIndex, "event")) return false;
                spEventData* data = builder_.events[static_cast<size_t>(eventIndex)];
                auto* event = static_cast<spEvent*>(_spCalloc(1, sizeof(spEvent)));
                // The event enters the timeline before its remaining fields are read, so an early
                // return below does not lose it.
                timeline->events[f] = event;
                event->data = data;
                event->time = time;
                timeline->frames[f] = time;
                event->intValue = input_.varint(false);
                event->floatValue = input_.float32();
                // The flag says whether this key has its own string. Without one, the text of the
                // event definition is used.
                event->stringValue = input_.boolean() ? input_.newString() : nullptr;
                if (!event->stringValue) {
                    // This copy is not covered by bytes in the file: a 1000-character default used
                    // by 500 keys becomes 500,000 characters. Its length is therefore charged
                    // before the copy is made.
                    if (!builder_.charge(std::strlen(data->stringValue))) return false;
                    event->stringValue = _spStrdup(data->stringValue);
                }
                if (!check() || !builder_.checkTime(time, previous)) return false;
                previous = time;
            }
        }
        return check() && builder_.addAnimation(name.c_str());
    }

    // Reads the frames of one deform timeline for an attachment already known to have vertices.
    // Each frame stores only a run of changed floats, and expandDeform builds the frame's vertices
    // from that run.
    bool readDeformFrames(int slot, spAttachment* attachment) {
        int frames = frameCount(5);
        if (!check()) return false;
        if (frames == 0) return true;
        auto* vertexAttachment = reinterpret_cast<spVertexAttachment*>(attachment);
        spDeformTimeline* timeline =
            createDeformTimeline(frames, DataBuilder::deformLength(vertexAttachment), slot, attachment);
        builder_.timelines.push_back(&timeline->super.super);
        float previous = -3.4e38f;
        std::vector<float> values;
        for (int f = 0; f < frames; ++f) {
            float time = input_.float32();
            // Here end is the number of floats stored, not a position. The start index is in the
            // file only when that number is above zero, so reading it regardless would shift the
            // data.
            int end = input_.count(4), start = 0;
            if (end > 0) start = input_.varint(true);
            // The input is tested before end sizes the vector, and count(4) has already tied that
            // size to the bytes left.
            if (!check()) return false;
            values.resize(static_cast<size_t>(end));
            for (float& value : values) value = input_.float32();
            if (!check() || !builder_.checkTime(time, previous)) return false;
            previous = time;
            timeline->super.frames[f] = time;
            if (!builder_.expandDeform(vertexAttachment, start, values.data(), end, scale_, &timeline->frameVertices[f]))
                return false;
            if (f < frames - 1 && !curve(&timeline->super, f)) return false;
        }
        return true;
    }

    bool readAnimations() {
        // 9 bytes is the smallest animation: a name length and the counts of the eight sections in
        // readAnimation.
        int count = input_.count(9);
        for (int i = 0; i < count && check(); ++i) {
            std::string name;
            if (!input_.string(&name)) return check() && fail("animation without a name");
            if (!readAnimation(name)) return false;
        }
        return check();
    }

    DataBuilder builder_;
    // Applied to distances only; it is fixed for the life of the reader.
    float scale_;
    Input input_;
    // Set once by readAll, then used to tell whether optional fields are in the file. A wrong
    // value would misplace every read that follows one of them.
    bool nonessential_ = false;
};

}  // namespace

// The loader stays the caller's property: ownsLoader is left at 0 by the zeroed allocation, so
// dispose does not touch it. The scale of 1 keeps distances as stored until the caller changes it.
spSkeletonBinary* spSkeletonBinary_createWithLoader(spAttachmentLoader* attachmentLoader) {
    auto* self = static_cast<spSkeletonBinary*>(_spCalloc(1, sizeof(spSkeletonBinary)));
    self->scale = 1;
    self->attachmentLoader = attachmentLoader;
    return self;
}

spSkeletonBinary* spSkeletonBinary_create(spAttachmentLoader* attachmentLoader) {
    return spSkeletonBinary_createWithLoader(attachmentLoader);
}

spSkeletonBinary* spSkeletonBinary_create(spAtlas* atlas) {
    spSkeletonBinary* self = spSkeletonBinary_createWithLoader(&spAtlasAttachmentLoader_create(atlas)->super);
    // The loader was made here and nobody else holds it, so dispose has to release it.
    self->ownsLoader = 1;
    return self;
}

// Accepts null. The error text belongs to the reader object, so a pointer to it must not be used
// after this call.
void spSkeletonBinary_dispose(spSkeletonBinary* self) {
    if (!self) return;
    if (self->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
    _spFree(self->error);
    _spFree(self);
}

// Returns the skeleton, or null with the reason in self->error. The buffer stays the caller's and
// is needed only during the call, since strings are copied out of it. The same object can be used
// for several reads, as each one gets a fresh BinaryReader.
spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char* binary, int length) {
    // Cleared first, so a message from an earlier failure does not survive a successful read.
    replaceString(&self->error, nullptr);
    // A negative length has to be refused before the cast to size_t, where -1 would become an
    // enormous size.
    if (!binary || length < 0) {
        replaceString(&self->error, "no skeleton data");
        return nullptr;
    }
    BinaryReader reader(self->attachmentLoader, self->scale, binary, static_cast<size_t>(length));
    std::string error;
    spSkeletonData* data = reader.read(&error);
    // Read as binary, a JSON skeleton fails on whatever its text happens to encode (a "version"
    // of raw text, say): name the likely mistake instead.
    if (!data && looksLikeJson(binary, static_cast<size_t>(length)))
        error = "not a binary skeleton (the file looks like JSON)";
    // The JSON guess above is made only after a failure, because '{' is also a possible first byte
    // of a binary file: 0x7B is 123, the length prefix of a 122-byte hash.
    if (!data) replaceString(&self->error, error.c_str());
    return data;
}

spSkeletonData* spSkeletonBinary_readSkeletonDataFile(spSkeletonBinary* self, const char* path) {
    int length = 0;
    char* binary = _spUtil_readFile(path, &length);
    if (!binary) {
        replaceString(&self->error, (std::string("cannot read skeleton file ") + path).c_str());
        return nullptr;
    }
    spSkeletonData* data =
        spSkeletonBinary_readSkeletonData(self, reinterpret_cast<const unsigned char*>(binary), length);
    // The file buffer can be released whether or not the parse succeeded, as the result keeps no
    // pointer into it.
    std::free(binary);
    return data;
}
