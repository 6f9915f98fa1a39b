// TMX maps from any text fail cleanly, or build a map whose cells can be read, edited and drawn.
// Input: the map text, then up to three external tileset files, "a.tsx", "b.tsx" and "c.tsx", each
// after a NUL byte. Every tileset image is the one 16 × 16 picture "tiles.png"; the files live in
// memory. Seeds: python3 fuzz/seeds.py tmx DIR; words: fuzz/tmx.dict.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXObjectGroup.h"
#include "scene/tilemap/TMXTiledMap.h"

#include "BenchDirector.h"
#include "FuzzScratch.h"
#include "ScriptFuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// In the order of the input's parts: the text after the first NUL becomes "/a.tsx", the next
// "/b.tsx", the last "/c.tsx".
constexpr const char* kTilesetFiles[] = {"/a.tsx", "/b.tsx", "/c.tsx"};
// Small layers keep every input fast; the limit itself is what is checked.
constexpr size_t kMaxLayerCells = 1 << 12;
constexpr int kEditsPerLayer = 24;

// What outlives a single input: built once by world() and shared by every run after it.
struct World {
    qf::Director* director = nullptr;
    qf::fuzz::MemoryFileUtils* files = nullptr;
};

// Paints a pattern, saves it as a PNG in a scratch folder and returns the file's bytes, so the
// tileset picture is a real encoded image.
std::string tilesetPng()
{
    std::vector<unsigned char> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        // The cast keeps the value modulo 256: byte 7 is 259, stored as 3.
        texels[i] = static_cast<unsigned char>(i * 37);
    }
    auto* image = new qf::Image();
    image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), 16, 16, 8, false);
    const std::string path = makeScratchFolder("tmx") + "tiles.png";
    image->saveToFile(path, false);
    image->release();
    return qf::FileUtils::getInstance()->getStringFromFile(path);
}

// The static is filled on the first call only, so the director and the in-memory files are set up
// once per process.
World& world()
{
    static World made = [] {
        World world;
        world.director = makeBenchDirector(qf::Size(64, 64));
        require(world.director != nullptr);
        // Must come before the in-memory files are installed, since tilesetPng reads the picture
        // back from disk through FileUtils.
        const std::string png = tilesetPng();
        world.files = qf::fuzz::MemoryFileUtils::install();
        world.files->files["tiles.png"] = png;
        // 4096 cells, so a layer of 64 × 64 is the largest square one within the limit.
        qf::TMXMapInfo::setMaxLayerCells(kMaxLayerCells);
        return world;
    }();
    return made;
}

// A small deterministic stream of choices drawn from the input.
class Choices {
public:
    // Hashes the input in the FNV-1a way into the starting state: the whole input, tilesets
    // included, decides the edits, and running it again gives the same stream.
    Choices(const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            _state = (_state ^ data[i]) * 0x100000001B3ull;
        }
    }
    // Returns a number in [0, bound), or 0 for a bound of 0, which would otherwise divide by zero.
    // The state moves on either way. The shift keeps the upper 31 bits, as the low bits of such a
    // generator repeat after short periods.
    uint32_t next(uint32_t bound)
    {
        _state = _state * 6364136223846793005ull + 1442695040888963407ull;
        return bound ? static_cast<uint32_t>(_state >> 33) % bound : 0;
    }
    // A coordinate mostly inside [0, extent), sometimes outside, fractional or not a number.
    float coordinate(float extent)
    {
        // With an extent of 10, case 0 gives -1 to -3, case 1 gives 10 to 12, case 3 a fraction
        // from 0 to 10, and the four remaining draws a whole number from 0 to 10. The 10 itself is
        // already one past the last cell.
        switch (next(8)) {
        case 0:
            return -1.0f - static_cast<float>(next(3));
        case 1:
            return extent + static_cast<float>(next(3));
        case 2:
            return std::numeric_limits<float>::quiet_NaN();
        case 3:
            return static_cast<float>(next(1000)) / 999.0f * extent;
        default:
            return static_cast<float>(next(static_cast<uint32_t>(extent) + 1));
        }
    }

private:
    uint64_t _state = 0xCBF29CE484222325ull;
};

void editLayer(qf::TMXLayer* layer, Choices& choices)
{
    // Copied before the first edit, so the coordinates keep their range whatever the edits do to
    // the layer.
    const qf::Size size = layer->getLayerSize();
    for (int edit = 0; edit < kEditsPerLayer; ++edit) {
        const qf::Vec2 cell(choices.coordinate(size.width), choices.coordinate(size.height));
        switch (choices.next(9)) {
        case 0:
            layer->getTileAt(cell);
            break;
        case 1: {
            qf::TMXTileFlags flags = 0;
            layer->getTileGIDAt(cell, &flags);
            break;
        }
        case 2:
        case 3:
            // A gid from 0 to 11, with any mix of the top three bits, where TMX keeps a tile's
            // flips: a draw of 5 becomes 0xA0000000. Two of the nine cases lead here, so setting
            // is the commonest edit.
            layer->setTileGID(choices.next(12), cell, choices.next(8) << 29);
            break;
        case 4:
            layer->removeTileAt(cell);
            break;
        case 5:
            layer->getPositionAt(cell);
            break;
        case 6:
            // Takes the sprite out through the node tree rather than through removeTileAt, so the
            // layer has to follow a removal it did not start.
            if (qf::Sprite* sprite = layer->getTileAt(cell)) {
                sprite->removeFromParent();
            }
            break;
        case 7:
            // One draw in four empties the layer. The others change the opacity, but only on
            // layers of up to 256 cells, such as 16 × 16.
            if (choices.next(4) == 0) {
                layer->removeAllChildren();
            } else if (size.width * size.height <= 256) {
                layer->setTileOpacity(static_cast<unsigned char>(choices.next(256)));
            }
            break;
        default:
            // Reached for a draw of 8 and then acted on once in 16, about one edit in 144. The
            // loop goes on afterwards, so later edits meet a layer whose map is released.
            if (choices.next(16) == 0) {
                layer->releaseMap();
            }
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& fuzzWorld = world();
    // The map text is part 0 and exists even for an empty input.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        // Splits at the first three NUL bytes only. Once there are four parts, a further NUL is
        // kept as a byte of the last one.
        if (data[i] == 0 && parts.size() <= std::size(kTilesetFiles)) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        fuzzWorld.files->files[kTilesetFiles[i - 1]] = parts[i];
    }

    // A map that fails to build is null; the run then goes straight to the cleanup below.
    if (qf::TMXTiledMap* map = qf::TMXTiledMap::createWithXML(parts[0], "")) {
        Choices choices(data, size);
        for (qf::Node* child : map->getChildren()) {
            if (auto* layer = dynamic_cast<qf::TMXLayer*>(child)) {
                editLayer(layer, choices);
            } else if (auto* group = dynamic_cast<qf::TMXObjectGroup*>(child)) {
                group->getObject("");
            }
        }
        map->getPropertiesForGID(static_cast<int>(choices.next(16)));
        qf::Scene* scene = qf::Scene::create();
        scene->addChild(map);
        // Drawn after the edits, so the renderer meets the layers as the edits left them.
        scene->render(fuzzWorld.director->getRenderer());
    }

    // Otherwise an input with fewer parts would find the tilesets of an earlier one, and a crash
    // could not be reproduced from its input alone. "tiles.png" stays.
    for (const char* name : kTilesetFiles) {
        fuzzWorld.files->files.erase(name);
    }
    // The map and the scene are autoreleased; without this they would pile up from input to input.
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
