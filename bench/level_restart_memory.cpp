// What a game that rebuilds its level costs in memory when it leaves collections to the script
// machine: the game executable runs a level-restart game (each level a scene with a TMX map, a Box2D
// world with bodies carrying sprites, a Spine skeleton, a particle system, a label and a touch
// listener, replaced by the next after two frames), once plainly and once calling forceGC() before
// each restart, each as a child process; their peak resident sizes (wait4) and the ratio of the plain
// run's to the collected run's are the counters (target: ratio at most 1.25). The bundle is written
// in a temporary folder from generated files and the sample bundle's boot scripts.
//
// BM_WrapperChurn is what making and collecting a script wrapper costs: 1,000 `new qf.Node()` and
// 1,000 `new qf.Sprite()` per iteration, the collections they bring, and the end of each frame. For
// repeatable figures on a shared machine count its instructions, for example with
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_level_restart_memory
//   --benchmark_filter=WrapperChurn
// and compare with the same run of the revision before.

#include "core/base/AutoreleasePool.h"
#include "renderer/Image.h"

#include "BenchScriptEngine.h"
#include "GameBundleRun.h"
#include "SpineRig.h"

#include <benchmark/benchmark.h>

#include "CallgrindMarks.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRestarts = 1000;
constexpr int kMapWidth = 60;
constexpr int kMapHeight = 40;

// Two layers of 32 × 32 tiles from a 4 × 4 tile sheet, in CSV.
std::string tileMap()
{
    std::string map = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="orthogonal" width=")" + std::to_string(kMapWidth) + R"(" height=")"
                      + std::to_string(kMapHeight) + R"(" tilewidth="32" tileheight="32">
 <tileset firstgid="1" name="tiles" tilewidth="32" tileheight="32">
  <image source="tiles.png" width="128" height="128"/>
 </tileset>
)";
    for (int layer = 0; layer < 2; ++layer) {
        map += " <layer name=\"layer" + std::to_string(layer) + "\" width=\"" + std::to_string(kMapWidth)
               + "\" height=\"" + std::to_string(kMapHeight) + "\">\n  <data encoding=\"csv\">\n";
        for (int tile = 0; tile < kMapWidth * kMapHeight; ++tile) {
            map += std::to_string(1 + (tile + layer) % 16) + (tile + 1 < kMapWidth * kMapHeight ? "," : "\n");
        }
        map += "  </data>\n </layer>\n";
    }
    return map + "</map>\n";
}

std::string spineAtlas()
{
    return "\ntiles.png\nsize: 128,128\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "m\n  rotate: false\n  xy: 0, 0\n  size: 64, 16\n  orig: 64, 16\n  offset: 0, 0\n  index: -1\n";
}

std::string particles()
{
    const std::pair<const char*, double> numbers[] = {
        {"maxParticles", 200},       {"duration", -1},           {"particleLifespan", 1.5},
        {"angle", 90},               {"angleVariance", 30},      {"speed", 120},
        {"speedVariance", 30},       {"startParticleSize", 24},  {"finishParticleSize", 4},
        {"startColorRed", 1},        {"startColorGreen", 0.6},   {"startColorBlue", 0.2},
        {"startColorAlpha", 1},      {"finishColorAlpha", 0},    {"emitterType", 0},
        {"gravityy", -50},           {"blendFuncSource", 770},   {"blendFuncDestination", 1},
        {"sourcePositionVariancex", 40}};
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : numbers) {
        plist += "<key>" + std::string(key) + "</key><real>" + std::to_string(value) + "</real>\n";
    }
    return plist + "<key>textureFileName</key><string>tiles.png</string>\n</dict>\n</plist>\n";
}

