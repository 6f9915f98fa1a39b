#pragma once

// The engine's DragonBones factory: reads skeleton and atlas JSON through the engine's files,
// loads atlas images into the director's texture cache, and builds armatures whose display is a
// QFArmatureDisplay node with QFSlot slots drawn by DBQFSprite sprites. One static factory serves
// the game (getFactory); further ones may be made and deleted freely. The first factory made
// fills the runtime's shared sound-event display, which is never released. Parsed data and atlases
// belong to the factory until removed or cleared, except those it hands out (BaseFactory: parsed
// again under a name in use), which belong to the caller; a built display belongs to its caller
// (its armature returns to the pool on dispose). Data and atlases read from files are let go (not
// disposed: armatures built from them play on) when a notice of replaced files outdates their files,
// so that the game's next parse of them reads the new version. Text parsed from script names no
// file: what is stored under a name before such a notice gives way to the first text parsed under
// that name after it that differs (script reads the files of the new version), and is let go the
// same way; the same text parsed again keeps it. Skeleton data bound to an atlas let go is parsed
// again from its text, so that what is built after binds the atlas stored then. Main thread only.

#include "core/files/ReplacedFiles.h"
#include "dragonBones/runtime/factories/BaseFactory.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qf {
class Sprite;
}

namespace dragonBones {

class QFArmatureDisplay;

class QFFactory : public BaseFactory {
public:
    // The process-wide factory, made on first use and never deleted.
    static QFFactory* getFactory();
    // For the engine's end: disposes every armature a factory built that nobody disposed, clears
    // the process-wide factory and empties the runtime's pools.
    static void releaseAll();

    QFFactory();
    ~QFFactory() override;

    // Text parsed from script or from a file. What the runtime builds from it (armature, bone, slot
    // and animation data, atlas regions) is counted as native memory, about four times the text.
    DragonBonesData* parseDragonBonesData(const char* rawData, const std::string& name = "",
                                          float scale = 1.f) override;
    TextureAtlasData* parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name = "",
                                            float scale = 0.f) override;

    // The data already stored under a non-empty name, else the file parsed at 1 / content scale
    // factor; null for a missing or empty file or bad data.
    virtual DragonBonesData* parseDragonBonesData(const std::string& filePath, const std::string& name = "");
    // The atlas file parsed and its image (beside the file) loaded; null for a missing or empty file.
    virtual TextureAtlasData* parseTextureAtlasData(const std::string& filePath, const std::string& name = "",
                                                    float scale = 0.f);
    // Atlas JSON text whose image is texturePath. scale 0 keeps the atlas's own scale.
    virtual TextureAtlasData* parseTextureAtlasData(const std::string& atlasData, const std::string& texturePath,
                                                    const std::string& name, float scale);
    // The armature's display, advancing itself every frame; null when the armature is not found.
    virtual QFArmatureDisplay* buildArmatureDisplay(const std::string& armatureName,
                                                    const std::string& dragonBonesName = "",
                                                    const std::string& skinName = "") const;
    // A new autoreleased sprite of the region; null when no atlas holds it.
    virtual qf::Sprite* getTextureDisplay(const std::string& textureName, const std::string& dragonBonesName = "") const;
    virtual QFArmatureDisplay* getSoundEventManater() const;

    void removeDragonBonesData(const std::string& name, bool disposeData = true) override;
    void removeTextureAtlasData(const std::string& name, bool disposeData = true) override;
    void clear(bool disposeData = true) override;

    TextureAtlasData* _generateTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const override;
    Armature* _generateArmature(const BuildArmaturePackage& dataPackage) const override;
    Slot* _generateSlot(const BuildArmaturePackage& dataPackage, const SlotDisplayDataSet& slotDisplayDataSet) const override;

private:
    // Parses atlas JSON text, gives the page its image path (imagePathOf: from the path the JSON
    // names), stores or hands it out (BaseFactory::parseTextureAtlasData) and loads its image.
    // atlasFile: the file the text was read from, "" for text from script.
    TextureAtlasData* parseAtlasPage(const std::string& text, const std::string& atlasFile, const std::string& name,
                                     float scale, const std::function<std::string(const std::string&)>& imagePathOf);
    // Lets go of the data and atlases the notice outdates a file of; what text stored under a name
    // may give way from then on.
    void forgetOutdated(const qf::ReplacedFiles& replaced);

    // Lets go of the pages stored under name, which an update outdated (their files, or text parsed
    // after the update), and renews the skeleton data bound to them.
    void letGoOfOutdatedAtlas(const std::string& name);
    // Skeleton data stored under a name that binds textures of the atlases is replaced by the same
    // text parsed again: armatures built from then on bind the atlases stored now (a new version's
    // picture or regions), while those built before play on with the old ones.
    void renewDataBoundTo(const std::vector<TextureAtlasData*>& atlases);

    // The texts parsed into what is stored under a name (one per atlas page), and whether they were
    // stored before the last notice of replaced files. For skeleton data, the text stored and its
    // scale, to parse again.
    struct StoredTexts {
        std::vector<std::size_t> hashes;
        bool beforeNotice = false;
        std::string text;
        float scale = 1.f;
    };
    // Whether text (by hash) parsed under key replaces what is stored there: it was stored before the
    // last notice and from other texts. The same text parsed again confirms what is stored.
    static bool givesWay(std::map<std::string, StoredTexts>& texts, const std::string& key, std::size_t hash);
    static void recordText(std::map<std::string, StoredTexts>& texts, const std::string& key, std::size_t hash);
    // Sets the atlas's texture from its image path through the texture cache.
    static void loadTexture(TextureAtlasData* atlas);

    // The files the data and the atlas pages stored under each name were read from, while stored.
    std::map<std::string, std::vector<qf::FileSource>> _dataSources;
    std::map<std::string, std::vector<qf::FileSource>> _atlasSources;
    std::map<std::string, StoredTexts> _dataTexts;
    std::map<std::string, StoredTexts> _atlasTexts;
};

} // namespace dragonBones
