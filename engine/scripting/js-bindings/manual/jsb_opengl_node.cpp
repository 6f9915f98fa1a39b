#include "scripting/js-bindings/manual/jsb_opengl_node.h"

#include "core/base/Director.h"
#include "jsb_qf_auto.hpp"
#include "renderer/ForeignGLCalls.h"
#include "renderer/Renderer.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <new>

using MatrixStackKind = qf::Director::MatrixStackKind;

namespace {

// Set while a script's "draw" runs. A node drawn from inside one (qf.Node's own "draw", which a
// GLNode without a "draw" of its own inherits, or a script calling it) would queue its command
// into the render that is running it, again and again: it queues nothing then.
bool s_inScriptDraw = false;

} // namespace

JSB_GLNode::~JSB_GLNode() = default;

void JSB_GLNode::draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (s_inScriptDraw) {
        return;
    }
    // Each visit draws with its own transform (a GL node stamped into a render texture); what the
    // script's draw shows is what it draws then.
    qf::CustomCommand& command = renderer->commandForVisit(_customCommand);
    command.init(_globalZOrder, transform, flags);
    command.func = [this, &command] { onDraw(command.getTransform(), command.getFlags()); };
    command.setOwner(this);
    // The renderer keeps the node until the render that runs the command, even when a script drawn
    // before it takes the node out of the scene.
    renderer->addCommand(&command);
}

void JSB_GLNode::onDraw(const qf::Mat4& transform, uint32_t /*flags*/)
{
    se::ScriptEngine::getInstance()->clearException();
    const auto found = se::NativePtrToObjectMap::find(this);
    if (found == se::NativePtrToObjectMap::end()) {
        return;
    }
    se::Object* scriptObject = found->second;
    se::Value drawFunction;
    if (!scriptObject->getProperty("draw", &drawFunction) || !drawFunction.isObject()
        || !drawFunction.toObject()->isFunction()) {
        return;
    }
    qf::Director* director = qf::Director::getInstance();
    director->pushMatrix(MatrixStackKind::MODELVIEW);
    director->loadMatrix(MatrixStackKind::MODELVIEW, transform);
    const bool outerDraw = s_inScriptDraw;
    s_inScriptDraw = true;
    {
        // Whatever the draw leaves, or leaves half-way when it throws, is put back.
        const qf::GL::ForeignDrawScope scope;
        drawFunction.toObject()->call(se::EmptyValueArray, scriptObject);
    }
    s_inScriptDraw = outerDraw;
    director->popMatrix(MatrixStackKind::MODELVIEW);
}

namespace {

using jsb::Site;

se::Class* s_glNodeClass = nullptr;
se::Object* s_glNodeProto = nullptr;

bool js_qf_GLNode_constructor(se::State& s)
{
    return jsb::constructDefault<JSB_GLNode>(s);
}
SE_BIND_CONSTRUCTOR(js_qf_GLNode_constructor, s_glNodeClass)

bool js_qf_GLNode_ctor(se::State& s)
{
    return jsb::constructDefault<JSB_GLNode>(s);
}
SE_BIND_SUBCLASS_CONSTRUCTOR(js_qf_GLNode_ctor, s_glNodeClass)

bool js_qf_GLNode_create(se::State& s)
{
    return jsb::staticFunction(s, Site{"js_qf_GLNode_create", __FILE__, __LINE__},
                               +[]() -> jsb::NewObject<JSB_GLNode> {
                                   auto* node = new (std::nothrow) JSB_GLNode();
                                   if (node) {
                                       node->autorelease();
                                   }
                                   return {node, s_glNodeClass};
                               });
}
SE_BIND_FUNCTION(js_qf_GLNode_create)

bool js_qf_GLNode_finalize(se::State& s)
{
    return jsb::finalizeNative<JSB_GLNode>(s);
}
SE_BIND_FINALIZER(js_qf_GLNode_finalize)

const jsb::FunctionEntry kGLNodeFunctions[] = {
    {"ctor", SE_CALLBACK(js_qf_GLNode_ctor)},
};

const jsb::FunctionEntry kGLNodeStatics[] = {
    {"create", SE_CALLBACK(js_qf_GLNode_create)},
};

} // namespace

bool js_register_qf_GLNode(se::Object* ns)
{
    const jsb::ClassSpec spec{"GLNode",
                              &s_glNodeClass,
                              &s_glNodeProto,
                              &jsb_Node_proto,
                              SE_CALLBACK(js_qf_GLNode_constructor),
                              jsb::entries(kGLNodeFunctions),
                              {},
                              jsb::entries(kGLNodeStatics),
                              SE_CALLBACK(js_qf_GLNode_finalize),
                              registerBindingClassType<JSB_GLNode>,
                              true};
    return jsb::registerClass(ns, spec);
}
