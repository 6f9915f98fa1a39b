/*
 * Sets a container node up in two steps: the constructor fixes how it is placed, and init() copies
 * the window size the director reports then.
 */
#include "scene/layers/Layer.h"

#include "core/base/Director.h"
#include "core/base/StringUtils.h"

namespace qf {

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

Layer::Layer()
{
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

std::string Layer::getDescription() const
{
    return StringUtils::format("<Layer | Tag = %d>", _tag);
}

bool Layer::init()
{
    setContentSize(_director->getWinSize());
    return true;
}

} // namespace qf
