// TMX maps: loading a map of three base64 + zlib layers and drawing it each frame.
// loadMap/side: TMXTiledMap::createWithXML of a side × side map (8-pixel tiles; the ground layer
// full, the second every other cell, the third every tenth): parse, decode, inflate and one atlas
// quad per filled cell. allocations_per_load counts C++ allocations (every node or sprite is one):
// it is the same at 16 × 16 and at 256 × 256, so nothing is made per cell; layer_children counts the
// layers' child nodes (0). bareDecode/side: the same three layers base64-decoded and inflated with
// zlib alone, the floor of the load. drawFrame: the 256 × 256 map's scene rendered per frame (each
// layer one command; its atlas uploads only when it changed). bareDraw: the same quads drawn with plain
// GL from buffers filled once.

#include "core/base/AutoreleasePool.h"
#include "core/base/Base64.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/Scene.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include "FrameMeasure.h"
#include "QuadIndexBuffer.h"
#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 8;
constexpr int kLargeSide = 256;
constexpr int kQuadsPerIndexBlock = 65536 / 4;

// The folder of the tileset image, made once.
const std::string& resourceFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qf-bench-tilemap-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

bool setUp()
{
    static const bool ready = [] {
        if (!makeBenchDirector(qf::Size(960, 640))) {
            return false;
        }
        std::vector<unsigned char> texels(2 * kTile * 2 * kTile * 4);
        for (size_t i = 0; i < texels.size(); ++i) {
            texels[i] = static_cast<unsigned char>(i * 29 + 255 * (i % 4 == 3));
        }
        auto* image = new qf::Image();
        image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), 2 * kTile, 2 * kTile, 8, false);
        const bool saved = image->saveToFile(resourceFolder() + "/tiles.png", false);
        image->release();
        return saved;
    }();
    return ready;
}

// The base64 text of a layer's zlib-compressed GIDs: every every-th cell filled, some flipped.
std::string layerText(int side, int every, uint32_t salt)
{
    std::vector<uint32_t> gids(static_cast<size_t>(side) * side, 0);
    for (size_t cell = 0; cell < gids.size(); cell += every) {
        const uint32_t mixed = static_cast<uint32_t>(cell) * 2654435761u + salt;
        gids[cell] = 1 + mixed % 4 + ((mixed >> 8) % 5 == 0 ? qf::kTMXTileHorizontalFlag : 0);
    }
    std::string raw;
    for (uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            raw += static_cast<char>(gid >> shift);
        }
    }
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(length);
    return qf::base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
}

struct MapText {
    std::vector<std::string> layers;
    std::string xml;
};

