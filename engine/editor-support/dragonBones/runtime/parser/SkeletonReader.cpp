/*
 * Builds the armatures of a skeleton from its JSON tree, resolving names and indices to pointers
 * as it goes. For each armature read goes through bones, IK, slots, skins and animations in that
 * order, because each stage looks up what earlier ones stored. A new object is attached to its
 * parent before its contents are read, so when a ParseError is thrown it already hangs on the
 * DragonBonesData that the caller gives up; an object its parent refuses is returned to its pool
 * on the spot. Positions and lengths are multiplied by _scale while reading, and one budget limits
 * how much the whole file may expand.
 */
#include "dragonBones/runtime/parser/SkeletonReader.h"

#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"

#include <algorithm>
#include <cctype>

namespace dragonBones {

using namespace json;

namespace {

std::string lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative char values, which
    // bytes of non-ASCII text may be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Name tables in code order.
const char* const kArmatureTypes[] = {"armature", "movieclip", "stage"};
// A name's position is the number cast to DisplayType, so a name inserted in the middle would
// renumber the ones after it.
const char* const kDisplayTypes[] = {"image", "armature", "mesh", "boundingbox"};
const char* const kBlendModes[] = {"normal",  "add",     "alpha",    "darken",  "difference", "erase",  "hardlight",
                                   "invert",  "layer",   "lighten",  "multiply", "overlay",   "screen", "subtract"};

// Turns an enum key into its code. A string is matched without regard to case against the table,
// and its position is the code: "Mesh" becomes "mesh" and gives 2 in kDisplayTypes. A value that
// is not a string is taken as the code itself, absent or null gives the fallback, and an unknown
// name gives -1.
template <std::size_t N>
int enumCode(const Value& object, const char* key, int fallback, const char* const (&names)[N])
{
    const Value* value = find(object, key);
    if (value == nullptr || value->IsNull()) {
        return fallback;
    }
    if (!value->IsString()) {
        return int(toNumber(*value));
    }
    const std::string name = lower(toString(*value));
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            return int(i);
        }
    }
    return -1;
}

void readTransform(const Value& owner, Transform& transform, float scale)
{
    const Value* object = optionalObject(owner, "transform", "transform");
    // Reset first, so an owner without "transform" gets the identity and no values left from an
    // earlier use.
    transform.identity();
    if (object == nullptr) {
        return;
    }
    transform.x = float(number(*object, "x", 0.0)) * scale;
    transform.y = float(number(*object, "y", 0.0)) * scale;
    // Only x and y are lengths and take the scale. Angles are converted from degrees, and scX and
    // scY are ratios that stay as written.
    transform.skewX = float(number(*object, "skX", 0.0)) * Transform::DEG_RAD;
    transform.skewY = float(number(*object, "skY", 0.0)) * Transform::DEG_RAD;
    transform.scaleX = float(number(*object, "scX", 1.0));
    transform.scaleY = float(number(*object, "scY", 1.0));
}

} // namespace

// Declared ahead of its definition because it sits outside the unnamed namespace and is visible to
// other source files. The multipliers are percentages, so an aM of 50 gives 0.5 and an absent one
// gives 1; the offsets are taken unchanged. "color" is preferred, and "colorTransform" is looked
// at only when "color" is absent or null. With neither, color keeps its default values.
void readColor(const Value& owner, ColorTransform& color);
void readColor(const Value& owner, ColorTransform& color)
{
    color = ColorTransform();
    const Value* object = optionalObject(owner, "color", "color");
    if (object == nullptr) {
        object = optionalObject(owner, "colorTransform", "colorTransform");
    }
    if (object == nullptr) {
        return;
    }
    color.alphaMultiplier = float(number(*object, "aM", 100.0) * 0.01);
    color.redMultiplier = float(number(*object, "rM", 100.0) * 0.01);
    color.greenMultiplier = float(number(*object, "gM", 100.0) * 0.01);
    color.blueMultiplier = float(number(*object, "bM", 100.0) * 0.01);
    color.alphaOffset = float(number(*object, "aO", 0.0));
    color.redOffset = float(number(*object, "rO", 0.0));
    color.greenOffset = float(number(*object, "gO", 0.0));
    color.blueOffset = float(number(*object, "bO", 0.0));
}

