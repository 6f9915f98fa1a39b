// TMX maps of side × side tiles, four layers (TilemapFiles.h), at 64, 256, 1024 and 4096 a side, in a
// 960 × 640 view on a windowless context. What they cost should follow the screen, not the map.
//
// loadMap/side: TMXTiledMap::createWithXML of the map's text: parse, decode, inflate, layers ready.
//   bytes_per_cell: the heap the loaded map keeps (malloc's count, the GL driver's buffers included),
//   over the cells of all four layers; rss_bytes_per_cell: the same in resident memory.
// bareDecode/side: the four layers base64-decoded and inflated with zlib alone: the floor of a load.
// scrollFrame/side: one frame of the map's scene while it scrolls 3 pixels right and 2 up a frame,
//   wrapping inside the map; drawn_cells is what a frame's layers drew.
// wholeFrame/side: one frame of the whole map scaled to fit the view (a minimap, a level overview):
//   its time grows with the cells, drawn in batches; atlas_bytes is the quad storage its layers keep,
//   which stays the same whatever the map's size.
// bareScroll/side: the floor of that frame: the same cells found by hand (rows and columns the view
//   covers) and drawn with plain GL, one draw call a layer, their quads remade when the view moves a
//   cell, as the layers do.
//
//   taskset -c 0-1 env LP_NUM_THREADS=2 build/bench/bench_scene_tilemap
//   taskset -c 0-5 env LP_NUM_THREADS=6 build/bench/bench_scene_tilemap

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include "BenchDirector.h"
#include "FrameMeasure.h"
#include "QuadIndexBuffer.h"
#include "TilemapFiles.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tilemap_bench;

constexpr int kQuadsPerIndexBlock = 65536 / 4;

// The folder of the tileset image, made once.
const std::string& resourceFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qf-bench-tilemap-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

bool setUp()
{
    static const bool ready = makeBenchDirector(qf::Size(kViewPixelsWide, kViewPixelsHigh)) && writeTileset(resourceFolder());
    return ready;
}

const std::string& mapText(int side)
{
    static std::map<int, std::string> made;
    std::string& text = made[side];
    if (text.empty()) {
        text = mapXml(side);
    }
    return text;
}

void drainPool()
{
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t residentBytes()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

std::vector<qf::TMXLayer*> layersOf(qf::TMXTiledMap* map)
{
    std::vector<qf::TMXLayer*> layers;
    for (qf::Node* child : map->getChildren()) {
        if (auto* layer = dynamic_cast<qf::TMXLayer*>(child)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

double cellsOf(int side)
{
    return static_cast<double>(kLayerCount) * side * side;
}

void loadMap(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const int side = static_cast<int>(state.range(0));
    const std::string& text = mapText(side);
    // The first load also loads the tileset's texture, which later loads find cached.
    qf::TMXTiledMap* warm = qf::TMXTiledMap::createWithXML(text, resourceFolder());
    if (!warm || layersOf(warm).size() != kLayerCount) {
        state.SkipWithError("the map does not load");
        return;
    }
    drainPool();
    malloc_trim(0);
    size_t keptHeap = 0;
    size_t keptResident = 0;
    for (auto _ : state) {
        const size_t heapBefore = heapInUse();
        const size_t residentBefore = residentBytes();
        qf::TMXTiledMap* map = qf::TMXTiledMap::createWithXML(text, resourceFolder());
        state.PauseTiming();
        map->retain();
        drainPool();
        malloc_trim(0);
        keptHeap = heapInUse() - heapBefore;
        keptResident = residentBytes() - residentBefore;
        map->release();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = static_cast<double>(keptHeap) / cellsOf(side);
    state.counters["rss_bytes_per_cell"] = static_cast<double>(keptResident) / cellsOf(side);
}

void bareDecode(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    std::vector<std::string> layers;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        layers.push_back(layerText(side, layer));
    }
    const size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
    for (auto _ : state) {
        for (const std::string& layer : layers) {
            unsigned char* packed = nullptr;
            const int packedLength = qf::base64Decode(reinterpret_cast<const unsigned char*>(layer.data()),
                                                      static_cast<unsigned int>(layer.size()), &packed);
            auto* gids = static_cast<unsigned char*>(std::malloc(bytes));
            uLongf length = static_cast<uLongf>(bytes);
            uncompress(gids, &length, packed, static_cast<uLong>(packedLength));
            benchmark::DoNotOptimize(gids);
            std::free(gids);
            std::free(packed);
        }
    }
}

// The map in a running scene, kept for the drawing benchmarks of its size.
struct ScrolledMap {
    qf::Scene* scene = nullptr;
    qf::TMXTiledMap* map = nullptr;
    View view;
};

ScrolledMap* scrolledMap(int side)
{
    static std::map<int, ScrolledMap> made;
    static ScrolledMap* current = nullptr;
    if (current && current != &made[side]) {
        // One map at a time: the largest takes a quarter of a gigabyte.
        current->scene->onExit();
        current->scene->release();
        current->scene = nullptr;
        drainPool();
    }
    ScrolledMap& scrolled = made[side];
    if (!scrolled.scene) {
        scrolled.map = qf::TMXTiledMap::createWithXML(mapText(side), resourceFolder());
        if (!scrolled.map) {
            return nullptr;
        }
        scrolled.scene = qf::Scene::create();
        scrolled.scene->retain();
        scrolled.scene->addChild(scrolled.map);
        scrolled.scene->onEnter();
        drainPool();
    }
    current = &scrolled;
    return current;
}

void scrollFrame(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    ScrolledMap* scrolled = setUp() ? scrolledMap(side) : nullptr;
    if (!scrolled) {
        state.SkipWithError("no GL ES 2 context or no map");
        return;
    }
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] {
        scrolled->view.step(side);
        scrolled->map->setPosition(-scrolled->view.x, -scrolled->view.y);
        scrolled->scene->render(renderer);
    });
    int drawn = 0;
    for (qf::TMXLayer* layer : layersOf(scrolled->map)) {
        drawn += layer->getDrawnCellCount();
    }
    state.counters["drawn_cells"] = drawn;
}

void wholeFrame(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    ScrolledMap* scrolled = setUp() ? scrolledMap(side) : nullptr;
    if (!scrolled) {
        state.SkipWithError("no GL ES 2 context or no map");
        return;
    }
    const qf::Size size = scrolled->map->getContentSize();
    scrolled->map->setScale(std::min(kViewPixelsWide / size.width, kViewPixelsHigh / size.height));
    scrolled->map->setPosition(0, 0);
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] { scrolled->scene->render(renderer); });
    scrolled->map->setScale(1);
    int drawn = 0;
    double atlasBytes = 0;
    for (qf::TMXLayer* layer : layersOf(scrolled->map)) {
        drawn += layer->getDrawnCellCount();
        atlasBytes += static_cast<double>(layer->getTextureAtlas()->getCapacity()) * sizeof(qf::V3F_C4B_T2F_Quad);
    }
    state.counters["drawn_cells"] = drawn;
    state.counters["atlas_bytes"] = atlasBytes;
}

