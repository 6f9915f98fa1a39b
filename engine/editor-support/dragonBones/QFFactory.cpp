/*
 * Turns DragonBones JSON into stored skeleton data and atlas pages, and builds armature nodes from
 * them. File overloads read the text and pass it to the text parsers; those hand it to
 * BaseFactory, then record under the storage name what the text was: its hash, its files and, for
 * skeletons, the text itself. A notice of replaced files drops the entries whose files it names
 * and marks the remaining text records, and the next parse under a marked name decides through
 * givesWay whether the old entry stays. The records must change together with BaseFactory's store,
 * which is why removal and clearing are overridden here. Building runs the other way:
 * buildArmature calls back into _generateArmature and _generateSlot for the nodes and pooled
 * objects.
 */
#include "editor-support/dragonBones/QFFactory.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"
#include "editor-support/dragonBones/DBQFSprite.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFSlot.h"
#include "editor-support/dragonBones/QFTextureData.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace dragonBones {

namespace {

using PixelFormat = qf::Texture2D::PixelFormat;

// The runtime's texture format codes, from 1 on.
const PixelFormat kAtlasFormats[] = {
    PixelFormat::RGBA8888, PixelFormat::BGRA8888, PixelFormat::RGBA4444,
    PixelFormat::RGB888,   PixelFormat::RGB565,   PixelFormat::RGB5A1,
};

// What the runtime builds from JSON text takes about four times the text (3.3 for atlases, 4 to 4.2
// for skeletons with animations, measured): counted so, a game that parses data and drops it brings
// the collections that free it as fast as it parses.
constexpr std::size_t kParsedBytesPerTextByte = 4;

// An estimate taken from the text length alone: 1,000 bytes of JSON are reported as 4,000. It is
// reported before parsing, so text that fails to parse counts too.
void countParsed(std::size_t textBytes)
{
    qf::NativeMemory::didAllocate(kParsedBytesPerTextByte * textBytes);
}

// Hashes are compared for equality within one run, which is all std::hash promises to keep stable.
std::size_t hashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

// Callers take an empty result as a failed read, so a missing file and an empty one end the same
// way.
std::string readFile(const std::string& filePath)
{
    qf::FileUtils* files = qf::FileUtils::getInstance();
    return files->getStringFromFile(files->fullPathForFilename(filePath));
}

} // namespace

QFFactory* QFFactory::getFactory()
{
    // Made on first use, when the director exists, and never torn down: at exit neither the
    // director nor the script engine that its data's script objects belong to may still be there.
    static QFFactory* const factory = new QFFactory();
    return factory;
}

// Armatures go first, while the data they were built from still exists. The pools are emptied
// last, so that they also give up the objects the two steps before returned to them.
void QFFactory::releaseAll()
{
    QFArmatureDisplay::disposeAll();
    getFactory()->clear(true);
    BaseObject::clearPool();
}

QFFactory::QFFactory()
{
    // The handler captures this and is registered under it, so it has to be removed before the
    // factory goes; the destructor does that first.
    qf::addReplacedFilesHandler(this, [this](const qf::ReplacedFiles& replaced) { forgetOutdated(replaced); });
    // The runtime's errors reach the engine's log, and become the reason of a file being loaded.
    setLogHandler([](const std::string& message) { qf::reportAssetProblem("dragonBones", "%s", message.c_str()); });
    // Shared by all factories: a later one finds it set and leaves it alone. If create() fails it
    // stays null, and the next factory made tries again. The retain keeps the autoreleased display
    // alive.
    if (Armature::soundEventManager == nullptr) {
        if (QFArmatureDisplay* display = QFArmatureDisplay::create()) {
            display->retain();
            Armature::soundEventManager = display;
        }
    }
}

// Inside a destructor the call to clear runs this class's version, so the records go along with
// the stored data.
QFFactory::~QFFactory()
{
    qf::removeReplacedFilesHandler(this);
    clear(true);
}

// The name must not be a reference to a key inside the record maps: the first erase would destroy
// it while the later calls still need it. Callers here that walk those maps collect copies of the
// names first.
void QFFactory::removeDragonBonesData(const std::string& name, bool disposeData)
{
    _dataSources.erase(name);
    _dataTexts.erase(name);
    BaseFactory::removeDragonBonesData(name, disposeData);
}

