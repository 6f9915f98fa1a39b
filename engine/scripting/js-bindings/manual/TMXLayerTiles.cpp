// getTiles and getTileFlagsAt of qf.TMXLayer (see TMXLayerTiles.h).

#include "scripting/js-bindings/manual/TMXLayerTiles.h"

#include "jsb_qf_auto.hpp"

#include "scene/tilemap/TMXLayer.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/script-engine/HelperMacros.h"

#include <cstdint>
#include <cstdio>

namespace {

bool js_qf_TMXLayer_getTiles(se::State& s)
{
    const jsb::Site site{"js_qf_TMXLayer_getTiles", __FILE__, __LINE__};
    auto* layer = jsb::nativeThis<qf::TMXLayer>(s, site, jsb_TMXLayer_class);
    if (!layer) {
        return false;
    }
    if (!s.args().empty()) {
        std::printf("[ERROR] (%s, %d): js_qf_TMXLayer_getTiles : wrong number of arguments: %d, was expecting %d\n",
                    site.file, site.line, static_cast<int>(s.args().size()), 0);
        std::fflush(stdout);
        return false;
    }
    if (!layer->getTiles()) {
        return jsb::reportBindingError(site, "the layer has no tiles");
    }
    const qf::Size& size = layer->getLayerSize();
    // A 100 by 50 layer gives 5000 cells and passes with 5000 tiles; resized to 200 by 50 it asks
    // for 10000 and is refused. The test below is a negated range so that a NaN product is refused
    // too.
    const float cells = size.width * size.height;
    // The count comes from the layer size, which script may have changed since the grid was made:
    // the copy never reads past the grid.
    if (!(cells >= 0.0f && cells <= static_cast<float>(layer->getTileCount()))) {
        return jsb::reportBindingError(site, "the layer has no grid of its size");
    }
    // Converted only after the range test, since casting a negative, NaN or too large float to an
    // integer is undefined. A fraction is dropped.
    const auto count = static_cast<size_t>(cells);
    // The length is in bytes: 5000 cells make 20000.
    se::Object* tiles = se::Object::createTypedArray(se::Object::TypedArrayType::UINT32, layer->getTiles(),
                                                     count * sizeof(uint32_t));
    if (!tiles) {
        return jsb::reportBindingError(site, "no typed array for the tiles");
    }
    // The return value takes hold of the array before the creation reference is given up; the
    // other way round the array could be gone before it is returned.
    s.rval().setObject(tiles);
    tiles->decRef();
    return true;
}
SE_BIND_FUNCTION(js_qf_TMXLayer_getTiles)

bool js_qf_TMXLayer_getTileFlagsAt(se::State& s)
{
    const jsb::Site site{"js_qf_TMXLayer_getTileFlagsAt", __FILE__, __LINE__};
    return jsb::method(s, site, jsb_TMXLayer_class,
                       +[](qf::TMXLayer* layer, qf::Vec2 pos) -> uint32_t { return layer->getTileFlagsAt(pos); });
}
SE_BIND_FUNCTION(js_qf_TMXLayer_getTileFlagsAt)

} // namespace

void registerTMXLayerTiles()
{
    // Without a registered class there is no prototype to extend, and nothing is installed.
    if (jsb_TMXLayer_proto) {
        jsb_TMXLayer_proto->defineFunction("getTiles", SE_CALLBACK(js_qf_TMXLayer_getTiles));
        jsb_TMXLayer_proto->defineFunction("getTileFlagsAt", SE_CALLBACK(js_qf_TMXLayer_getTileFlagsAt));
    }
}
