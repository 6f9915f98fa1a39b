/*
 * Stores parsed skeletons and atlas pages by name and turns them into armatures. Parsing leads to
 * storing under a key or handing the result to the caller; a build finds the armature and skin,
 * lets the platform hook create the armature, then adds bones, slots and displays. A display that
 * is itself an armature calls buildArmature again, so a build is recursive, and the build stack
 * and counter shared by those calls keep it bounded. Each entry in the maps stands for one owner
 * added to the data, which removal or clear takes back.
 */
#include "dragonBones/runtime/factories/BaseFactory.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

#include <algorithm>

namespace dragonBones {

namespace {
// Nested armature displays may name each other: a cycle, deep nesting or a huge fan-out is refused.
constexpr std::size_t MaxNesting = 16;
// Depth alone would not bound the work: with two children per armature, 16 levels already make
// 65535 armatures, so the total of one outermost build is limited as well.
constexpr std::size_t MaxArmaturesPerBuild = 4096;
} // namespace

BaseFactory::BaseFactory() = default;

BaseFactory::~BaseFactory()
{
    // Virtual calls no longer reach a derived class from here, so the qualified name says which
    // version runs. A derived factory that overrides clear must release its own state itself.
    BaseFactory::clear(true);
}

// Makes exactly one entry per display in the data, in the same order, because the slot's display
// index counts along that list.
void BaseFactory::_setSlotDisplays(Slot& slot, const BuildArmaturePackage& dataPackage,
                                   const SlotDisplayDataSet& slotDisplayDataSet, void* rawDisplay) const
{
    std::vector<Slot::DisplayEntry> displays;
    displays.reserve(slotDisplayDataSet.displays.size());
    for (DisplayData* displayData : slotDisplayDataSet.displays) {
        switch (displayData->type) {
        case DisplayType::Image:
        case DisplayType::Mesh:
            // The texture found is kept in the display data, so later builds from the same data
            // skip the search. The data is tied to the atlas at that moment, which keeps the page
            // alive as long as the data uses it. A texture that was not found stays null and is
            // searched for again at the next build.
            if (displayData->texture == nullptr) {
                displayData->texture = _getTextureData(dataPackage.dataName, displayData->path);
                if (displayData->texture != nullptr) {
                    dataPackage.data->useAtlas(displayData->texture->parent);
                }
            }
            displays.emplace_back(rawDisplay, displayData->type);
            break;
        case DisplayType::Armature: {
            // Looks under the name the parent was found in, not the one the caller passed, which
            // may have been empty. A refused child gives null, and its entry is still added so
            // that later displays keep their index.
            Armature* child = buildArmature(displayData->path, dataPackage.dataName, "");
            if (child != nullptr) {
                child->getAnimation()->play();
            }
            displays.emplace_back(child, DisplayType::Armature);
            break;
        }
        default:
            // An empty entry holds the place of a display that is not shown, such as a bounding
            // box.
            displays.emplace_back(nullptr, DisplayType::Image);
            break;
        }
    }
    slot.setDisplayList(displays);
}

TextureData* BaseFactory::_getTextureData(const std::string& dragonBonesName, const std::string& textureName) const
{
    const auto group = _textureAtlasDataMap.find(dragonBonesName);
    if (group != _textureAtlasDataMap.end()) {
        for (TextureAtlasData* atlas : group->second) {
            if (TextureData* texture = atlas->getTexture(textureName)) {
                return texture;
            }
        }
    }
    if (!autoSearch) {
        return nullptr;
    }
    // Goes through the names in sorted order, so when several atlases have the texture, the lowest
    // name wins. Both the factory's flag and the atlas's own must be set to get a match here.
    for (const auto& entry : _textureAtlasDataMap) {
        for (TextureAtlasData* atlas : entry.second) {
            if (atlas->autoSearch) {
                if (TextureData* texture = atlas->getTexture(textureName)) {
                    return texture;
                }
            }
        }
    }
    return nullptr;
}

bool BaseFactory::_fillBuildArmaturePackage(const std::string& dragonBonesName, const std::string& armatureName,
                                            const std::string& skinName, BuildArmaturePackage& dataPackage) const
{
    // Fills the package only once the armature is found, so a failed candidate leaves nothing
    // behind. The skin may still be null afterwards; buildArmature refuses that case.
    const auto use = [&](const std::string& name, DragonBonesData* data) {
        ArmatureData* armature = data != nullptr ? data->getArmature(armatureName) : nullptr;
        if (armature == nullptr) {
            return false;
        }
        dataPackage.dataName = name;
        dataPackage.data = data;
        dataPackage.armature = armature;
        dataPackage.skin = armature->getSkin(skinName);
        if (dataPackage.skin == nullptr) {
            dataPackage.skin = armature->getDefaultSkin();
        }
        return true;
    };
    if (!dragonBonesName.empty()) {
        const auto found = _dragonBonesDataMap.find(dragonBonesName);
        if (found != _dragonBonesDataMap.end() && use(found->first, found->second)) {
            return true;
        }
    }
    // An empty name tries all stored data, whatever the search flags say. A given name gets here
    // when it is unknown or its data lacks the armature, and then goes on only with the factory's
    // flag set and to data that allows it.
    if (dragonBonesName.empty() || autoSearch) {
        for (const auto& entry : _dragonBonesDataMap) {
            if ((dragonBonesName.empty() || entry.second->autoSearch) && use(entry.first, entry.second)) {
                return true;
            }
        }
    }
    return false;
}

void BaseFactory::_buildBones(const BuildArmaturePackage& dataPackage, Armature& armature) const
{
    for (BoneData* boneData : dataPackage.armature->getSortedBones()) {
        Bone* bone = BaseObject::borrowObject<Bone>();
        bone->name = boneData->name;
        bone->inheritTranslation = boneData->inheritTranslation;
        bone->inheritRotation = boneData->inheritRotation;
        bone->inheritScale = boneData->inheritScale;
        bone->length = boneData->length;
        bone->origin = boneData->transform;
        armature.addBone(bone, boneData->parent != nullptr ? boneData->parent->name : std::string());
    }
    // A second pass, because the target of an IK constraint is looked up by name in the armature
    // and may come later in the order than the bone it constrains.
    for (BoneData* boneData : dataPackage.armature->getSortedBones()) {
        if (boneData->ik == nullptr) {
            continue;
        }
        Bone* bone = armature.getBone(boneData->name);
        bone->ikBendPositive = boneData->bendPositive;
        bone->ikWeight = boneData->weight;
        bone->_setIK(armature.getBone(boneData->ik->name), boneData->chain, boneData->chainIndex);
    }
}

void BaseFactory::_buildSlots(const BuildArmaturePackage& dataPackage, Armature& armature) const
{
    SkinData* defaultSkin = dataPackage.armature->getDefaultSkin();
    for (SlotData* slotData : dataPackage.armature->getSortedSlots()) {
        SlotDisplayDataSet* displays = dataPackage.skin != nullptr ? dataPackage.skin->getSlot(slotData->name) : nullptr;
        // The fallback works slot by slot: a skin that replaces just the weapon still takes the
        // body from the default skin.
        if (displays == nullptr && defaultSkin != nullptr) {
            displays = defaultSkin->getSlot(slotData->name);
        }
        if (displays == nullptr) {
            continue; // a slot without displays in either skin is not created
        }
        // The hook returns the slot with its displays, nested armatures included, so the display
        // index set below already has a list to point into.
        Slot* slot = _generateSlot(dataPackage, *displays);
        if (slot == nullptr) {
            continue;
        }
        slot->name = slotData->name;
        slot->_displayDataSet = displays;
        slot->_zOrder = slotData->zOrder;
        slot->_blendMode = slotData->blendMode;
        slot->_colorTransform = slotData->color != nullptr ? *slotData->color : ColorTransform();
        slot->_actions = slotData->actions;
        // The fields above are written directly, so the flags are raised by hand for the next
        // update to apply them.
        slot->_blendModeDirty = true;
        slot->_colorDirty = true;
        slot->_setDisplayIndex(slotData->displayIndex);
        slot->_displayDirty = true;
        armature.addSlot(slot, slotData->parent->name);
    }
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale)
{
    DragonBonesData* data = _dataParser.parseDragonBonesData(rawData, scale);
    if (data == nullptr) {
        return nullptr;
    }
    const std::string key = name.empty() ? data->name : name;
    // The name passed in wins over the data's own. With "hero" already stored, parsing it again
    // under that name leaves the stored data in place and hands the new one to the caller.
    if (key.empty() || _dragonBonesDataMap.count(key) != 0) {
        data->handOut();
        return data;
    }
    addDragonBonesData(data, key);
    return data;
}

TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name,
                                                     float scale)
{
    TextureAtlasData* atlas = _parseTextureAtlasPage(rawData, textureAtlas, scale);
    return atlas != nullptr ? _storeTextureAtlasPage(atlas, name) : nullptr;
}