const MapText& mapText(int side)
{
    static std::map<int, MapText> made;
    MapText& text = made[side];
    if (text.xml.empty()) {
        const std::string size = "width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) + "\"";
        text.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" " +
                   size + " tilewidth=\"8\" tileheight=\"8\">\n <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"8\" "
                   "tileheight=\"8\"><image source=\"tiles.png\" width=\"16\" height=\"16\"/></tileset>\n";
        const int every[] = {1, 2, 10};
        for (int i = 0; i < 3; ++i) {
            text.layers.push_back(layerText(side, every[i], static_cast<uint32_t>(i)));
            text.xml += " <layer name=\"layer" + std::to_string(i) + "\" " + size +
                        ">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " + text.layers.back() +
                        "\n  </data>\n </layer>\n";
        }
        text.xml += "</map>\n";
    }
    return text;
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

void drainPool()
{
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void loadMap(benchmark::State& state)
{
    if (!setUp()) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const MapText& text = mapText(static_cast<int>(state.range(0)));
    // The first load also loads the tileset's texture, which later loads find cached.
    qf::TMXTiledMap* warm = qf::TMXTiledMap::createWithXML(text.xml, resourceFolder());
    if (!warm) {
        state.SkipWithError("the map does not load");
        return;
    }
    int quads = 0;
    size_t layerChildren = 0;
    for (qf::TMXLayer* layer : layersOf(warm)) {
        quads += layer->getTextureAtlas()->getTotalQuads();
        layerChildren += layer->getChildrenCount();
    }
    drainPool();
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = allocationCount();
        qf::TMXTiledMap* map = qf::TMXTiledMap::createWithXML(text.xml, resourceFolder());
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        drainPool();
        state.ResumeTiming();
    }
    state.counters["allocations_per_load"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["quads"] = quads;
    state.counters["layer_children"] = static_cast<double>(layerChildren);
}

void bareDecode(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const MapText& text = mapText(side);
    const size_t bytes = static_cast<size_t>(side) * side * 4;
    for (auto _ : state) {
        for (const std::string& layer : text.layers) {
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

struct DrawnMap {
    qf::Scene* scene = nullptr;
    qf::TMXTiledMap* map = nullptr;
};

DrawnMap* drawnMap()
{
    static DrawnMap* made = []() -> DrawnMap* {
        if (!setUp()) {
            return nullptr;
        }
        auto* drawn = new DrawnMap();
        drawn->map = qf::TMXTiledMap::createWithXML(mapText(kLargeSide).xml, resourceFolder());
        if (!drawn->map) {
            return nullptr;
        }
        drawn->scene = qf::Scene::create();
        drawn->scene->retain();
        drawn->scene->addChild(drawn->map);
        drawn->scene->onEnter();
        drainPool();
        return drawn;
    }();
    return made;
}

void drawFrame(benchmark::State& state)
{
    DrawnMap* drawn = drawnMap();
    if (!drawn) {
        state.SkipWithError("no GL ES 2 context or no map");
        return;
    }
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] { drawn->scene->render(renderer); });
}

// The map's quads, one buffer pair per layer, drawn without the scene graph or the renderer.
void bareDraw(benchmark::State& state)
{
    DrawnMap* drawn = drawnMap();
    if (!drawn) {
        state.SkipWithError("no GL ES 2 context or no map");
        return;
    }
    struct Buffers {
        GLuint vertices = 0;
        int quads = 0;
    };
    std::vector<Buffers> layers;
    GLuint indexBuffer = bench::makeQuadIndexBuffer(kQuadsPerIndexBlock);
    qf::Texture2D* texture = nullptr;
    for (qf::TMXLayer* layer : layersOf(drawn->map)) {
        qf::TextureAtlas* atlas = layer->getTextureAtlas();
        Buffers buffers;
        buffers.quads = atlas->getTotalQuads();
        glGenBuffers(1, &buffers.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(qf::V3F_C4B_T2F_Quad) * buffers.quads),
                     atlas->getQuads(), GL_STATIC_DRAW);
        layers.push_back(buffers);
        texture = atlas->getTexture();
    }
    qf::GLProgramState* programState =
        qf::GLProgramState::getOrCreateWithGLProgramName(qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    const qf::Mat4 transform = qf::Director::getInstance()->getMatrix(qf::Director::MatrixStackKind::MODELVIEW);
    qf::GL::bindVAO(0);
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] {
        programState->apply(transform);
        qf::GL::bindTexture2D(texture);
        qf::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        for (const Buffers& buffers : layers) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers.vertices);
            for (int first = 0; first < buffers.quads; first += kQuadsPerIndexBlock) {
                qf::pointVertexAttribsAtV3F_C4B_T2F(sizeof(qf::V3F_C4B_T2F_Quad) * first);
                glDrawElements(GL_TRIANGLES, std::min(kQuadsPerIndexBlock, buffers.quads - first) * 6,
                               GL_UNSIGNED_SHORT, nullptr);
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
    for (const Buffers& buffers : layers) {
        glDeleteBuffers(1, &buffers.vertices);
    }
    glDeleteBuffers(1, &indexBuffer);
}

BENCHMARK(loadMap)->ArgName("side")->Arg(16)->Arg(kLargeSide)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDecode)->ArgName("side")->Arg(16)->Arg(kLargeSide)->Unit(benchmark::kMillisecond);
BENCHMARK(drawFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDraw)->Unit(benchmark::kMillisecond);

} // namespace
