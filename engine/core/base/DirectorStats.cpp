/*
 * Shows the frame rate, draw calls and vertex count in the bottom-left corner of the visible area.
 * showStats does the work of a frame: it rebuilds the labels when _statusLabelDirty is set,
 * refreshes the texts that are due and visits the labels. updateSecondsPerFrame supplies the
 * second figure of the frame rate label. The three labels share one texture and are created and
 * released together, so createStatsLabel tests only _fpsLabel before reading all three.
 */
#include "core/base/Director.h"

#include "core/base/DirectorStatsImage.h"
#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/atlas/LabelAtlas.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

namespace qf {

namespace {

const char* const kStatsTextureKey = "/qf_fps_images";
constexpr int kGlyphWidth = 12;
constexpr int kGlyphHeight = 32;
constexpr char kFirstGlyph = '.';
// Between the bottoms of the stacked labels, in pixels.
constexpr float kStatsLabelSpacing = 22.0f;
// Seconds to gather before the frame rate text changes: at 0.04 seconds per frame, every third
// frame.
constexpr float kFpsLabelUpdateInterval = 0.1f;
// Weights of the newest sample and of the previous value in the smoothed frame figures.
constexpr float kNewSampleWeight = 0.1f;
constexpr float kPreviousValueWeight = 0.9f;

// Kept across frames and directors, as the figures are process-wide smoothing state.
float s_previousDeltaTime = 0.016f;
float s_previousSecondsPerFrame = 0.0f;
unsigned long s_lastShownDrawnBatches = 0;
unsigned long s_lastShownDrawnVertices = 0;

// Takes the pointer by reference so that the member itself becomes null and a second call does
// nothing.
void releaseAndClear(LabelAtlas*& label)
{
    if (label) {
        label->release();
        label = nullptr;
    }
}

// The glyphs are pixels: the label is scaled back to points.
LabelAtlas* createStatsLabelAtlas(const std::string& text, Texture2D* texture, float contentScaleFactor)
{
    LabelAtlas* label = LabelAtlas::create();
    // Held by this reference until releaseAndClear drops it.
    label->retain();
    label->setIgnoreContentScaleFactor(true);
    label->initWithString(text, texture, kGlyphWidth, kGlyphHeight, kFirstGlyph);
    // At a content scale factor of 2 the scale is 0.5, so a 12 × 32 glyph covers 6 × 16 points.
    label->setScale(1.0f / contentScaleFactor);
    return label;
}

} // namespace

void Director::releaseStatsLabels()
{
    releaseAndClear(_fpsLabel);
    releaseAndClear(_drawnBatchesLabel);
    releaseAndClear(_drawnVerticesLabel);
}

void Director::createStatsLabel()
{
    std::string fpsText = "00.0";
    std::string drawnBatchesText = "000";
    std::string drawnVerticesText = "00000";
    // A rebuild carries the old texts over, because showStats rewrites a counter only when its
    // value changes. They must be copied before the labels are released.
    if (_fpsLabel) {
        fpsText = _fpsLabel->getString();
        drawnBatchesText = _drawnBatchesLabel->getString();
        drawnVerticesText = _drawnVerticesLabel->getString();
        releaseStatsLabels();
        _textureCache->removeTextureForKey(kStatsTextureKey);
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // This default is shared by the whole process, so both ways out below restore it; otherwise
    // later textures could take on RGBA4444.
    const Texture2D::PixelFormat previousFormat = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);

    auto* image = new (std::nothrow) Image();
    if (!image || !image->initWithImageData(qf_fps_images_png, static_cast<ssize_t>(qf_fps_images_len()))) {
        if (image) {
            image->release();
        }
        Texture2D::setDefaultAlphaPixelFormat(previousFormat);
        // The labels stay null here, which showStats checks before using them.
        return;
    }
    Texture2D* texture = _textureCache->addImage(image, kStatsTextureKey);
    image->release();

    _fpsLabel = createStatsLabelAtlas(fpsText, texture, _contentScaleFactor);
    _drawnBatchesLabel = createStatsLabelAtlas(drawnBatchesText, texture, _contentScaleFactor);
    _drawnVerticesLabel = createStatsLabelAtlas(drawnVerticesText, texture, _contentScaleFactor);

    Texture2D::setDefaultAlphaPixelFormat(previousFormat);

    // Stacked upwards from the bottom-left corner of the visible area.
    const auto spacing = static_cast<float>(static_cast<int>(kStatsLabelSpacing / _contentScaleFactor));
    // At a content scale factor of 3 the spacing is 22 / 3 = 7.33, cut to 7, so the labels sit 0,
    // 7 and 14 points above the origin.
    const Vec2 origin = getVisibleOrigin();
    _drawnVerticesLabel->setPosition(origin + Vec2(0.0f, spacing * 2.0f));
    _drawnBatchesLabel->setPosition(origin + Vec2(0.0f, spacing));
    _fpsLabel->setPosition(origin);
}

void Director::showStats()
{
    // Runs even while the display is switched off, so the labels are ready when it is switched on.
    if (_statusLabelDirty) {
        createStatsLabel();
        _statusLabelDirty = false;
    }

    // Time gathers while the display is hidden too, so the frame rate text can refresh as soon as
    // it appears.
    _accumulatedDeltaTime += _deltaTime;

    if (!_displayStats || !_fpsLabel || !_drawnBatchesLabel || !_drawnVerticesLabel) {
        return;
    }

    // Damps single slow frames: after 0.016, a frame of 0.1 seconds gives 0.01 + 0.0144 = 0.0244,
    // shown as about 41 frames per second instead of 10.
    const float smoothedDeltaTime = _deltaTime * kNewSampleWeight + s_previousDeltaTime * kPreviousValueWeight;
    s_previousDeltaTime = smoothedDeltaTime;
    _frameRate = 1.0f / smoothedDeltaTime;

    // Fits the longest counter text: 9 characters of prefix, 20 digits of a 64-bit maximum and the
    // terminator make 30.
    char text[32];
    if (_accumulatedDeltaTime > kFpsLabelUpdateInterval) {
        std::snprintf(text, sizeof(text), "%.1f / %.3f", _frameRate, _secondsPerFrame);
        _fpsLabel->setString(text);
        _accumulatedDeltaTime = 0.0f;
    }

    const unsigned long drawnBatches = _renderer->getDrawnBatches();
    if (drawnBatches != s_lastShownDrawnBatches) {
        std::snprintf(text, sizeof(text), "GL calls:%6lu", drawnBatches);
        _drawnBatchesLabel->setString(text);
        s_lastShownDrawnBatches = drawnBatches;
    }
    const unsigned long drawnVertices = _renderer->getDrawnVertices();
    if (drawnVertices != s_lastShownDrawnVertices) {
        std::snprintf(text, sizeof(text), "GL verts:%6lu", drawnVertices);
        _drawnVerticesLabel->setString(text);
        s_lastShownDrawnVertices = drawnVertices;
    }

    _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _fpsLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

void Director::updateSecondsPerFrame()
{
    // Measured on the clock, so a fixed delta time does not change this figure. Its average starts
    // from 0 and climbs: steady frames of 0.01 seconds give 0.001, 0.0019, 0.00271 and so on.
    const auto now = std::chrono::steady_clock::now();
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(now - _lastUpdate).count();
    const float frameTime = static_cast<float>(microseconds) / 1000000.0f;
    _secondsPerFrame = frameTime * kNewSampleWeight + s_previousSecondsPerFrame * kPreviousValueWeight;
    s_previousSecondsPerFrame = _secondsPerFrame;
}

} // namespace qf