// The game; forceGC() before each restart when forceCollections.
std::string game(bool forceCollections)
{
    return "var FORCE_GC = " + std::string(forceCollections ? "true" : "false") + ", RESTARTS = "
           + std::to_string(kRestarts) + ";\n" + R"JS(
var director = qf.Director.getInstance();
var restarts = 0;

function bodyDef(type, x, y) {
    return {angle: 0, angularVelocity: 0, linearDamping: 0, angularDamping: 0, bullet: false, type: type,
            position: {x: x, y: y}, linearVelocity: {x: 0, y: 0}, fixedRotation: false};
}
function fixtureDef(shape) {
    return {restitution: 0.2, density: 1, isSensor: false, shape: shape, filter: {}};
}
function box(hw, hh) { var p = new b2.PolygonShape(); p.SetAsBox(hw, hh); return p; }

function buildLevel() {
    var scene = new qf.Scene();
    scene.init();
    scene.addChild(qf.TMXTiledMap.create('res/level.tmx'));
    var world = new b2.World({x: 0, y: -10});
    world.CreateBody(bodyDef(0, 0, 0)).CreateFixture(fixtureDef(box(50, 1)));
    var sprites = [];
    for (var i = 0; i < 40; i++) {
        var body = world.CreateBody(bodyDef(2, (i % 10) * 2 - 10, 2 + Math.floor(i / 10) * 2));
        body.CreateFixture(fixtureDef(box(0.5, 0.5)));
        var sprite = new qf.Sprite();
        sprite.initWithFile('res/tiles.png', {x: 0, y: 0, width: 32, height: 32});
        scene.addChild(sprite);
        body.SetUserData(sprite);
        sprites.push(sprite);
    }
    var skeleton = sp.SkeletonAnimation.createWithJsonFile('res/rig.json', 'res/rig.atlas');
    skeleton.setAnimation(0, 'run', true);
    skeleton.setPosition(480, 320);
    scene.addChild(skeleton);
    var fire = qf.ParticleSystem.create('res/fire.plist');
    fire.setPosition(480, 100);
    scene.addChild(fire);
    var label = qf.Label.createWithSystemFont('Level ' + restarts, 'sans-serif', 32);
    label.setPosition(480, 600);
    scene.addChild(label);
    qf.eventManager.addListener(qf.EventListener.create({
        event: qf.EventListener.TOUCH_ONE_BY_ONE,
        onTouchBegan: function (touch) { return sprites.length > 0 && world !== null; },
    }), scene);
    var frames = 0;
    scene.update = function (dt) {
        world.Step(1 / 60, 8, 3);
        if (++frames === 2) restart();
    };
    scene.scheduleUpdate();
    return scene;
}

function restart() {
    if (++restarts > RESTARTS) {
        log('restarts done: ' + RESTARTS);
        close();
        return;
    }
    if (FORCE_GC) forceGC();
    director.replaceScene(buildLevel());
}

director.runWithScene(buildLevel());
)JS";
}

bool writeTileSheet(const std::string& path)
{
    std::vector<uint8_t> pixels(128 * 128 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 37) % 251);
    }
    qf::Image* image = new qf::Image();
    const bool saved = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 128, 128, 8)
                       && image->saveToFile(path, false);
    image->release();
    return saved;
}

// The bundle of the game: its main.js, the sample bundle's boot scripts and Info.plist, and res/.
bool writeBundle(const qf::test::TempDir& folder, const std::string& name, bool forceCollections)
{
    const std::string bundle = name + "/";
    if (!game_bundle::writeBundle(folder, name, game(forceCollections))) {
        return false;
    }
    folder.write(bundle + "res/level.tmx", tileMap());
    folder.write(bundle + "res/rig.json", spine_bench::buildRig().json);
    folder.write(bundle + "res/rig.atlas", spineAtlas());
    folder.write(bundle + "res/fire.plist", particles());
    return writeTileSheet(folder.path() + bundle + "res/tiles.png");
}

void BM_LevelRestartPeakRss(benchmark::State& state)
{
    qf::test::TempDir folder;
    if (!writeBundle(folder, "plain", false) || !writeBundle(folder, "collected", true)) {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    for (auto _ : state) {
        const game_bundle::Run plain = game_bundle::run(folder, "plain", "restarts done");
        const game_bundle::Run collected = game_bundle::run(folder, "collected", "restarts done");
        for (const game_bundle::Run* run : {&plain, &collected}) {
            if (!run->ended) {
                state.SkipWithError(("a game did not run to its end: ..." + run->lastWords).c_str());
                return;
            }
        }
        state.counters["plain_peak_MB"] = plain.peakMegabytes();
        state.counters["forceGC_peak_MB"] = collected.peakMegabytes();
        state.counters["ratio"] =
            static_cast<double>(plain.peakKilobytes) / static_cast<double>(collected.peakKilobytes);
    }
    state.SetLabel(std::to_string(kRestarts) + " restarts");
}
BENCHMARK(BM_LevelRestartPeakRss)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WrapperChurn(benchmark::State& state)
{
    // Once per process: the director and the script machine do not start a second time, and
    // repetitions of the benchmark share them.
    static se::ScriptEngine* const engine = startBenchScriptEngine(qf::Size(960, 640));
    if (!engine) {
        state.SkipWithError("no GL ES 2 context or the script engine did not start");
        return;
    }
    engine->evalString("function churn() {"
                       "  for (var i = 0; i < 1000; ++i) { new qf.Node(); new qf.Sprite(); }"
                       "}");
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        engine->evalString("churn();");
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_WrapperChurn)->Iterations(300);

} // namespace