// The budget is one total for the whole read and grows with the text: 1000 bytes of input allow
// 16777216 + 64000 = 16841216 units.
SkeletonReader::SkeletonReader(float scale, std::size_t inputLength)
    : _scale(scale), _budget(std::size_t(16) * 1024 * 1024 + inputLength * 64)
{
}

void SkeletonReader::spend(std::size_t amount)
{
    // Compared before subtracting, because _budget is unsigned and would wrap around to a huge
    // allowance. An amount equal to what is left is still accepted.
    if (amount > _budget) {
        fail("the data expands beyond the memory allowed for it");
    }
    _budget -= amount;
}

// A frame rate of 0 or below would divide every time by it: 24, with a note, instead.
unsigned SkeletonReader::frameRateOf(const Value& object, unsigned fallback, const std::string& what)
{
    // The value is truncated to int first, so a rate of 0.5 becomes 0 and takes the 24 below. An
    // absent key takes the fallback, which for an armature is the skeleton's rate.
    const int frameRate = integer(object, "frameRate", int(fallback));
    if (frameRate > 0) {
        return unsigned(frameRate);
    }
    note(what + ": the frame rate " + std::to_string(frameRate) + " is not positive; 24 is used");
    return 24;
}

void SkeletonReader::read(const Value& root, DragonBonesData& data)
{
    data.name = string(root, "name");
    data.version = string(root, "version");
    // Set before the armatures are read, since each of them falls back to it.
    data.frameRate = frameRateOf(root, 24, "the skeleton");
    if (const Value* armatures = optionalArray(root, "armature", "skeleton")) {
        for (SizeType i = 0; i < armatures->Size(); ++i) {
            readArmature(objectAt(*armatures, i, "armature"), data);
        }
    }
}

void SkeletonReader::readArmature(const Value& object, DragonBonesData& data)
{
    // Read before the armature is borrowed, so that a missing name throws with nothing to give
    // back. Bones, slots and skin slots follow the same order.
    const std::string armatureName = requiredString(object, "name", "armature");
    ArmatureData* armature = BaseObject::borrowObject<ArmatureData>();
    armature->name = armatureName;
    if (!data.addArmature(armature)) {
        armature->returnToPool();
        // The name is taken from the JSON again, because the armature is already back in its pool.
        fail("armature name \"" + toString(*find(object, "name")) + "\" is empty or used twice");
    }
    armature->frameRate = frameRateOf(object, data.frameRate, "armature \"" + armature->name + "\"");
    armature->type = ArmatureType(enumCode(object, "type", 0, kArmatureTypes));
    armature->scale = _scale;
    if (const Value* aabb = optionalObject(object, "aabb", "armature")) {
        armature->aabb = {float(number(*aabb, "x", 0)), float(number(*aabb, "y", 0)),
                          float(number(*aabb, "width", 0)), float(number(*aabb, "height", 0))};
    }
    const std::string what = "armature \"" + armature->name + "\"";
    // The order matters. IK entries and slots find their bones by name, and skins find their slots
    // by name, so each must come after what it refers to. Sorting needs the parents set by
    // readBones and readSlots. The display check needs both the sorted slots and the displays that
    // readSkins has filled in.
    readBones(object, *armature);
    readIK(object, *armature);
    readSlots(object, *armature);
    if (!armature->sortBonesAndSlots()) {
        fail(what + " has a bone cycle");
    }
    readSkins(object, *armature);
    checkDisplayIndices(*armature);
    if (const Value* animations = optionalArray(object, "animation", what)) {
        for (SizeType i = 0; i < animations->Size(); ++i) {
            readAnimation(objectAt(*animations, i, "animation"), *armature);
        }
    }
    // Only one of the two keys is read. An armature prefers "defaultActions", while readSlots
    // prefers "actions" for a slot.
    readActions(object, find(object, "defaultActions") != nullptr ? "defaultActions" : "actions", armature->actions);
}

