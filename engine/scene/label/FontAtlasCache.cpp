#include "scene/label/FontAtlasCache.h"

#include "core/base/RefPtr.h"
#include "core/base/StringUtils.h"
#include "core/files/ReplacedFiles.h"
#include "renderer/Texture2D.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontCharMap.h"
#include "scene/label/FontFNT.h"
#include "scene/label/FontFreeType.h"
#include "scene/sprites/SpriteFrame.h"

#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qf {

namespace {

// An atlas, without a reference of the map's own, and the files it was made from: the font file it
// was asked for by name, and the file of its first picture when that came from one (a bitmap font's or
// a character map's).
struct CachedAtlas {
    FontAtlas* atlas;
    std::vector<FileSource> sources;
};
using AtlasMap = std::unordered_map<std::string, CachedAtlas>;

// Forgets the atlases the notice outdates a file of (labels keep theirs): a new one reads the new
// file.
void forgetAtlasesOfFiles(AtlasMap* atlases, const ReplacedFiles& replaced)
{
    for (auto entry = atlases->begin(); entry != atlases->end();) {
        entry = replaced.outdatesAny(entry->second.sources) ? atlases->erase(entry) : std::next(entry);
    }
}

AtlasMap& atlasMap()
{
    static AtlasMap atlases;
    static const bool listening = [] {
        addReplacedFilesHandler(&atlases,
                                [](const ReplacedFiles& replaced) { forgetAtlasesOfFiles(&atlases, replaced); });
        return true;
    }();
    (void)listening;
    return atlases;
}

// The cached atlas of key with one more reference, else the atlas make() gives (stored when not null,
// with the files it was made from).
template <class Make>
FontAtlas* atlasForKey(const std::string& key, Make make, const std::string& fileName = "")
{
    auto& atlases = atlasMap();
    const auto found = atlases.find(key);
    if (found != atlases.end()) {
        found->second.atlas->retain();
        return found->second.atlas;
    }
    FontAtlas* atlas = make();
    if (atlas) {
        std::vector<FileSource> sources;
        if (!fileName.empty()) {
            sources.push_back(fileSourceOf(fileName));
        }
        const Texture2D* picture = atlas->getTexture(0);
        if (picture && !picture->getPath().empty()) {
            sources.push_back(FileSource{"", picture->getPath()});
        }
        atlases.emplace(key, CachedAtlas{atlas, std::move(sources)});
    }
    return atlas;
}

// The atlas of the font create makes, or null; the atlas takes the font over.
template <class Create>
FontAtlas* atlasOfFont(Create create)
{
    Font* font = create();
    return font ? font->createFontAtlas() : nullptr;
}

} // namespace

FontAtlas* FontAtlasCache::getTTFAtlas(const TTFConfig& config)
{
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    // The whole path is part of the key: two long paths with a common beginning are different fonts.
    const std::string key = StringUtils::format(distanceField ? "df %.2f %d " : "%.2f %d ", double(config.fontSize),
                                                config.outlineSize)
                            + config.fontFilePath;
    return atlasForKey(key, [&]() {
        return atlasOfFont([&]() {
            return FontFreeType::create(config.fontFilePath, config.fontSize, config.glyphs, config.customGlyphs,
                                        distanceField, config.outlineSize);
        });
    }, config.fontFilePath);
}

FontAtlas* FontAtlasCache::getBitmapFontAtlas(const std::string& description, SpriteFrame* spriteFrame,
                                              const Vec2& imageOffset)
{
    // The description and the frame's texture are part of the key: a frame made at the address of a
    // freed one, or with another description, never finds a stale atlas.
    const Texture2D* texture = spriteFrame ? spriteFrame->getTexture() : nullptr;
    const std::string key = StringUtils::format("%.2f %.2f %p %p ", double(imageOffset.x), double(imageOffset.y),
                                                static_cast<const void*>(spriteFrame),
                                                static_cast<const void*>(texture))
                            + description;
    return atlasForKey(key, [&]() {
        return atlasOfFont([&]() { return FontFNT::create(description, spriteFrame, imageOffset); });
    });
}

FontAtlas* FontAtlasCache::getCharMapAtlas(const std::string& plistFile)
{
    return atlasForKey(
        plistFile, [&]() { return atlasOfFont([&]() { return FontCharMap::create(plistFile); }); }, plistFile);
}

FontAtlas* FontAtlasCache::getCharMapAtlas(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    const std::string key = StringUtils::format("name:%u_%d_%d_%d", texture ? texture->getName() : 0u, itemWidth,
                                                itemHeight, startChar);
    return atlasForKey(key, [&]() {
        return atlasOfFont([&]() { return FontCharMap::create(texture, itemWidth, itemHeight, startChar); });
    });
}

FontAtlas* FontAtlasCache::getCharMapAtlas(const std::string& charMapFile, int itemWidth, int itemHeight,
                                           int startChar)
{
    const std::string key = StringUtils::format("%d %d %d ", itemWidth, itemHeight, startChar) + charMapFile;
    return atlasForKey(key, [&]() {
        return atlasOfFont([&]() { return FontCharMap::create(charMapFile, itemWidth, itemHeight, startChar); });
    }, charMapFile);
}

bool FontAtlasCache::releaseAtlas(FontAtlas* atlas)
{
    if (!atlas) {
        return false;
    }
    auto& atlases = atlasMap();
    bool cached = false;
    for (auto entry = atlases.begin(); entry != atlases.end(); ++entry) {
        if (entry->second.atlas == atlas) {
            cached = true;
            if (atlas->getReferenceCount() == 1) {
                atlases.erase(entry);
            }
            break;
        }
    }
    atlas->release();
    return cached;
}

void FontAtlasCache::purgeCachedData()
{
    auto& atlases = atlasMap();
    std::vector<RefPtr<FontAtlas>> purged;
    purged.reserve(atlases.size());
    for (const auto& entry : atlases) {
        purged.emplace_back(entry.second.atlas);
    }
    // Emptied first, so that the labels answering the purge get fresh atlases, not the purged ones.
    atlases.clear();
    for (const RefPtr<FontAtlas>& atlas : purged) {
        atlas->purgeTextures();
    }
}

} // namespace qf
