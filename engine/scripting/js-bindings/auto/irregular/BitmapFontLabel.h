#pragma once

// The engine's bitmap-font label takes over one reference of the sprite frame it is given; a frame
// from script belongs to its script object, so the binding hands the engine a reference of its own.

#include "scene/label/Label.h"
#include "scene/sprites/SpriteFrame.h"

#include <string>

namespace jsb {

inline qf::Label* createBitmapFontLabel(const std::string& description, const std::string& text,
                                        qf::SpriteFrame* spriteFrame, qf::TextHAlignment alignment,
                                        int maxLineWidth, const qf::Vec2& imageOffset)
{
    if (spriteFrame) {
        spriteFrame->retain();
    }
    return qf::Label::createWithBMFont(description, text, spriteFrame, alignment, maxLineWidth, imageOffset);
}

} // namespace jsb
