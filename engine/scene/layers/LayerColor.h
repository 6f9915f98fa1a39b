#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Vec3.h"
#include "renderer/CustomCommand.h"
#include "scene/BlendProtocol.h"
#include "scene/layers/Layer.h"

namespace qf {

// A layer drawn as one rectangle of its content size in its displayed colour and opacity, with its
// own blend function. Main thread only.
class LayerColor : public Layer, public BlendProtocol {
public:
    // Autoreleased; null when allocation fails. Without a size the layer fills the window; create()
    // is transparent black.
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    LayerColor();
    ~LayerColor() override;

    // "<LayerColor | Tag = %d>".
    std::string getDescription() const override;
    void setContentSize(const Size& contentSize) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool init() override;
    // Straight-alpha blending; colour and opacity from the colour.
    virtual bool initWithColor(const Color4B& color, float width, float height);
    virtual bool initWithColor(const Color4B& color);

    void changeWidthAndHeight(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    const BlendFunc& getBlendFunc() const override;
    void setBlendFunc(const BlendFunc& blendFunc) override;

protected:
    // Every corner takes the displayed colour and opacity.
    void updateColor() override;
    void onDraw();

    // What one command draws: the corners in model-view space, their colours, the blend and the
    // transform of the visit.
    struct Square {
        Vec3 corners[4];
        Color4F colors[4];
        BlendFunc blendFunc;
        Mat4 transform;
    };
    Square currentSquare(const Mat4& transform) const;
    void drawSquare(const Square& square);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Bottom left, bottom right, top left, top right.
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    // The corners in model-view space, as the program without a model-view matrix wants them.
    Vec3 _noMVPVertices[4];
};

} // namespace qf
