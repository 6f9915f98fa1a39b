// The edit box's script delegate: "setDelegate" on qfui.EditBox's prototype installs a native
// delegate that forwards the box's four editing events to the script object's methods of the same
// names, called with the script object as `this`.

#include "jsb_qf_ui_auto.hpp"

#include "core/base/Ref.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "ui/EditBox.h"

#include <new>
#include <string>

namespace {

// Lives while its edit box uses it: the box holds a reference on it (besides the user-object slot,
// which script may overwrite), and it roots the script delegate for as long.
class JSB_EditBoxDelegate : public qf::Ref, public qf::ui::EditBoxDelegate {
public:
    explicit JSB_EditBoxDelegate(const se::Value& scriptDelegate) : _scriptDelegate(scriptDelegate)
    {
        if (_scriptDelegate.isObject()) {
            _scriptDelegate.toObject()->root();
        }
    }

    ~JSB_EditBoxDelegate() override
    {
        if (_scriptDelegate.isObject()) {
            _scriptDelegate.toObject()->unroot();
        }
    }

    void editBoxEditingDidBegin(qf::ui::EditBox* editBox) override { notify("editBoxEditingDidBegin", editBox); }
    void editBoxEditingDidEnd(qf::ui::EditBox* editBox) override { notify("editBoxEditingDidEnd", editBox); }
    void editBoxTextChanged(qf::ui::EditBox* editBox, const std::string& text) override
    {
        notify("editBoxTextChanged", editBox, &text);
    }
    void editBoxEditingReturn(qf::ui::EditBox* editBox) override { notify("editBoxEditingReturn", editBox); }

private:
    void notify(const char* method, qf::ui::EditBox* editBox, const std::string* text = nullptr)
    {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->clearException();
        if (!engine->isValid() || !_scriptDelegate.isObject()) {
            return;
        }
        se::Object* delegate = _scriptDelegate.toObject();
        se::ValueArray args;
        se::Value box;
        if (!native_ptr_to_seval<qf::ui::EditBox>(editBox, jsb_qf_ui_EditBox_class, &box)) {
            return;
        }
        args.push_back(box);
        if (text) {
            se::Value textValue;
            std_string_to_seval(*text, &textValue);
            args.push_back(textValue);
        }
        se::Value function;
        if (delegate->getProperty(method, &function) && function.isObject() && function.toObject()->isFunction()) {
            function.toObject()->call(args, delegate);
        }
    }

    se::Value _scriptDelegate;
};

bool js_qf_QFEditBox_setDelegate(se::State& s)
{
    const jsb::Site site{"js_qf_QFEditBox_setDelegate", __FILE__, __LINE__};
    auto* editBox = jsb::nativeThis<qf::ui::EditBox>(s, site, jsb_qf_ui_EditBox_class);
    if (!editBox) {
        return false;
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    auto* bridge = new (std::nothrow) JSB_EditBoxDelegate(s.args()[0]);
    if (!bridge) {
        return false;
    }
    s.thisObject()->setProperty("_delegate", s.args()[0]);
    editBox->setUserObject(bridge);
    editBox->setDelegate(bridge, bridge);
    bridge->release();
    return true;
}
SE_BIND_FUNCTION(js_qf_QFEditBox_setDelegate)

} // namespace

bool register_ui_manual(se::Object* /*global*/)
{
    if (jsb_qf_ui_EditBox_proto) {
        jsb_qf_ui_EditBox_proto->defineFunction("setDelegate", SE_CALLBACK(js_qf_QFEditBox_setDelegate));
    }
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
