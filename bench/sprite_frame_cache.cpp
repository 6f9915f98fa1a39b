// Removing frames from the sprite-frame cache while it holds many others, with the script engine
// installed as in the game (each stored frame is tied to the cache): one sheet of 500 frames
// (removeSpriteFramesFromFileContent) beside 0, 5,000 or 20,000 other cached frames, and every frame
// (removeSpriteFrames) of 1,000 or 5,000, with and without script objects. A removal should cost what the frames removed cost,
// whatever else is cached.

#include "core/base/AutoreleasePool.h"
#include "renderer/Texture2D.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "scripting/script-engine/NativeConversions.h"

#include "BenchScriptEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kSheetFrames = 500;

bool engineStarted()
{
    static const bool started = startBenchScriptEngine(qf::Size(480, 320)) != nullptr;
    return started;
}

qf::Texture2D* sheetTexture()
{
    static qf::Texture2D* texture = [] {
        auto* made = new qf::Texture2D();
        const unsigned char pixels[16] = {};
        made->initWithData(pixels, sizeof(pixels), qf::Texture2D::PixelFormat::RGBA8888, 2, 2, qf::Size(2, 2));
        return made;
    }();
    return texture;
}

// A format-0 sheet of kSheetFrames frames named "sheet<i>".
const std::string& sheetContent()
{
    static const std::string content = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>";
        for (int i = 0; i < kSheetFrames; ++i) {
            text += "<key>sheet" + std::to_string(i)
                + "</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>"
                  "<key>width</key><integer>2</integer><key>height</key><integer>2</integer>"
                  "<key>originalWidth</key><integer>2</integer><key>originalHeight</key><integer>2</integer></dict>";
        }
        return text + "</dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>";
    }();
    return content;
}

// Caches count frames; with reached, each gets a script object, as a frame script looked up has.
void cacheFrames(qf::SpriteFrameCache* cache, int count, bool reached = false)
{
    for (int i = 0; i < count; ++i) {
        qf::SpriteFrame* frame = qf::SpriteFrame::createWithTexture(sheetTexture(), qf::Rect(0, 0, 2, 2));
        cache->addSpriteFrame(frame, "cached" + std::to_string(i));
        if (reached) {
            se::Value object;
            native_ptr_to_seval(frame, &object);
        }
    }
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_RemoveSheetBesideCachedFrames(benchmark::State& state)
{
    if (!engineStarted()) {
        state.SkipWithError("no GL ES 2 context or script engine");
        return;
    }
    qf::SpriteFrameCache* cache = qf::SpriteFrameCache::getInstance();
    cache->removeSpriteFrames();
    cacheFrames(cache, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        cache->addSpriteFramesWithFileContent(sheetContent(), sheetTexture());
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
        cache->removeSpriteFramesFromFileContent(sheetContent());
    }
    cache->removeSpriteFrames();
    state.SetItemsProcessed(state.iterations() * kSheetFrames);
}
BENCHMARK(BM_RemoveSheetBesideCachedFrames)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RemoveAllFrames(benchmark::State& state)
{
    if (!engineStarted()) {
        state.SkipWithError("no GL ES 2 context or script engine");
        return;
    }
    qf::SpriteFrameCache* cache = qf::SpriteFrameCache::getInstance();
    for (auto _ : state) {
        state.PauseTiming();
        cacheFrames(cache, static_cast<int>(state.range(0)), state.range(1) != 0);
        state.ResumeTiming();
        cache->removeSpriteFrames();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The second argument: whether script reached each frame.
BENCHMARK(BM_RemoveAllFrames)->ArgsProduct({{1000, 5000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
