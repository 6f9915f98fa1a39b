// What DragonBones content costs in memory over a game's life. As in level_restart_memory, the game
// executable runs headless with --fixed-fps 60 on bundles written here, each as a child process, and
// the counters are their peak resident sizes (wait4) and the ratios of those peaks.
//
// BM_ReparsePeakRss: 2,400 levels, one a frame, each parsing the skeleton (or the atlas) again from
// its JSON text under the name already in use, the result dropped, beside the same game parsing
// once; skeleton_ratio and atlas_ratio are their peaks over the once-parsed game's (target: at most
// 1.10).
//
// BM_DisplayChurnPeakRss: 200 armature displays built a batch, added to the running scene and 0.1 s
// later removed and disposed, so that only 200 are alive at a time; the peak after 25 batches (5,000
// displays) and after 100 (20,000), and ratio (target: at most 1.10). "animated": each display
// plays a short animation with a completion listener; "bare": it plays nothing; "sprites", the
// baseline: nodes of as many plain sprites made, drawn and removed the same way.

#include "renderer/Image.h"

#include "GameBundleRun.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kLevels = 2400;
constexpr int kDisplaysPerBatch = 200;
constexpr int kImageSize = 64;
constexpr int kPageColumns = 8;

// A character of `bones` bones under a root, chained four by four, one image slot per bone with two
// displays, every fifth slot blended additively (a glow: a draw of its own); "stand" loops turning every bone and switching every slot's display, "turn" lasts two
// frames at 24 frames a second and plays once.
std::string skeletonJson(int bones, int animations)
{
    std::string boneList = R"({"name":"root"})", slots, skins, boneTimelines, slotTimelines;
    for (int i = 0; i < bones; ++i) {
        const std::string bone = "b" + std::to_string(i);
        const std::string parent = i % 4 == 0 ? "root" : "b" + std::to_string(i - 1);
        const std::string comma = i == 0 ? "" : ",";
        boneList += R"(,{"name":")" + bone + R"(","parent":")" + parent + R"(","length":20,"transform":{"x":12,"y":3,"skX":)"
                    + std::to_string(i * 15) + R"(,"skY":)" + std::to_string(i * 15) + "}}";
        slots += comma + R"({"name":"s)" + std::to_string(i) + R"(","parent":")" + bone + R"(","z":)" + std::to_string(i)
                 + R"(,"blendMode":")" + (i % 5 == 0 ? "add" : "normal") + R"("})";
        skins += comma + R"({"name":"s)" + std::to_string(i) + R"(","display":[{"name":"part)" + std::to_string(i)
                 + R"(","transform":{"x":6}},{"name":"part)" + std::to_string((i + 1) % bones) + R"("}]})";
        boneTimelines += comma + R"({"name":")" + bone + R"(","frame":[{"duration":20,"tweenEasing":0,"transform":{}},)"
                         + R"({"duration":20,"tweenEasing":0,"transform":{"skX":25,"skY":25,"scX":1.1}},{"duration":0}]})";
        slotTimelines += comma + R"({"name":"s)" + std::to_string(i)
                         + R"(","frame":[{"duration":20,"displayIndex":0},{"duration":20,"displayIndex":1,"color":{"aM":80}}]})";
    }
    std::string animationList = R"({"name":"turn","duration":2,"playTimes":1,"bone":[)" + boneTimelines + "]}";
    for (int a = 0; a < animations; ++a) {
        animationList += R"(,{"name":")" + std::string(a == 0 ? "stand" : "move" + std::to_string(a))
                         + R"(","duration":40,"playTimes":0,"frame":[{"duration":20},{"duration":20,"event":"step"}],"bone":[)"
                         + boneTimelines + R"(],"slot":[)" + slotTimelines + "]}";
    }
    return R"({"name":"Hero","version":"4.5","frameRate":24,"armature":[{"name":"hero","type":"Armature","bone":[)"
           + boneList + R"(],"slot":[)" + slots + R"(],"skin":[{"name":"","slot":[)" + skins + R"(]}],"animation":[)"
           + animationList + "]}]}";
}

