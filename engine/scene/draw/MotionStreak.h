#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "renderer/CustomCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qf {

class Texture2D;

// A fading ribbon behind a moving point: every frame it records where its position was last set (the
// node itself stays at the origin), ages the recorded points, drops the dead ones and draws the
// remaining polyline as one textured, vertex-coloured triangle strip of a fixed width. Opacity cannot
// be changed. A streak without a texture draws nothing. Main thread only.
class MotionStreak : public Node, public TextureProtocol {
public:
    // Autoreleased; null when allocation fails. The path form loads its texture through the director's
    // texture cache (none when the image cannot be loaded).
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                                const std::string& path);

    MotionStreak();
    ~MotionStreak() override;

    // fade: seconds a point lives; minSeg: the shortest segment recorded (-1: stroke / 5); stroke: width.
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);

    // Keeps room for fade × 60 + 2 points and forgets every point. A fade time of 0 or below keeps
    // points for no time at all.
    void setFadeTime(float fade);
    float getFadeTime() const;
    // Stored squared; -1 means stroke / 5.
    void setMinSeg(float minSeg);
    float getMinSeg() const { return _minSeg; }
    // Affects the vertices computed afterwards only.
    void setStroke(float stroke) { _stroke = stroke; }
    float getStroke() const { return _stroke; }
    // Fast mode computes only the new part of the strip each frame.
    void setFastMode(bool fastMode) { _fastMode = fastMode; }
    bool isFastMode() const { return _fastMode; }
    void setStartingPositionInitialized(bool initialized) { _startingPositionInitialized = initialized; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    // Recolours the existing points, keeping their fading alpha.
    void tintWithColor(const Color3B& color);
    // Forgets every point.
    void reset();
    unsigned int getPointCount() const { return _pointCount; }

    // The head position: where the next point is recorded. The node is never moved.
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    const Vec2& getPosition() const override;
    void getPosition(float* x, float* y) const override;
    void setPositionX(float x) override;
    float getPositionX() const override;
    void setPositionY(float y) override;
    float getPositionY() const override;
    // Always 0; setting does nothing.
    uint8_t getOpacity() const override { return 0; }
    void setOpacity(uint8_t /*opacity*/) override {}
    void setOpacityModifyRGB(bool /*value*/) override {}
    bool isOpacityModifyRGB() const override { return false; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void update(float dt) override;

    // Retained.
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

private:
    // The strip one command draws: the node's arrays at the render, or the copies a visit kept.
    struct Look {
        const Vec2* vertices;
        const float* texCoords;
        const uint8_t* colors;
        GLsizei vertexCount;
        GLuint texture;
        BlendFunc blendFunc;
    };
    Look currentLook() const;
    void onDraw(const Mat4& transform, const Look& look);
    // Drops the points whose life ran out, keeping the order, and fades the others.
    void ageAndCompact(float dt);
    bool shouldAppendHead() const;
    void appendHead();
    void writeTextureCoordinates();

    bool _fastMode = false;
    bool _startingPositionInitialized = false;
    RefPtr<Texture2D> _texture;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _positionR;
    float _stroke = 0.0f;
    float _fadeDelta = 0.0f;
    float _minSeg = 0.0f;
    unsigned int _maxPoints = 0;
    unsigned int _pointCount = 0;
    unsigned int _previousPointCount = 0;
    std::unique_ptr<Vec2[]> _pointVertexes;
    std::unique_ptr<float[]> _pointState;
    std::unique_ptr<Vec2[]> _vertices;
    std::unique_ptr<uint8_t[]> _colorPointer;
    std::unique_ptr<float[]> _texCoords;
    CustomCommand _customCommand;
};

} // namespace qf