void QFFactory::removeTextureAtlasData(const std::string& name, bool disposeData)
{
    _atlasSources.erase(name);
    _atlasTexts.erase(name);
    BaseFactory::removeTextureAtlasData(name, disposeData);
}

// The page list is copied because the removal takes away the stored one. The pages themselves are
// not disposed, so their addresses still serve to find the skeleton data bound to them.
void QFFactory::letGoOfOutdatedAtlas(const std::string& name)
{
    const std::vector<TextureAtlasData*>* stored = getTextureAtlasData(name);
    const std::vector<TextureAtlasData*> pages = stored ? *stored : std::vector<TextureAtlasData*>();
    removeTextureAtlasData(name, false);
    renewDataBoundTo(pages);
}

void QFFactory::renewDataBoundTo(const std::vector<TextureAtlasData*>& atlases)
{
    // Walks armatures, skins, slots and displays down to each bound texture, and stops at the
    // first one whose parent is among the given pages. Displays with no texture bound are passed
    // over.
    const auto bindsOneOf = [&atlases](const DragonBonesData& data) {
        for (const auto& [armatureName, armature] : data.armatures) {
            for (const auto& [skinName, skin] : armature->skins) {
                for (const auto& [slotName, slot] : skin->slots) {
                    for (const DisplayData* display : slot->displays) {
                        if (display->texture != nullptr &&
                            std::find(atlases.begin(), atlases.end(), display->texture->parent) != atlases.end()) {
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    };
    // Names are collected before anything is replaced, since the loop below removes and adds
    // entries of the map walked here. Data without a recorded text cannot be parsed again and
    // stays as it is.
    std::vector<std::string> names;
    for (const auto& [name, data] : _dragonBonesDataMap) {
        const auto texts = _dataTexts.find(name);
        if (bindsOneOf(*data) && texts != _dataTexts.end() && !texts->second.text.empty()) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        // Its records (texts, files) stay: the same text, from the same files.
        const StoredTexts& stored = _dataTexts[name];
        const std::string text = stored.text;
        countParsed(text.size());
        // The base versions are called on purpose: this class's removal would erase the text and
        // file records that have to survive. The name is freed before the parse, because data
        // parsed under a name in use is handed out instead of stored.
        BaseFactory::removeDragonBonesData(name, false);
        BaseFactory::parseDragonBonesData(text.c_str(), name, stored.scale);
    }
}

void QFFactory::clear(bool disposeData)
{
    _dataSources.clear();
    _atlasSources.clear();
    _dataTexts.clear();
    _atlasTexts.clear();
    BaseFactory::clear(disposeData);
}

// Skeleton data goes before atlases. If a notice outdates both, the old skeleton is already gone
// when its atlas is let go, so it is not parsed again from its outdated text.
void QFFactory::forgetOutdated(const qf::ReplacedFiles& replaced)
{
    // Returns copies of the names, because the removals that follow erase entries from the map
    // walked here.
    const auto outdatedNames = [&replaced](const std::map<std::string, std::vector<qf::FileSource>>& sources) {
        std::vector<std::string> names;
        for (const auto& [name, files] : sources) {
            if (replaced.outdatesAny(files)) {
                names.push_back(name);
            }
        }
        return names;
    };
    for (const std::string& name : outdatedNames(_dataSources)) {
        removeDragonBonesData(name, false);
    }
    for (const std::string& name : outdatedNames(_atlasSources)) {
        letGoOfOutdatedAtlas(name);
    }
    // Whatever is still recorded was not outdated by file, but script may hold a newer text for
    // it. The mark lets the next parse under that name decide.
    for (auto* texts : {&_dataTexts, &_atlasTexts}) {
        for (auto& [name, stored] : *texts) {
            stored.beforeNotice = true;
        }
    }
}

// With hashes A and B stored and marked, parsing A returns false and clears the mark, so a later C
// does not replace them either. Parsing C first returns true and leaves the mark set; the caller
// must then remove the name, which erases the whole record.
bool QFFactory::givesWay(std::map<std::string, StoredTexts>& texts, const std::string& key, std::size_t hash)
{
    const auto found = texts.find(key);
    if (found == texts.end() || !found->second.beforeNotice) {
        return false;
    }
    const std::vector<std::size_t>& hashes = found->second.hashes;
    if (std::find(hashes.begin(), hashes.end(), hash) != hashes.end()) {
        found->second.beforeNotice = false;
        return false;
    }
    return true;
}

// A first text creates the record unmarked. An atlas name gathers one hash per page, and a text
// parsed again adds none.
void QFFactory::recordText(std::map<std::string, StoredTexts>& texts, const std::string& key, std::size_t hash)
{
    std::vector<std::size_t>& hashes = texts[key].hashes;
    if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) {
        hashes.push_back(hash);
    }
}

// This overload takes JSON text, not a path: a string literal or char pointer lands here, while a
// std::string path picks the file overload. A null rawData is hashed and counted as empty text.
DragonBonesData* QFFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale)
{
    const std::string_view text = rawData ? std::string_view(rawData) : std::string_view();
    countParsed(text.size());
    DragonBonesData* data = BaseFactory::parseDragonBonesData(rawData, name, scale);
    if (data == nullptr) {
        return nullptr;
    }
    const std::string key = name.empty() ? data->name : name;
    const std::size_t hash = hashOf(text);
    // The order of the two tests matters, as givesWay may clear the mark: it is asked only when
    // the name was already taken and the new data was handed out.
    if (data->isReleased() && givesWay(_dataTexts, key, hash)) {
        // Handed out, as the name holds data of an earlier version: the new data takes its place,
        // and the factory, its owner now, gives back the hold handed out with it.
        removeDragonBonesData(key, false);
        addDragonBonesData(data, key);
        // The hold is given back after the data is added, so it has an owner throughout.
        data->removeHold();
    }
    // Data handed out to the caller is not what the name holds, so it must leave the record of the
    // stored data untouched.
    if (getDragonBonesData(key) == data) {
        recordText(_dataTexts, key, hash);
        StoredTexts& stored = _dataTexts[key];
        stored.text.assign(text);
        stored.scale = scale;
    }
    return data;
}

// Records neither hash nor files, unlike parseAtlasPage, so a page stored through here leaves no
// trace of its own for a notice of replaced files to act on.
TextureAtlasData* QFFactory::parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name,
                                                   float scale)
{
    countParsed(rawData ? std::strlen(rawData) : 0);
    return BaseFactory::parseTextureAtlasData(rawData, textureAtlas, name, scale);
}

DragonBonesData* QFFactory::parseDragonBonesData(const std::string& filePath, const std::string& name)
{
    // A stored name is answered without touching the file. With an empty name the key is known
    // only after parsing, so the file is read and parsed on each call.
    if (!name.empty()) {
        const auto found = _dragonBonesDataMap.find(name);
        if (found != _dragonBonesDataMap.end() && found->second != nullptr) {
            return found->second;
        }
    }
    qf::AssetLoad load("Armature", filePath);
    const std::string text = readFile(filePath);
    if (text.empty()) {
        load.failReading();
        return nullptr;
    }
    // The char pointer selects the text overload, which does the storing and text records. A
    // content scale factor of 2 gives a scale of 0.5.
    DragonBonesData* data =
        parseDragonBonesData(text.c_str(), name, 1.f / qf::Director::getInstance()->getContentScaleFactor());
    if (data == nullptr) {
        load.failDecoding("");
        return nullptr;
    }
    const std::string key = name.empty() ? data->name : name;
    // Assigned, not appended: skeleton data comes from one file, whereas an atlas name can gather
    // the files of several pages.
    if (getDragonBonesData(key) == data) {
        _dataSources[key] = {qf::fileSourceOf(filePath)};
    }
    return data;
}

TextureAtlasData* QFFactory::parseTextureAtlasData(const std::string& filePath, const std::string& name, float scale)
{
    qf::AssetLoad load("Texture atlas", filePath);
    const std::string text = readFile(filePath);
    if (text.empty()) {
        load.failReading();
        return nullptr;
    }
    const std::size_t slash = filePath.rfind('/');
    // For "ui/hero.json" naming "hero.png" this gives "ui/hero.png"; an atlas path without a slash
    // leaves the image path unchanged.
    const auto besideFile = [&filePath, slash](const std::string& imagePath) {
        return slash != std::string::npos ? filePath.substr(0, slash + 1) + imagePath : imagePath;
    };
    TextureAtlasData* atlas = parseAtlasPage(text, filePath, name, scale, besideFile);
    if (atlas == nullptr) {
        load.failDecoding("");
    }
    return atlas;
}

// The image path named in the JSON is ignored in favour of texturePath. The empty file name means
// that the image alone is recorded as a source.
TextureAtlasData* QFFactory::parseTextureAtlasData(const std::string& atlasData, const std::string& texturePath,
                                                   const std::string& name, float scale)
{
    return parseAtlasPage(atlasData, "", name, scale, [&texturePath](const std::string&) { return texturePath; });
}

TextureAtlasData* QFFactory::parseAtlasPage(const std::string& text, const std::string& atlasFile,
                                            const std::string& name, float scale,
                                            const std::function<std::string(const std::string&)>& imagePathOf)
{
    countParsed(text.size());
    // Parsed without being stored, so that the image path can be settled before the page is
    // compared with those already held.
    TextureAtlasData* atlas = _parseTextureAtlasPage(text.c_str(), nullptr, scale);
    if (atlas == nullptr) {
        return nullptr;
    }
    // The page's image decides whether it is one the factory holds already; pages of an earlier
    // version's text give way to it.
    atlas->imagePath = imagePathOf(atlas->imagePath);
    const std::string key = name.empty() ? atlas->name : name;
    // The same text with another image counts as a different page. The factor keeps the two hashes
    // from cancelling to zero when they are equal; its overflow simply wraps.
    const std::size_t hash = hashOf(text) ^ (hashOf(atlas->imagePath) * 31);
    // Has to come before the new page is stored, or the removal would take that page away with the
    // old ones.
    if (givesWay(_atlasTexts, key, hash)) {
        letGoOfOutdatedAtlas(key);
    }
    // The result may be another object than the one passed in, so everything below works on the
    // returned page.
    atlas = _storeTextureAtlasPage(atlas, name);
    loadTexture(atlas);
    // Looked up again after storing, because a page may be handed out instead of stored, and then
    // nothing is recorded for it.
    const std::vector<TextureAtlasData*>* stored = getTextureAtlasData(key);
    if (stored && std::find(stored->begin(), stored->end(), atlas) != stored->end()) {
        recordText(_atlasTexts, key, hash);
        std::vector<qf::FileSource>& sources = _atlasSources[key];
        if (!atlasFile.empty()) {
            sources.push_back(qf::fileSourceOf(atlasFile));
        }
        // The image is a source as well, so a replaced picture outdates the page even when its
        // JSON did not change.
        sources.push_back(qf::fileSourceOf(atlas->imagePath));
    }
    return atlas;
}

// A texture already cached under the image path is used as it is, and the atlas's format then has
// no effect.
void QFFactory::loadTexture(TextureAtlasData* atlas)
{
    qf::TextureCache* cache = qf::Director::getInstance()->getTextureCache();
    qf::Texture2D* texture = cache->getTextureForKey(atlas->imagePath);
    if (texture == nullptr) {
        const PixelFormat saved = qf::Texture2D::getDefaultAlphaPixelFormat();
        const int count = static_cast<int>(sizeof kAtlasFormats / sizeof kAtlasFormats[0]);
        // Codes count from 1: code 1 takes entry 0 and code 6 takes entry 5. Code 0 or one beyond
        // the table leaves the default format in place.
        if (atlas->format >= 1 && atlas->format <= count) {
            qf::Texture2D::setDefaultAlphaPixelFormat(kAtlasFormats[atlas->format - 1]);
        }
        // The atlas loads without an image that does not: its textures then draw nothing.
        qf::AssetLoad load("Image", atlas->imagePath);
        texture = cache->addImage(atlas->imagePath);
        // The default format is shared by the whole engine, so it is put back straight after the
        // load, whether that succeeded or not.
        qf::Texture2D::setDefaultAlphaPixelFormat(saved);
        if (texture == nullptr) {
            load.failDecoding("");
            qf::log("dragonBones: the image \"%s\" of a texture atlas cannot be loaded (%s); its textures draw nothing",
                    atlas->imagePath.c_str(), load.takeReason().c_str());
        }
    }
    // The cast relies on the pages being made by _generateTextureAtlasData, which borrows
    // QFTextureAtlasData. After a failed load the texture is set to null.
    static_cast<QFTextureAtlasData*>(atlas)->texture = texture;
}

QFArmatureDisplay* QFFactory::buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                                   const std::string& skinName) const
{
    Armature* armature = buildArmature(armatureName, dragonBonesName, skinName);
    if (armature == nullptr) {
        return nullptr;
    }
    auto* display = dynamic_cast<QFArmatureDisplay*>(armature->getDisplay());
    if (display == nullptr) {
        return nullptr;
    }
    // A display starts with self-advance off, and it is turned on here, so an armature obtained
    // straight from buildArmature does not advance until its caller arranges it.
    display->advanceTimeBySelf(true);
    return display;
}

qf::Sprite* QFFactory::getTextureDisplay(const std::string& textureName, const std::string& dragonBonesName) const
{
    TextureData* texture = _getTextureData(dragonBonesName, textureName);
    // The type index is checked first because the static_cast below would accept any TextureData.
    if (texture == nullptr || texture->getClassTypeIndex() != QFTextureData::getTypeIndex()) {
        return nullptr;
    }
    qf::SpriteFrame* frame = spriteFrameOf(static_cast<QFTextureData*>(texture));
    return frame != nullptr ? qf::Sprite::createWithSpriteFrame(frame) : nullptr;
}

QFArmatureDisplay* QFFactory::getSoundEventManater() const
{
    // Null both when no shared display could be made and when the manager is some other kind of
    // display.
    return dynamic_cast<QFArmatureDisplay*>(Armature::soundEventManager);
}

// Serves two steps: with no atlas data it borrows an empty page for the parser to fill; with a
// page it sets the texture, and a null textureAtlas clears it. The void pointer must have been
// made from a qf::Texture2D pointer.
TextureAtlasData* QFFactory::_generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const
{
    if (textureAtlasData == nullptr) {
        return BaseObject::borrowObject<QFTextureAtlasData>();
    }
    static_cast<QFTextureAtlasData*>(textureAtlasData)->texture = static_cast<qf::Texture2D*>(textureAtlas);
    return textureAtlasData;
}

Armature* QFFactory::_generateArmature(const BuildArmaturePackage& dataPackage) const
{
    Armature* armature = BaseObject::borrowObject<Armature>();
    QFArmatureDisplay* display = QFArmatureDisplay::create();
    Animation* animation = BaseObject::borrowObject<Animation>();
    // Nothing is connected until all three exist, so a failure only has to return the pooled
    // objects. The display is autoreleased and needs no step of its own.
    if (armature == nullptr || display == nullptr || animation == nullptr) {
        if (armature != nullptr) {
            armature->returnToPool();
        }
        if (animation != nullptr) {
            animation->returnToPool();
        }
        return nullptr;
    }
    qf::NativeMemory::didAllocate(sizeof(QFArmatureDisplay));
    display->retain(); // the armature's reference, given back in the display's _onClear
    display->setCascadeOpacityEnabled(true);
    display->setCascadeColorEnabled(true);
    // Both directions are linked: the display learns its armature here, which also enters it in
    // the set disposeAll walks, and _init gives the armature its display.
    display->_setArmature(armature);
    armature->_init(dataPackage.armature, dataPackage.skin, display, animation);
    return armature;
}

Slot* QFFactory::_generateSlot(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& slotDisplayDataSet) const
{
    QFSlot* slot = BaseObject::borrowObject<QFSlot>();
    DBQFSprite* sprite = DBQFSprite::create();
    // As with the armature, the slot goes back to its pool on failure and the autoreleased sprite
    // is left to its pool.
    if (slot == nullptr || sprite == nullptr) {
        if (slot != nullptr) {
            slot->returnToPool();
        }
        return nullptr;
    }
    qf::NativeMemory::didAllocate(sizeof(DBQFSprite));
    const SlotData* slotData = slotDisplayDataSet.slot;
    slot->name = slotData->name;
    // A void pointer loses its type, so it is made from the qf::Node base. Code reading it back
    // must cast to qf::Node first, as a derived type may have a different address.
    void* const spriteDisplay = static_cast<qf::Node*>(sprite);
    // One sprite serves as both the plain image and the mesh display, so switching between them
    // needs no other node.
    slot->_rawDisplay = spriteDisplay;
    slot->_meshDisplay = spriteDisplay;
    slot->_initDisplay(spriteDisplay); // the slot's reference, given back by its clear
    sprite->setCascadeOpacityEnabled(true);
    sprite->setCascadeColorEnabled(true);
    sprite->setAnchorPoint(qf::Vec2::ZERO);

    _setSlotDisplays(*slot, dataPackage, slotDisplayDataSet, spriteDisplay);
    // Gives the sprite its starting draw order among the armature's slot nodes, taken from the
    // slot's data.
    sprite->setLocalZOrder(slotData->zOrder);
    return slot;
}

} // namespace dragonBones
