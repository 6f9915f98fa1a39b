// Texture-atlas users whose quads change every frame, each drawn by the scene (visit, render, the
// atlas upload and draw) beside a bare upload of the same bytes: for every atlas the row draws, its
// quads in use sent with glBufferSubData into a buffer that keeps its storage and drawn with one
// glDrawElements.
// - labels: 200 TrueType labels (DejaVu Sans 18) given a new text every frame ("Label i: k").
// - batchNodes: 20 sprite batch nodes of 100 sprites, every sprite moved every frame.
// - atlasNodes: 200 character-map labels (LabelAtlas) given a new text every frame.
// - tileLayers: a 64 × 64 tile layer with 64 of its tiles changed every frame.
// Rows by user: 0 labels, 1 batch nodes, 2 atlas nodes, 3 tile layers. Counters: atlases (drawn per
// frame), quads (per frame), draw_calls, allocations_per_frame.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"
#include "scene/atlas/LabelAtlas.h"
#include "scene/label/Label.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include "BenchDirector.h"
#include "support/TempDir.h"
#include "FrameMeasure.h"
#include "QuadIndexBuffer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLabels = 200;
constexpr int kBatchNodes = 20;
constexpr int kSpritesPerBatch = 100;
constexpr int kMapSide = 64;
constexpr int kTilesChanged = 64;

// A folder with "glyphs.png" (16 × 6 cells of 8 × 12, for the character map and the sprites) and
// "tiles.png" (2 × 2 tiles of 8 × 8), made once and removed when the program ends.
const std::string& resourceFolder()
{
    static const qf::test::TempDir folder;
    return folder.path();
}

bool savePattern(const std::string& name, int width, int height)
{
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<unsigned char>(i * 29 + 255 * (i % 4 == 3));
    }
    auto* image = new qf::Image();
    const bool saved = image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), width, height, 8,
                                              false) &&
                       image->saveToFile(resourceFolder() + name, false);
    image->release();
    return saved;
}

bool setUp()
{
    static const bool ready = makeBenchDirector(qf::Size(960, 640)) && savePattern("glyphs.png", 128, 72) &&
                              savePattern("tiles.png", 16, 16);
    return ready;
}

std::string labelText(int i, int frame)
{
    return "Label " + std::to_string(i) + ": " + std::to_string(1000 + frame);
}

std::string mapXml()
{
    const std::string side = std::to_string(kMapSide);
    std::string csv;
    for (int cell = 0; cell < kMapSide * kMapSide; ++cell) {
        csv += cell ? "," : "";
        csv += std::to_string(1 + cell % 4);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" width=\"" +
           side + "\" height=\"" + side + "\" tilewidth=\"8\" tileheight=\"8\">\n <tileset firstgid=\"1\" "
           "name=\"tiles\" tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\" width=\"16\" "
           "height=\"16\"/></tileset>\n <layer name=\"ground\" width=\"" + side + "\" height=\"" + side +
           "\">\n  <data encoding=\"csv\">" + csv + "</data>\n </layer>\n</map>\n";
}

// A scene of one atlas user: its atlases, and what changes their quads before a frame.
struct AtlasUserScene {
    qf::Scene* scene = nullptr;
    std::vector<qf::TextureAtlas*> atlases;
    std::function<void(int frame)> change;
};

void labelsScene(AtlasUserScene& made)
{
    std::vector<qf::Label*> labels;
    for (int i = 0; i < kLabels; ++i) {
        qf::Label* label = qf::Label::createWithTTF(labelText(i, 0), kSansFont, 18);
        label->setPosition(60.0f + (i % 8) * 118.0f, 630.0f - (i / 8) * 25.0f);
        made.scene->addChild(label);
        labels.push_back(label);
    }
    made.change = [labels](int frame) {
        for (size_t i = 0; i < labels.size(); ++i) {
            labels[i]->setString(labelText(static_cast<int>(i), frame));
        }
    };
}

void batchNodesScene(AtlasUserScene& made)
{
    std::vector<qf::Sprite*> sprites;
    for (int batch = 0; batch < kBatchNodes; ++batch) {
        qf::SpriteBatchNode* node = qf::SpriteBatchNode::create(resourceFolder() + "glyphs.png", kSpritesPerBatch);
        made.scene->addChild(node);
        for (int i = 0; i < kSpritesPerBatch; ++i) {
            qf::Sprite* sprite = qf::Sprite::createWithTexture(node->getTexture(), qf::Rect(0, 0, 8, 12));
            node->addChild(sprite);
            sprites.push_back(sprite);
        }
    }
    made.change = [sprites](int frame) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            sprites[i]->setPosition(static_cast<float>((i * 37 + frame) % 960), static_cast<float>((i * 11) % 640));
        }
    };
}

void atlasNodesScene(AtlasUserScene& made)
{
    std::vector<qf::LabelAtlas*> labels;
    for (int i = 0; i < kLabels; ++i) {
        qf::LabelAtlas* label = qf::LabelAtlas::create(labelText(i, 0), resourceFolder() + "glyphs.png", 8, 12, ' ');
        label->setPosition(10.0f + (i % 8) * 118.0f, 620.0f - (i / 8) * 25.0f);
        made.scene->addChild(label);
        labels.push_back(label);
    }
    made.change = [labels](int frame) {
        for (size_t i = 0; i < labels.size(); ++i) {
            labels[i]->setString(labelText(static_cast<int>(i), frame));
        }
    };
}