std::string atlasJson(int parts)
{
    std::string regions;
    for (int i = 0; i < parts; ++i) {
        regions += std::string(i == 0 ? "" : ",") + R"({"name":"part)" + std::to_string(i) + R"(","x":)"
                   + std::to_string(i % kPageColumns * kImageSize) + R"(,"y":)" + std::to_string(i / kPageColumns * kImageSize)
                   + R"(,"width":60,"height":60})";
    }
    return R"({"name":"Hero","imagePath":"page.png","SubTexture":[)" + regions + "]}";
}

bool writePage(const std::string& path, int parts)
{
    const int width = kPageColumns * kImageSize;
    const int height = (parts + kPageColumns - 1) / kPageColumns * kImageSize;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 29) % 251);
    }
    qf::Image* image = new qf::Image();
    const bool saved = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8)
                       && image->saveToFile(path, false);
    image->release();
    return saved;
}

// The start every game shares: the skeleton and the atlas texts as skeletonText and atlasText, both
// parsed into the shared factory, and a running scene. The atlas has `parts` regions, the character's
// first.
std::string gameStart(int bones, int animations, int parts)
{
    return "var skeletonText = JSON.stringify(" + skeletonJson(bones, animations) + ");\n"
           + "var atlasText = JSON.stringify(" + atlasJson(parts) + ");\n" + R"JS(
var factory = dragonBones.QFFactory.getFactory();
factory.parseDragonBonesData(skeletonText);
factory.parseTextureAtlasData(atlasText, 'res/page.png');
var scene = new qf.Scene();
scene.init();
qf.Director.getInstance().runWithScene(scene);
)JS";
}

// A level a frame, each parsing `what` again ("skeleton", "atlas", or nothing), one armature playing.
// The atlas is a sheet shared with other characters.
constexpr int kReparseBones = 30;
constexpr int kReparseParts = 120;

std::string reparseGame(const std::string& what)
{
    return gameStart(kReparseBones, 4, kReparseParts) + "var REPARSE = '" + what + "', LEVELS = " + std::to_string(kLevels) + ";\n" + R"JS(
var display = factory.buildArmatureDisplay('hero');
display.setPosition(480, 320);
scene.addChild(display);
display.getAnimation().play('stand');
var level = 0;
scene.update = function () {
    if (REPARSE === 'skeleton') {
        factory.parseDragonBonesData(skeletonText);
    } else if (REPARSE === 'atlas') {
        factory.parseTextureAtlasData(atlasText, 'res/page.png');
    }
    if (++level === LEVELS) {
        log('levels done');
        close();
    }
};
scene.scheduleUpdate();
)JS";
}

constexpr int kChurnBones = 16;

// What each batch is made of: armature displays playing nothing ("bare"), playing "turn" with a
// completion listener ("animated"), or, as the baseline, nodes of as many plain sprites of the same
// regions ("sprites").
const char* const kChurnModes[] = {"bare", "animated", "sprites"};

std::string churnGame(const std::string& mode, int batches)
{
    return gameStart(kChurnBones, 1, kChurnBones) + "var MODE = '" + mode + "', BATCHES = " + std::to_string(batches)
           + ", PER_BATCH = " + std::to_string(kDisplaysPerBatch) + ", SLOTS = " + std::to_string(kChurnBones) + ";\n" + R"JS(
var live = [], batch = 0, frame = 0, completes = 0;
function onComplete() { ++completes; }
function makeDisplay() {
    if (MODE === 'sprites') {
        var node = new qf.Node();
        for (var s = 0; s < SLOTS; ++s) {
            var sprite = new qf.Sprite();
            sprite.initWithFile('res/page.png', {x: (s % 8) * 64, y: Math.floor(s / 8) * 64, width: 60, height: 60});
            sprite.setPosition(s * 3, s * 2);
            node.addChild(sprite);
        }
        return node;
    }
    var display = factory.buildArmatureDisplay('hero');
    if (MODE === 'animated') {
        display.addEventListener('complete', onComplete);
        display.getAnimation().play('turn', 1);
    }
    return display;
}
function build() {
    for (var i = 0; i < PER_BATCH; ++i) {
        var display = makeDisplay();
        display.setPosition(40 + (i % 20) * 45, 40 + Math.floor(i / 20) * 55);
        scene.addChild(display);
        live.push(display);
    }
}
scene.update = function () {
    // 0.1 s at 60 frames a second.
    if (++frame < 6) {
        return;
    }
    frame = 0;
    live.forEach(function (display) {
        display.removeFromParent();
        if (MODE !== 'sprites') {
            display.dispose();
        }
    });
    live = [];
    if (++batch === BATCHES) {
        log('churn done, completions: ' + completes);
        close();
        return;
    }
    build();
};
scene.scheduleUpdate();
build();
)JS";
}

