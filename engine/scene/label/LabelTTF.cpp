/*
 * Builds a centre-anchored node around a single child label.
 */
#include "scene/label/LabelTTF.h"

#include "scene/label/Label.h"

namespace qf {

LabelTTF::LabelTTF()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    _renderLabel = Label::create();
    if (_renderLabel) {
        _renderLabel->setAnchorPoint(Vec2::ZERO);
        // The weak link does not own the label; addChild does.
        addChild(_renderLabel);
    }
}

} // namespace qf