void tileLayersScene(AtlasUserScene& made)
{
    qf::TMXTiledMap* map = qf::TMXTiledMap::createWithXML(mapXml(), resourceFolder());
    if (!map) {
        return;
    }
    made.scene->addChild(map);
    qf::TMXLayer* layer = map->getLayer("ground");
    made.change = [layer](int frame) {
        for (int i = 0; i < kTilesChanged; ++i) {
            const int cell = (i * 61 + frame * 7) % (kMapSide * kMapSide);
            layer->setTileGID(static_cast<uint32_t>(1 + (cell + frame) % 4),
                              qf::Vec2(static_cast<float>(cell % kMapSide), static_cast<float>(cell / kMapSide)));
        }
    };
}

// The atlases the scene's nodes draw from, gathered after a first frame.
void gatherAtlases(qf::Node* node, std::vector<qf::TextureAtlas*>* atlases)
{
    if (auto* label = dynamic_cast<qf::Label*>(node)) {
        for (qf::SpriteBatchNode* batch : label->getBatchNodes()) {
            atlases->push_back(batch->getTextureAtlas());
        }
        return;
    }
    if (auto* batch = dynamic_cast<qf::SpriteBatchNode*>(node)) {
        atlases->push_back(batch->getTextureAtlas());
        return;
    }
    if (auto* atlasNode = dynamic_cast<qf::AtlasNode*>(node)) {
        atlases->push_back(atlasNode->getTextureAtlas());
        return;
    }
    if (auto* layer = dynamic_cast<qf::TMXLayer*>(node)) {
        atlases->push_back(layer->getTextureAtlas());
        return;
    }
    for (qf::Node* child : node->getChildren()) {
        gatherAtlases(child, atlases);
    }
}

using SceneMaker = void (*)(AtlasUserScene&);
const SceneMaker kSceneMakers[] = {labelsScene, batchNodesScene, atlasNodesScene, tileLayersScene};

void drainPool()
{
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

// The scene of that kind, made once and kept (the font atlas and textures stay warm), after a first
// frame; null without GL ES 2 or when the scene could not be made.
AtlasUserScene* userScene(int kind)
{
    static AtlasUserScene* made[std::size(kSceneMakers)] = {};
    if (!made[kind] && setUp()) {
        auto* user = new AtlasUserScene();
        user->scene = qf::Scene::create();
        user->scene->retain();
        kSceneMakers[kind](*user);
        user->scene->onEnter();
        user->scene->render(qf::Director::getInstance()->getRenderer());
        gatherAtlases(user->scene, &user->atlases);
        drainPool();
        made[kind] = user->change && !user->atlases.empty() ? user : nullptr;
    }
    return made[kind];
}

int quadsOf(const AtlasUserScene& user)
{
    int quads = 0;
    for (qf::TextureAtlas* atlas : user.atlases) {
        quads += atlas->getTotalQuads();
    }
    return quads;
}

void reportShape(benchmark::State& state, const AtlasUserScene& user)
{
    state.counters["atlases"] = static_cast<double>(user.atlases.size());
    state.counters["quads"] = quadsOf(user);
}

// range(0): the user (0 labels, 1 batch nodes, 2 atlas nodes, 3 tile layers).
void sceneFrame(benchmark::State& state)
{
    AtlasUserScene* user = userScene(static_cast<int>(state.range(0)));
    if (!user) {
        state.SkipWithError("no GL ES 2 context or no scene");
        return;
    }
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    int frame = 0;
    measureFrames(state, renderer, [&] {
        user->change(++frame);
        user->scene->render(renderer);
        drainPool();
    });
    reportShape(state, *user);
}

// The same atlases' quads in use, each sent into a buffer of its own that keeps its storage, and
// drawn with one call each, with the program and blending of the nodes.
void bareUpload(benchmark::State& state)
{
    AtlasUserScene* user = userScene(static_cast<int>(state.range(0)));
    if (!user) {
        state.SkipWithError("no GL ES 2 context or no scene");
        return;
    }
    int capacity = 0;
    for (qf::TextureAtlas* atlas : user->atlases) {
        capacity = std::max(capacity, atlas->getCapacity());
    }
    GLuint indexBuffer = bench::makeQuadIndexBuffer(capacity);
    std::vector<GLuint> buffers(user->atlases.size());
    glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (size_t i = 0; i < buffers.size(); ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(sizeof(qf::V3F_C4B_T2F_Quad) * user->atlases[i]->getCapacity()), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    qf::GLProgramState* programState =
        qf::GLProgramState::getOrCreateWithGLProgramName(qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    qf::GL::bindVAO(0);
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    measureFrames(state, renderer, [&] {
        programState->apply(qf::Mat4::IDENTITY);
        qf::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        for (size_t i = 0; i < buffers.size(); ++i) {
            qf::TextureAtlas* atlas = user->atlases[i];
            qf::GL::bindTexture2D(atlas->getTexture());
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            glBufferSubData(GL_ARRAY_BUFFER, 0,
                            static_cast<GLsizeiptr>(sizeof(qf::V3F_C4B_T2F_Quad) * atlas->getTotalQuads()),
                            atlas->getQuads());
            qf::pointVertexAttribsAtV3F_C4B_T2F();
            glDrawElements(GL_TRIANGLES, atlas->getTotalQuads() * 6, GL_UNSIGNED_SHORT, nullptr);
            renderer->addDrawnBatches(1);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
    reportShape(state, *user);
    glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    glDeleteBuffers(1, &indexBuffer);
}

void userNames(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("user")->DenseRange(0, static_cast<int>(std::size(kSceneMakers)) - 1)->Unit(
        benchmark::kMicrosecond);
}

BENCHMARK(sceneFrame)->Apply(userNames);
BENCHMARK(bareUpload)->Apply(userNames);

} // namespace