// The floor: the layers' grids drawn with plain GL, each layer's quads of the cells in view remade
// when the view moves a cell and drawn from memory with one call.
void bareScroll(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    ScrolledMap* scrolled = setUp() ? scrolledMap(side) : nullptr;
    if (!scrolled) {
        state.SkipWithError("no GL ES 2 context or no map");
        return;
    }
    std::vector<const uint32_t*> grids;
    for (qf::TMXLayer* layer : layersOf(scrolled->map)) {
        grids.push_back(layer->getTiles());
    }
    qf::Texture2D* texture = qf::Director::getInstance()->getTextureCache()->addImage(resourceFolder() + "tiles.png");
    GLuint indexBuffer = bench::makeQuadIndexBuffer(kQuadsPerIndexBlock);
    qf::GLProgramState* programState =
        qf::GLProgramState::getOrCreateWithGLProgramName(qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    std::vector<std::vector<qf::V3F_C4B_T2F_Quad>> quads(grids.size());
    int builtColumn = -1;
    int builtRow = -1;
    View view;
    const auto build = [&](int column, int row) {
        for (size_t layer = 0; layer < grids.size(); ++layer) {
            quads[layer].clear();
            forEachCellInView(grids[layer], side, column, row,
                              [&](float x, float y, float left, float right, float top, float bottom) {
                                  const qf::Color4B white(255, 255, 255, 255);
                                  qf::V3F_C4B_T2F_Quad quad;
                                  quad.bl = {qf::Vec3(x, y, 0), white, qf::Tex2F(left, bottom)};
                                  quad.br = {qf::Vec3(x + kTile, y, 0), white, qf::Tex2F(right, bottom)};
                                  quad.tl = {qf::Vec3(x, y + kTile, 0), white, qf::Tex2F(left, top)};
                                  quad.tr = {qf::Vec3(x + kTile, y + kTile, 0), white, qf::Tex2F(right, top)};
                                  quads[layer].push_back(quad);
                              });
        }
    };
    qf::GL::bindVAO(0);
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] {
        view.step(side);
        const int column = view.column();
        const int row = view.row(side);
        if (column != builtColumn || row != builtRow) {
            build(column, row);
            builtColumn = column;
            builtRow = row;
        }
        qf::Mat4 transform = qf::Director::getInstance()->getMatrix(qf::Director::MatrixStackKind::MODELVIEW);
        transform.translate(-view.x, -view.y, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        programState->apply(transform);
        qf::GL::bindTexture2D(texture);
        qf::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        for (const auto& layer : quads) {
            if (layer.empty()) {
                continue;
            }
            qf::pointVertexAttribsAtV3F_C4B_T2F(reinterpret_cast<size_t>(layer.data()));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(layer.size()) * 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
    glDeleteBuffers(1, &indexBuffer);
}

BENCHMARK(loadMap)->ArgName("side")->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bareDecode)->ArgName("side")->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollFrame)->ArgName("side")->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(wholeFrame)->ArgName("side")->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bareScroll)->ArgName("side")->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
