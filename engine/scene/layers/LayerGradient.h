#pragma once

#include "scene/layers/LayerColor.h"

namespace qf {

// A colour layer whose colour and opacity run linearly from a start to an end value along a
// direction. The start colour is the layer's own colour; both opacities are scaled by the layer's
// displayed opacity. Main thread only.
class LayerGradient : public LayerColor {
public:
    // Autoreleased; null when allocation fails. Fills the window; the default direction (0, -1) runs
    // from the start colour at the top to the end colour at the bottom.
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& along);

    LayerGradient();
    ~LayerGradient() override;

    // "<LayerGradient | Tag = %d>".
    std::string getDescription() const override;
    // Opaque black to opaque black.
    bool init() override;
    virtual bool initWithColor(const Color4B& start, const Color4B& end);
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& along);
    using LayerColor::initWithColor;

    const Color3B& getStartColor() const { return getColor(); }
    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getEndColor() const { return _endColor; }
    void setEndColor(const Color3B& color);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setEndOpacity(uint8_t opacity);
    const Vec2& getVector() const { return _alongVector; }
    void setVector(const Vec2& along);
    // On: a diagonal direction is stretched so that the gradient runs from corner to corner.
    bool isCompressedInterpolation() const { return _compressedInterpolation; }
    void setCompressedInterpolation(bool compress);

protected:
    void updateColor() override;

    Color3B _endColor = Color3B::BLACK;
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector = Vec2(0.0f, -1.0f);
    bool _compressedInterpolation = true;
};

} // namespace qf
