// The bodies of the program-state class that do more than convert and forward.

#include "jsb_qf_auto.hpp"

#include "renderer/GLProgramState.h"
#include "scripting/js-bindings/frame/BindingCalls.h"

// Its last parameter is a pointer to caller-owned floats, which no script value converts to: no
// candidate ever applies, whatever the arguments.
bool js_qf_GLProgramState_setUniformFloatv(se::State& s)
{
    const jsb::Site site{"js_qf_GLProgramState_setUniformFloatv", __FILE__, __LINE__};
    if (!jsb::nativeThis<qf::GLProgramState>(s, site, jsb_GLProgramState_class)) {
        return false;
    }
    return jsb::reportNoOverload(site, s.args().size());
}