bool writeGame(const qf::test::TempDir& folder, const std::string& name, const std::string& game, int parts)
{
    if (!game_bundle::writeBundle(folder, name, game)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder.path() + name + "/res", error);
    return !error && writePage(folder.path() + name + "/res/page.png", parts);
}

// Runs each bundle once; false (with the benchmark skipped) when one did not end as it should.
bool runAll(benchmark::State& state, const qf::test::TempDir& folder, const std::vector<std::string>& bundles,
            const std::string& endWord, std::vector<game_bundle::Run>* runs)
{
    for (const std::string& bundle : bundles) {
        runs->push_back(game_bundle::run(folder, bundle, endWord, {"--fixed-fps", "60"}));
        if (!runs->back().ended) {
            state.SkipWithError((bundle + " did not run to its end: ..." + runs->back().lastWords).c_str());
            return false;
        }
    }
    return true;
}

void BM_ReparsePeakRss(benchmark::State& state)
{
    qf::test::TempDir folder;
    const std::vector<std::string> bundles = {"once", "skeleton", "atlas"};
    for (const std::string& bundle : bundles) {
        if (!writeGame(folder, bundle, reparseGame(bundle == "once" ? "" : bundle), kReparseParts)) {
            state.SkipWithError("the bundle could not be written");
            return;
        }
    }
    for (auto _ : state) {
        std::vector<game_bundle::Run> runs;
        if (!runAll(state, folder, bundles, "levels done", &runs)) {
            return;
        }
        state.counters["once_peak_MB"] = runs[0].peakMegabytes();
        state.counters["skeleton_peak_MB"] = runs[1].peakMegabytes();
        state.counters["atlas_peak_MB"] = runs[2].peakMegabytes();
        state.counters["skeleton_ratio"] = runs[1].peakMegabytes() / runs[0].peakMegabytes();
        state.counters["atlas_ratio"] = runs[2].peakMegabytes() / runs[0].peakMegabytes();
    }
    state.SetLabel(std::to_string(kLevels) + " parses");
}
BENCHMARK(BM_ReparsePeakRss)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DisplayChurnPeakRss(benchmark::State& state)
{
    const std::string mode = kChurnModes[state.range(0)];
    qf::test::TempDir folder;
    const std::vector<std::string> bundles = {"churn5000", "churn20000"};
    if (!writeGame(folder, bundles[0], churnGame(mode, 5000 / kDisplaysPerBatch), kChurnBones)
        || !writeGame(folder, bundles[1], churnGame(mode, 20000 / kDisplaysPerBatch), kChurnBones)) {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    for (auto _ : state) {
        std::vector<game_bundle::Run> runs;
        if (!runAll(state, folder, bundles, "churn done", &runs)) {
            return;
        }
        state.counters["peak_5000_MB"] = runs[0].peakMegabytes();
        state.counters["peak_20000_MB"] = runs[1].peakMegabytes();
        state.counters["ratio"] = runs[1].peakMegabytes() / runs[0].peakMegabytes();
    }
    state.SetLabel(mode);
}
BENCHMARK(BM_DisplayChurnPeakRss)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