// A slot's display index names one of its displays in the default skin, or -1 for none (0 for a slot
// without displays is the empty slot every editor writes); one beyond them shows nothing and is
// told, one below -1 is told and becomes -1.
void SkeletonReader::checkDisplayIndices(ArmatureData& armature)
{
    const SkinData* skin = armature.getDefaultSkin();
    for (SlotData* slot : armature.getSortedSlots()) {
        // Without a default skin, or without an entry for the slot in it, the count is 0, so any
        // index above 0 is told.
        const SlotDisplayDataSet* displays = skin != nullptr ? skin->getSlot(slot->name) : nullptr;
        const std::size_t count = displays != nullptr ? displays->displays.size() : 0;
        checkDisplayIndex(slot->displayIndex, count, "slot \"" + slot->name + "\"");
    }
}

void SkeletonReader::checkDisplayIndex(int& index, std::size_t count, const std::string& what)
{
    // With 3 displays, the indices -1 to 2 pass in silence, 3 is noted but kept, and -4 is noted
    // and stored as -1. The test for index > 0 lets 0 pass even when there are no displays.
    if (index < -1) {
        note(what + ": the display index " + std::to_string(index) + " is below -1; -1 (none) is used");
        index = -1;
    } else if (index > 0 && std::size_t(index) >= count) {
        note(what + ": the display index " + std::to_string(index) + " is beyond its " + std::to_string(count) +
             " displays; it shows none");
    }
}

// Collects the animations to play from a list that may mix two forms: an object with
// "gotoAndPlay", or an array of a verb and an animation name such as ["gotoAndPlay", "walk"]. The
// verb may also be the number 0. Entries with another verb, another shape or an empty animation
// name are skipped without failing, and the new actions are appended to those already in the
// vector.
void SkeletonReader::readActions(const Value& owner, const char* key, std::vector<ActionData*>& actions)
{
    const Value* list = optionalArray(owner, key, key);
    if (list == nullptr) {
        return;
    }
    for (SizeType i = 0; i < list->Size(); ++i) {
        const Value& entry = (*list)[i];
        std::string animation;
        if (entry.IsObject()) {
            animation = string(entry, "gotoAndPlay");
        } else if (entry.IsArray() && entry.Size() >= 2) {
            const std::string verb = lower(toString(entry[0]));
            if (verb == "play" || verb == "gotoandplay" || (entry[0].IsNumber() && entry[0].GetDouble() == 0.0)) {
                animation = toString(entry[1]);
            }
        }
        if (animation.empty()) {
            continue;
        }
        ActionData* action = BaseObject::borrowObject<ActionData>();
        action->animationName = animation;
        actions.push_back(action);
    }
}

// Works in two passes, because a bone may be listed before its parent. The first pass stores all
// bones and remembers the parent names; the second turns the names into pointers and fails on an
// unknown one. An empty or absent parent name leaves the bone a root.
void SkeletonReader::readBones(const Value& object, ArmatureData& armature)
{
    const std::string what = "armature \"" + armature.name + "\"";
    const Value* bones = optionalArray(object, "bone", what);
    if (bones == nullptr) {
        return;
    }
    // Checked before any bone is made, so an oversized list costs nothing beyond the parsed JSON.
    if (bones->Size() > MaxBonesPerArmature) {
        fail(what + " has more bones than allowed");
    }
    std::vector<std::string> parentNames;
    for (SizeType i = 0; i < bones->Size(); ++i) {
        const Value& entry = objectAt(*bones, i, "bone");
        const std::string boneName = requiredString(entry, "name", "bone");
        BoneData* bone = BaseObject::borrowObject<BoneData>();
        bone->name = boneName;
        if (!armature.addBone(bone)) {
            // Copied before the bone goes back to its pool, since the message is built afterwards.
            const std::string name = bone->name;
            bone->returnToPool();
            fail(what + ": bone name \"" + name + "\" is used twice");
        }
        bone->length = float(number(entry, "length", 0.0)) * _scale;
        bone->inheritRotation = boolean(entry, "inheritRotation", true);
        bone->inheritScale = boolean(entry, "inheritScale", true);
        bone->inheritTranslation = boolean(entry, "inheritTranslation", true);
        readTransform(entry, bone->transform, _scale);
        // Added once for each accepted bone, so parentNames[i] belongs to fileBones[i] in the
        // second pass.
        parentNames.push_back(string(entry, "parent"));
    }
    const std::vector<BoneData*>& fileBones = armature.getFileBones();
    for (std::size_t i = 0; i < fileBones.size(); ++i) {
        if (parentNames[i].empty()) {
            continue;
        }
        BoneData* parent = armature.getBone(parentNames[i]);
        if (parent == nullptr) {
            fail(what + ": bone \"" + fileBones[i]->name + "\" has unknown parent \"" + parentNames[i] + "\"");
        }
        fileBones[i]->parent = parent;
    }
    // Parent cycles: no chain of parents is longer than the bone count.
    for (BoneData* bone : fileBones) {
        std::size_t steps = 0;
        for (const BoneData* ancestor = bone->parent; ancestor != nullptr; ancestor = ancestor->parent) {
            // In a tree of 3 bones a chain has at most 2 ancestors. If two of them are each
            // other's parent, the walk never reaches null and stops at step 4, which is above 3.
            // Later walks along parent pointers, such as the one in readIK, end only because
            // cycles are refused here.
            if (++steps > fileBones.size()) {
                fail(what + ": bone \"" + bone->name + "\" is its own ancestor");
            }
        }
    }
}

