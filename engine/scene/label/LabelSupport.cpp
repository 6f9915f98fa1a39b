/*
 * Limits a requested size to a range and logs when the result differs from the request.
 */
#include "scene/label/LabelSupport.h"

#include "core/base/Log.h"

#include <algorithm>

namespace qf {

float drawableSize(const char* what, float value, float lowest, float largest)
{
    // NaN is tested first because it fails both comparisons and would otherwise come through
    // unchanged.
    const float drawable = std::isnan(value) ? std::min(std::max(0.0f, lowest), largest)
                           : value < lowest  ? lowest
                           : value > largest ? largest
                                             : value;
    if (!(drawable == value)) {
        log("Label: the %s %g is past what a label draws; %g is used", what, static_cast<double>(value),
            static_cast<double>(drawable));
    }
    return drawable;
}

} // namespace qf
