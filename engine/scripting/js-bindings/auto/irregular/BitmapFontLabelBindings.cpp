// The bitmap-font label's creation, which does more than convert and forward.

#include "jsb_qf_auto.hpp"

#include "scene/label/Label.h"
#include "scene/sprites/SpriteFrame.h"
#include "scripting/js-bindings/frame/BindingCalls.h"

#include <cstdio>
#include <string>

namespace {

// The engine's bitmap-font label takes over one reference of the sprite frame it is given; a frame
// from script belongs to its script object, so the binding hands the engine a reference of its own.
jsb::NewObject<qf::Label> createBitmapFontLabel(std::string description, std::string text, qf::SpriteFrame* spriteFrame,
                                                jsb::ByteEnum<qf::TextHAlignment> alignment, int maxLineWidth,
                                                qf::Vec2 imageOffset)
{
    if (spriteFrame) {
        spriteFrame->retain();
    }
    return jsb::NewObject<qf::Label>{
        qf::Label::createWithBMFont(description, text, spriteFrame, alignment, maxLineWidth, imageOffset),
        jsb_Label_class};
}

} // namespace

// Three to six arguments. The count line names the most, as every binding's does; the line after it
// says which counts are taken, which a generated binding leaves unsaid.
bool js_qf_Label_createWithBMFont(se::State& s)
{
    const jsb::Site site{"js_qf_Label_createWithBMFont", __FILE__, __LINE__};
    const size_t count = s.args().size();
    if (count < 3 || count > 6) {
        jsb::reportWrongCount(site, count, 6);
        std::printf("qf.Label.createWithBMFont takes 3 to 6 arguments: description, text and spriteFrame, then "
                    "hAlignment, maxLineWidth and imageOffset, which may be left out\n");
        std::fflush(stdout);
        return false;
    }
    return jsb::staticDefaults<3>(s, site, createBitmapFontLabel, qf::TextHAlignment::LEFT, 0, qf::Vec2::ZERO);
}