// Gives bones their IK target. An entry that cannot be used is skipped and does not fail the file:
// an unknown bone or target, a chain longer than 1, or a target that depends on the bones it would
// steer. The outcome depends on the order in the file, since earlier entries decide which bones
// already count as constrained.
void SkeletonReader::readIK(const Value& object, ArmatureData& armature)
{
    const Value* list = optionalArray(object, "ik", "armature \"" + armature.name + "\"");
    if (list == nullptr) {
        return;
    }
    std::vector<const BoneData*> constrained; // bones already given a constraint
    const auto isConstrained = [&constrained](const BoneData* bone) {
        return std::find(constrained.begin(), constrained.end(), bone) != constrained.end();
    };
    for (SizeType i = 0; i < list->Size(); ++i) {
        const Value& entry = objectAt(*list, i, "ik");
        // The bone is named by "bone", or by "name" where "bone" is absent.
        const std::string boneName = string(entry, "bone", string(entry, "name"));
        BoneData* bone = armature.getBone(boneName);
        BoneData* target = armature.getBone(string(entry, "target"));
        // The first accepted entry for a bone wins; later ones for the same bone are ignored.
        if (bone == nullptr || target == nullptr || bone->ik != nullptr) {
            continue;
        }
        const int chain = integer(entry, "chain", 0);
        const float weight = float(number(entry, "weight", 1.0));
        // Chain 0 steers the bone alone, chain 1 steers it together with its parent. Negative
        // values count as 0.
        unsigned effectiveChain = chain <= 0 ? 0 : unsigned(chain);
        // A chain of 1 needs a parent that no earlier entry has constrained. Otherwise it is
        // shortened to the bone alone, so that two constraints do not steer the same parent
        // through this chain.
        if (effectiveChain == 1 && (bone->parent == nullptr || isConstrained(bone->parent))) {
            effectiveChain = 0;
        }
        if (effectiveChain > 1) {
            continue; // longer chains are not supported: no effect
        }
        const BoneData* chainRoot = effectiveChain == 1 ? bone->parent : bone;
        // A target that is the chain root, or lies below it, would move with the bones that reach
        // for it. Take a hand whose parent is an arm, chain 1, and a target that is a child of the
        // hand: the walk goes from hand to arm, meets the root, and the entry is dropped.
        bool dropped = target == chainRoot;
        for (const BoneData* ancestor = target->parent; ancestor != nullptr && !dropped; ancestor = ancestor->parent) {
            dropped = ancestor == chainRoot;
        }
        if (dropped) {
            continue;
        }
        bone->ik = target;
        bone->chain = effectiveChain;
        bone->chainIndex = 0;
        bone->bendPositive = boolean(entry, "bendPositive", true);
        bone->weight = weight;
        constrained.push_back(bone);
        // A two-bone chain also marks the parent, so a later chain of 1 starting at another child
        // of that parent is shortened.
        if (effectiveChain == 1) {
            constrained.push_back(bone->parent);
        }
    }
}

