#pragma once

#include "core/base/Map.h"
#include "core/base/Ref.h"
#include "core/base/Value.h"
#include "core/files/ReplacedFiles.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class SpriteFrame;
class Texture2D;
struct PolygonInfo;
struct Size;

// The process-wide registry of sprite frames by name (retained), filled from sprite sheets: property
// lists of format 0 to 3 describing frames cut from one texture, with aliases, anchor points, meshes
// and nine-patch cap insets. Remembers the sheet files it loaded (by the names the callers gave), so
// that loading one twice adds nothing, and the files (sheet and texture) each frame was made from, so
// that a notice of replaced files drops the frames it outdates. Bad sheets are logged and add
// nothing. Main thread only.
class SpriteFrameCache : public Ref {
public:
    // Created and initialised on first use.
    static SpriteFrameCache* getInstance();
    // Releases the cache; the next getInstance() makes a new, empty one.
    static void destroyInstance();

    bool init();

    // Loads the sheet once, with the texture its metadata names (relative to the sheet) or, without
    // one, the sheet's name with ".png" for its extension. A sheet whose texture does not load adds
    // nothing and is not marked loaded.
    void addSpriteFramesWithFile(const std::string& plist);
    // With the texture file named as given (through the search paths, not relative to the sheet).
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // A sheet held in memory; the loaded set is neither consulted nor changed.
    void addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Stores the frame under the name, replacing (releasing) a frame stored there before.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // By name, then by alias; null when neither knows it. Not retained for the caller.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The same for a caller that needs the frame: a name neither knows is logged as
    // "<caller>: no sprite frame is named "<name>"" (caller: the asking class, a string literal).
    SpriteFrame* findSpriteFrame(const std::string& name, const char* caller) const;

    // Each removal below (except from a texture, a dictionary or file content) also forgets which
    // sheets were loaded, since a sheet may have lost frames.
    void removeSpriteFrames();
    // Drops the frames held by nobody but the cache (under any of their names) and script
    // (nativeReferenceCount), with their nine-patch insets.
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    // The frames a sheet names; aliases stay.
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromFileContent(const std::string& plistContent);
    // Drops the frames whose texture it is.
    void removeSpriteFramesFromTexture(Texture2D* texture);
    // Drops the frames the notice outdates a file of (their sheet or its texture, or for a frame stored
    // without a sheet, its texture's file), and forgets the sheets it outdates, so that loading one
    // again reads the new files. Called for the files an asset update replaced.
    void removeSpriteFramesOfFiles(const ReplacedFiles& replaced);

    // Reloads a loaded sheet's texture and makes its frames anew. False for a sheet never loaded or
    // a texture that cannot be reloaded (the sheet is then no longer marked loaded).
    bool reloadTexture(const std::string& plist);

    // "1 2 3" → {1, 2, 3}: as many entries as the text has spaces plus one; an empty piece is 0.
    static std::vector<int> parseIntegerList(const std::string& text);

private:
    SpriteFrameCache();
    ~SpriteFrameCache() override;

    // The texture path of a sheet loaded by name: the metadata's texture relative to the sheet, or the
    // sheet's own name with ".png".
    static std::string texturePathOfSheet(const ValueMap& dict, const std::string& plist);
    // Loads the texture (in the metadata's pixel format, when it names one) and adds the frames;
    // false when the texture cannot be loaded.
    // sources: the files of the sheet and texture the frames are made from, none for a sheet in memory.
    bool addSpriteFramesWithDictionary(const ValueMap& dict, const std::string& texturePath,
                                       const std::vector<FileSource>& sources);
    void addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture,
                                       const std::vector<FileSource>& sources);
    void reloadSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture,
                                          const std::vector<FileSource>& sources);
    // The sheet named plist was loaded from these files.
    void markLoaded(const std::string& plist, std::vector<FileSource> sources);
    // The frame an entry of "frames" describes in the format, its aliases registered (format 3); null
    // (logged) for an entry that is no dictionary.
    SpriteFrame* createFrame(const std::string& name, const Value& frameValue, int format, Texture2D* texture);
    // The mesh of a format-3 frame, checked against itself; false (logged) when it does not hold.
    bool initializePolygonInfo(const Size& textureSize, const Size& sourceSize, const std::string& vertices,
                               const std::string& verticesUV, const std::string& triangles, PolygonInfo* info);
    void registerAliases(const ValueMap& frameDict, const std::string& name);
    void removeSpriteFramesFromDictionary(const ValueMap& dict);
    // The one way frames enter and leave the map, which holds a reference for each name: while a
    // frame is stored (under any name), the cache's script object keeps the frame's once script has
    // one. sources: the files the frame was made from, if known.
    void storeFrame(const std::string& name, SpriteFrame* frame, const std::vector<FileSource>& sources = {});
    void forgetFrames(const std::vector<std::string>& names);
    // The frame lost one of its names; with its last, the cache lets go of its script object.
    void dropName(SpriteFrame* frame);

    Map<std::string, SpriteFrame*> _spriteFrames;
    // How many names each stored frame has in _spriteFrames: a removal need not search the map.
    std::unordered_map<SpriteFrame*, size_t> _namesOfFrame;
    // The files of the sheet and texture each frame (by name) was made from, for those from a sheet
    // file.
    std::unordered_map<std::string, std::vector<FileSource>> _sourcesOfFrame;
    ValueMap _spriteFramesAliases;
    // The sheets loaded, by the names the callers gave, with the files each was read from.
    std::map<std::string, std::vector<FileSource>> _loadedSheets;
};

} // namespace qf
