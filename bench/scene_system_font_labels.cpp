// 200 system-font labels (the system font at 20 points) whose text changes every frame, microseconds
// per frame: each frame gives every label a new line of text and draws the scene, so every label's
// text bitmap is laid out, drawn and uploaded again.
// - systemFontLabels/texts:0: Latin score lines ("Score 12345 · Level 7"), which every text layout
//   draws alike; the comparison between layouts runs on these.
// - systemFontLabels/texts:1: the same lines in Hebrew, Arabic, Devanagari and Chinese in turn.
// Counter: labels (texts set per frame).

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/label/Label.h"

#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kLabels = 200;
constexpr float kFontSize = 20.0f;

qf::Director* director()
{
    static qf::Director* made = makeBenchDirector(qf::Size(960, 640));
    return made;
}

std::string lineOf(int texts, int label, int frame)
{
    const int score = (label * 7919 + frame * 104729) % 100000;
    const std::string number = std::to_string(score);
    if (texts == 0) {
        return "Score " + number + " \xC2\xB7 Level " + std::to_string(label % 9 + 1);
    }
    switch ((label + frame) % 4) {
    case 0:
        return "ניקוד " + number + " שלב " + std::to_string(label % 9 + 1);
    case 1:
        return "النقاط " + number + " المستوى " + std::to_string(label % 9 + 1);
    case 2:
        return "अंक " + number + " स्तर " + std::to_string(label % 9 + 1);
    default:
        return "得分 " + number + " 关卡 " + std::to_string(label % 9 + 1);
    }
}

void systemFontLabels(benchmark::State& state)
{
    qf::Director* made = director();
    if (!made) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const int texts = static_cast<int>(state.range(0));
    qf::Scene* scene = qf::Scene::create();
    std::vector<qf::Label*> labels;
    for (int i = 0; i < kLabels; ++i) {
        qf::Label* label = qf::Label::createWithSystemFont(lineOf(texts, i, 0), "Arial", kFontSize);
        label->setPosition(static_cast<float>(120 + (i % 4) * 240), static_cast<float>(16 + (i / 4) * 12));
        scene->addChild(label);
        labels.push_back(label);
    }
    if (made->getRunningScene()) {
        made->replaceScene(scene);
    } else {
        made->runWithScene(scene);
    }
    made->drawScene();
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    int frame = 1;
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            labels[static_cast<size_t>(i)]->setString(lineOf(texts, i, frame));
        }
        made->drawScene();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        ++frame;
    }
    glFinish();
    state.counters["labels"] = kLabels;
}

} // namespace

BENCHMARK(systemFontLabels)->ArgName("texts")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