// Stores the slots in file order and ties each to its bone, which is why readBones must have run.
// Unlike a bone's parent, the parent of a slot is required, and an unknown one fails the file.
void SkeletonReader::readSlots(const Value& object, ArmatureData& armature)
{
    const std::string what = "armature \"" + armature.name + "\"";
    const Value* slots = optionalArray(object, "slot", what);
    if (slots == nullptr) {
        return;
    }
    if (slots->Size() > MaxSlotsPerArmature) {
        fail(what + " has more slots than allowed");
    }
    for (SizeType i = 0; i < slots->Size(); ++i) {
        const Value& entry = objectAt(*slots, i, "slot");
        const std::string slotName = requiredString(entry, "name", "slot");
        SlotData* slot = BaseObject::borrowObject<SlotData>();
        slot->name = slotName;
        if (!armature.addSlot(slot)) {
            const std::string name = slot->name;
            slot->returnToPool();
            fail(what + ": slot name \"" + name + "\" is used twice");
        }
        slot->color = new ColorTransform();
        const std::string parentName = requiredString(entry, "parent", "slot \"" + slot->name + "\"");
        slot->parent = armature.getBone(parentName);
        if (slot->parent == nullptr) {
            fail(what + ": slot \"" + slot->name + "\" has unknown parent \"" + parentName + "\"");
        }
        slot->displayIndex = integer(entry, "displayIndex", 0);
        // Without "z" the position in the file is the draw order: the third slot gets 2.
        slot->zOrder = integer(entry, "z", int(i));
        slot->blendMode = BlendMode(enumCode(entry, "blendMode", 0, kBlendModes));
        readColor(entry, *slot->color);
        readActions(entry, find(entry, "actions") != nullptr ? "actions" : "defaultActions", slot->actions);
    }
}

// Fills each skin with one display set per slot it names. A set points to a slot the armature
// already has, so an unknown slot name fails, as does a slot listed twice in one skin. A slot
// entry without "display" still gets its set, with no displays in it.
void SkeletonReader::readSkins(const Value& object, ArmatureData& armature)
{
    const std::string what = "armature \"" + armature.name + "\"";
    const Value* skins = optionalArray(object, "skin", what);
    if (skins == nullptr) {
        return;
    }
    for (SizeType i = 0; i < skins->Size(); ++i) {
        const Value& entry = objectAt(*skins, i, "skin");
        SkinData* skin = BaseObject::borrowObject<SkinData>();
        skin->name = string(entry, "name");
        if (skin->name.empty()) {
            // Unnamed skins share this name, so a second unnamed one is refused as a duplicate.
            skin->name = "__default";
        }
        if (!armature.addSkin(skin)) {
            const std::string name = skin->name;
            skin->returnToPool();
            fail(what + ": skin name \"" + name + "\" is used twice");
        }
        const Value* slots = optionalArray(entry, "slot", "skin \"" + skin->name + "\"");
        for (SizeType j = 0; slots != nullptr && j < slots->Size(); ++j) {
            const Value& slotEntry = objectAt(*slots, j, "skin slot");
            const std::string slotName = requiredString(slotEntry, "name", "skin slot");
            SlotData* slot = armature.getSlot(slotName);
            if (slot == nullptr) {
                fail("skin \"" + skin->name + "\" names unknown slot \"" + slotName + "\"");
            }
            SlotDisplayDataSet* set = BaseObject::borrowObject<SlotDisplayDataSet>();
            set->slot = slot;
            if (!skin->addSlot(set)) {
                set->returnToPool();
                fail("skin \"" + skin->name + "\" lists slot \"" + slotName + "\" twice");
            }
            const Value* displays = optionalArray(slotEntry, "display", "skin slot \"" + slotName + "\"");
            for (SizeType k = 0; displays != nullptr && k < displays->Size(); ++k) {
                DisplayData* display = BaseObject::borrowObject<DisplayData>();
                // Stored before it is read, so a failure inside readDisplay leaves the display in
                // the skin's set and not without an owner.
                set->displays.push_back(display);
                readDisplay(objectAt(*displays, k, "display"), *display, armature);
                if (display->type == DisplayType::Mesh) {
                    // The bound other + 1 leaves out the display just added, which would match
                    // itself. Only meshes are compared, so an image and a mesh of one slot may
                    // share a name.
                    for (std::size_t other = 0; other + 1 < set->displays.size(); ++other) {
                        if (set->displays[other]->type == DisplayType::Mesh && set->displays[other]->name == display->name) {
                            fail("skin slot \"" + slotName + "\" has two meshes named \"" + display->name + "\"");
                        }
                    }
                }
            }
        }
    }
}