TextureAtlasData* BaseFactory::_parseTextureAtlasPage(const char* rawData, void* textureAtlas, float scale)
{
    TextureAtlasData* atlas = _generateTextureAtlasData(nullptr, nullptr);
    if (atlas == nullptr) {
        return nullptr;
    }
    if (!_dataParser.parseTextureAtlasData(rawData, *atlas, scale)) {
        // Nobody owns the page yet, so it goes straight back to the pool instead of through
        // removeOwner.
        atlas->returnToPool();
        return nullptr;
    }
    // The second call of the hook attaches the platform texture, after parsing has filled in the
    // page.
    _generateTextureAtlasData(atlas, textureAtlas);
    return atlas;
}

TextureAtlasData* BaseFactory::_storeTextureAtlasPage(TextureAtlasData* atlas, const std::string& name)
{
    const std::string key = name.empty() ? atlas->name : name;
    const auto stored = _textureAtlasDataMap.find(key);
    // The image path tells a further page from a repeated one. With "a.png" stored under "hero",
    // "b.png" becomes the second page, while another "a.png" is handed out.
    const bool parsedAgain =
        stored != _textureAtlasDataMap.end()
        && std::any_of(stored->second.begin(), stored->second.end(),
                       [atlas](const TextureAtlasData* page) { return page->imagePath == atlas->imagePath; });
    if (key.empty() || parsedAgain) {
        atlas->handOut();
        return atlas;
    }
    addTextureAtlasData(atlas, key);
    return atlas;
}

void BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name)
{
    if (data == nullptr) {
        return;
    }
    const std::string key = name.empty() ? data->name : name;
    // A name in use is left as it is, without a message and without taking an owner, so the caller
    // still holds the data it passed.
    if (key.empty() || _dragonBonesDataMap.count(key) != 0) {
        return;
    }
    _dragonBonesDataMap[key] = data;
    data->addOwner();
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData)
{
    const auto found = _dragonBonesDataMap.find(name);
    if (found == _dragonBonesDataMap.end()) {
        return;
    }
    // The data may go back to its pool here, so the erase below works on the map entry alone and
    // does not touch the data.
    found->second->removeOwner(disposeData);
    _dragonBonesDataMap.erase(found);
}

void BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name)
{
    if (data == nullptr) {
        return;
    }
    const std::string key = name.empty() ? data->name : name;
    if (key.empty()) {
        return;
    }
    std::vector<TextureAtlasData*>& list = _textureAtlasDataMap[key];
    // Adding the same page twice under one name must not count a second owner, since removal takes
    // back one per list entry.
    if (std::find(list.begin(), list.end(), data) == list.end()) {
        list.push_back(data);
        data->addOwner();
    }
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData)
{
    const auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) {
        return;
    }
    // Removes all pages stored under the name; a single page cannot be taken out by itself.
    for (TextureAtlasData* atlas : found->second) {
        atlas->removeOwner(disposeData);
    }
    _textureAtlasDataMap.erase(found);
}

void BaseFactory::clear(bool disposeData)
{
    for (auto& entry : _dragonBonesDataMap) {
        entry.second->removeOwner(disposeData);
    }
    for (auto& entry : _textureAtlasDataMap) {
        for (TextureAtlasData* atlas : entry.second) {
            atlas->removeOwner(disposeData);
        }
    }
    _dragonBonesDataMap.clear();
    _textureAtlasDataMap.clear();
}

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName) const
{
    BuildArmaturePackage dataPackage;
    if (!_fillBuildArmaturePackage(dragonBonesName, armatureName, skinName, dataPackage)) {
        // The search has failed either way; this just picks the message, telling an unknown data
        // name from data that lacks the armature.
        if (!dragonBonesName.empty() && getDragonBonesData(dragonBonesName) == nullptr) {
            logError("DragonBones data not found: " + dragonBonesName);
        } else {
            logError("Armature not found: " + armatureName +
                     (dragonBonesName.empty() ? std::string() : " (in DragonBones data " + dragonBonesName + ")"));
        }
        return nullptr;
    }
    if (dataPackage.skin == nullptr) {
        logError("armature \"" + armatureName + "\" has no skin and cannot be built");
        return nullptr;
    }
    // An empty stack marks the outermost call, so the count starts again there and goes on through
    // the nested ones.
    if (_buildStack.empty()) {
        _armaturesBuilt = 0;
    }
    // If A shows B and B shows A, the stack holds A and B when A is asked for again, and that
    // inner build returns null. The outer armatures are still completed, with an empty display in
    // that place. Showing the same child twice side by side is allowed, as the first has left the
    // stack by then.
    if (_buildStack.size() >= MaxNesting || ++_armaturesBuilt > MaxArmaturesPerBuild ||
        std::find(_buildStack.begin(), _buildStack.end(), dataPackage.armature) != _buildStack.end()) {
        logError("armature \"" + armatureName + "\" nests armatures in a cycle or too deeply");
        return nullptr;
    }
    _buildStack.push_back(dataPackage.armature);
    Armature* armature = _generateArmature(dataPackage);
    if (armature != nullptr) {
        // Bones come first because each slot is attached to its parent bone by name.
        _buildBones(dataPackage, *armature);
        _buildSlots(dataPackage, *armature);
        // A step of zero time runs one update, so the caller gets the armature already updated.
        armature->advanceTime(0.f);
    }
    // Must be reached after each push, also when the hook gave null: an entry left behind would
    // make later builds of this armature look like a cycle and keep the counter from restarting.
    _buildStack.pop_back();
    return armature;
}

DragonBonesData* BaseFactory::getDragonBonesData(const std::string& name) const
{
    const auto found = _dragonBonesDataMap.find(name);
    return found != _dragonBonesDataMap.end() ? found->second : nullptr;
}

const std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) const
{
    const auto found = _textureAtlasDataMap.find(name);
    // Points into the map, so it holds until that name is removed or the factory is cleared; pages
    // added later show up in it.
    return found != _textureAtlasDataMap.end() ? &found->second : nullptr;
}

} // namespace dragonBones
