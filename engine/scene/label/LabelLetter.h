#pragma once

#include "scene/sprites/Sprite.h"

namespace qf {

// A letter a label hands out (Label::getLetter): a sprite that never draws itself but writes its quad
// into the label's page batch at its atlas index whenever it moves or changes colour. Hiding it makes
// its quad transparent. Main thread only.
class LabelLetter : public Sprite {
public:
    // Autoreleased; null when allocation fails.
    static LabelLetter* create();
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    LabelLetter();

    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) override;
    using Sprite::initWithTexture;

    void setVisible(bool visible) override;
    bool isLetterVisible() const { return _letterVisible; }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateTransform() override;

protected:
    void updateColor() override;

    bool _letterVisible = true;
};

} // namespace qf