// Reads what all kinds of display share and goes on to readMesh for a mesh. An absent type means
// 0, the first name in the table; an absent path means the display's name, and an absent pivot the
// middle, 0.5 on both axes.
void SkeletonReader::readDisplay(const Value& object, DisplayData& display, ArmatureData& armature)
{
    display.type = DisplayType(enumCode(object, "type", 0, kDisplayTypes));
    display.name = string(object, "name");
    display.path = string(object, "path", display.name);
    readTransform(object, display.transform, _scale);
    display.pivot = {0.5f, 0.5f};
    if (const Value* pivot = optionalObject(object, "pivot", "display")) {
        display.pivot = {float(number(*pivot, "x", 0.5)), float(number(*pivot, "y", 0.5))};
    }
    if (display.type == DisplayType::Mesh) {
        // Attached before reading, so that a mesh which turns out to be bad is still reachable
        // from its display.
        display.mesh = BaseObject::borrowObject<MeshData>();
        readMesh(object, *display.mesh, armature);
    }
}

// Reads the geometry and, when there are weights, prepares skinning. Each vertex is carried
// through the slot pose and then through the inverse bind pose of every bone that influences it,
// and the results are stored in the space of those bones. Bone numbers in the file are places in
// the armature's file order; they are replaced by places in the mesh's own shorter bone list. Any
// inconsistent count or index fails the whole file.
void SkeletonReader::readMesh(const Value& object, MeshData& mesh, const ArmatureData& armature)
{
    const std::string what = "mesh";
    const Value& vertices = requiredArray(object, "vertices", what);
    const Value& uvs = requiredArray(object, "uvs", what);
    const Value& triangles = requiredArray(object, "triangles", what);
    // A quad has 8 vertex numbers, 8 uv numbers and 6 triangle indices. Equal sizes let one loop
    // below read vertices and uvs together.
    if (vertices.Size() % 2 != 0 || uvs.Size() != vertices.Size() || triangles.Size() % 3 != 0) {
        fail("mesh has inconsistent vertices, uvs or triangles");
    }
    const std::size_t vertexCount = vertices.Size() / 2;
    if (vertexCount > MaxMeshVertices) {
        fail("mesh has more vertices than allowed");
    }
    for (SizeType i = 0; i < vertices.Size(); ++i) {
        // Positions take the scale, texture coordinates do not.
        mesh.vertices.push_back(float(toNumber(vertices[i])) * _scale);
        mesh.uvs.push_back(float(toNumber(uvs[i])));
    }
    for (SizeType i = 0; i < triangles.Size(); ++i) {
        const double index = toNumber(triangles[i]);
        // Checked as a double before the cast, so a negative or huge index cannot wrap into a
        // valid one. A fraction is cut off: with 3 vertices, 2.9 passes and becomes 2.
        if (!(index >= 0.0 && index < double(vertexCount))) {
            fail("mesh triangle index is out of range");
        }
        mesh.vertexIndices.push_back(static_cast<unsigned short>(index));
    }
    const Value* weights = optionalArray(object, "weights", what);
    // Without weights the mesh is not skinned, and the poses are not read at all.
    if (weights == nullptr || weights->Empty()) {
        return;
    }
    mesh.skinned = true;
    if (const Value* pose = optionalArray(object, "slotPose", what)) {
        if (pose->Size() < 6) {
            fail("mesh slotPose needs 6 numbers");
        }
        // The first four numbers are the linear part of the matrix and carry no length. The last
        // two are the translation and take the scale, to match the vertices already scaled above.
        mesh.slotPose = {float(toNumber((*pose)[0])), float(toNumber((*pose)[1])), float(toNumber((*pose)[2])),
                         float(toNumber((*pose)[3])), float(toNumber((*pose)[4])) * _scale,
                         float(toNumber((*pose)[5])) * _scale};
    }
    const std::vector<BoneData*>& fileBones = armature.getFileBones();
    std::map<std::size_t, Matrix> bindPoses;
    if (const Value* bonePose = optionalArray(object, "bonePose", what)) {
        // Each group is a bone index followed by six matrix numbers. Numbers after the last full
        // group are ignored: of 15, two groups are read and one number is left over.
        for (SizeType i = 0; i + 7 <= bonePose->Size(); i += 7) {
            const double index = toNumber((*bonePose)[i]);
            if (!(index >= 0.0 && index < double(fileBones.size()))) {
                fail("mesh bonePose names a bone index out of range");
            }
            Matrix pose{float(toNumber((*bonePose)[i + 1])), float(toNumber((*bonePose)[i + 2])),
                        float(toNumber((*bonePose)[i + 3])), float(toNumber((*bonePose)[i + 4])),
                        float(toNumber((*bonePose)[i + 5])) * _scale, float(toNumber((*bonePose)[i + 6])) * _scale};
            // Inverted once here, so that the weights loop can take vertices straight into the
            // bone's space. If a bone is listed twice, its last pose counts.
            pose.invert();
            bindPoses[std::size_t(index)] = pose;
        }
    }
    // Paid before the loop, because the vectors built there grow with the number of weights.
    spend(weights->Size());
    SizeType cursor = 0;
    for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (cursor >= weights->Size()) {
            fail("mesh weights end before the last vertex");
        }
        // The weights are one flat list: for each vertex a count, then that many pairs of bone
        // index and weight. In [2, 0, 0.75, 3, 0.25] the count 2 is followed by bone 0 at 0.75 and
        // bone 3 at 0.25.
        const double influences = toNumber((*weights)[cursor++]);
        // Makes sure all the pairs are there before the inner loop reads them without further
        // bounds checks. For the list above the cursor is 1 and 1 + 2 * 2 = 5 fits exactly. The
        // sum is done in double, so a huge count cannot overflow.
        if (!(influences >= 0.0 && double(cursor) + influences * 2.0 <= double(weights->Size()))) {
            fail("mesh weights are inconsistent");
        }
        float x = 0.f, y = 0.f;
        // The slot pose does not depend on the bone, so it is applied once per vertex.
        mesh.slotPose.transformPoint(mesh.vertices[vertex * 2], mesh.vertices[vertex * 2 + 1], x, y);
        std::vector<unsigned short> indices;
        std::vector<float> vertexWeights, boneVertices;
        for (int k = 0; k < int(influences); ++k) {
            const double boneIndex = toNumber((*weights)[cursor++]);
            const float weight = float(toNumber((*weights)[cursor++]));
            if (!(boneIndex >= 0.0 && boneIndex < double(fileBones.size()))) {
                fail("mesh weights name a bone index out of range");
            }
            const auto pose = bindPoses.find(std::size_t(boneIndex));
            if (pose == bindPoses.end()) {
                fail("mesh weights refer to a bone without bonePose");
            }
            BoneData* bone = fileBones[std::size_t(boneIndex)];
            // Bones enter the mesh's list when first met, together with their inverse pose, so
            // bones and inverseBindPose stay parallel. If bones 0 and 3 are met in that order,
            // they become 0 and 1 in this mesh.
            auto known = std::find(mesh.bones.begin(), mesh.bones.end(), bone);
            if (known == mesh.bones.end()) {
                mesh.bones.push_back(bone);
                mesh.inverseBindPose.push_back(pose->second);
                // push_back may move the elements and invalidate the old iterator, so it is taken
                // anew.
                known = mesh.bones.end() - 1;
            }
            float boneX = 0.f, boneY = 0.f;
            pose->second.transformPoint(x, y, boneX, boneY);
            indices.push_back(static_cast<unsigned short>(known - mesh.bones.begin()));
            vertexWeights.push_back(weight);
            // Two floats for each influence: the pair for influence k starts at 2 * k.
            boneVertices.push_back(boneX);
            boneVertices.push_back(boneY);
        }
        // Added even when the vertex has no influences, so that these three lists keep one entry
        // per vertex.
        mesh.boneIndices.push_back(std::move(indices));
        mesh.weights.push_back(std::move(vertexWeights));
        mesh.boneVertices.push_back(std::move(boneVertices));
    }
}

} // namespace dragonBones
