/*
 * Looks up the director on every call, so points convert as soon as a GL view exists.
 */
#include "core/events/ViewPointConversion.h"

#include "core/base/Director.h"

namespace qf {

Vec2 convertViewPointToGL(const Vec2& viewPoint)
{
    Director* director = Director::getInstance();
    if (!director || !director->getOpenGLView()) {
        return viewPoint;
    }
    return director->convertToGL(viewPoint);
}

} // namespace qf
