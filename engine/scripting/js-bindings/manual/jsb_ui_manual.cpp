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

// Where the box's script object keeps its script delegate.
constexpr const char* kDelegateProperty = "_delegate";

// Lives while its edit box uses it: the box holds a reference on it (besides the user-object slot,
// which script may overwrite). It holds nothing of script: the script delegate is the "_delegate"
// property of the box's script object, which the collector sees through, so a delegate that
// refers back to its box (a dialog layer owning the box, the usual pattern) goes with it. Each
// event reads the property afresh, so it never reaches a delegate the collector has taken.
class JSB_EditBoxDelegate : public qf::Ref, public qf::ui::EditBoxDelegate {
public:
    explicit JSB_EditBoxDelegate(bool forwards) : _forwards(forwards) {}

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
        if (!_forwards || !engine->isValid()) {
            return;
        }
        se::Value box;
        if (!native_ptr_to_seval<qf::ui::EditBox>(editBox, jsb_qf_ui_EditBox_class, &box) || !box.isObject()) {
            return;
        }
        se::Value delegate;
        if (!box.toObject()->getProperty(kDelegateProperty, &delegate) || !delegate.isObject()) {
            return;
        }
        se::ValueArray args;
        args.push_back(box);
        if (text) {
            se::Value textValue;
            std_string_to_seval(*text, &textValue);
            args.push_back(textValue);
        }
        se::Value function;
        if (delegate.toObject()->getProperty(method, &function) && function.isObject()
            && function.toObject()->isFunction()) {
            function.toObject()->call(args, delegate.toObject());
        }
    }

    // A bridge made for a value that is not an object does nothing.
    bool _forwards;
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
    auto* bridge = new (std::nothrow) JSB_EditBoxDelegate(s.args()[0].isObject());
    if (!bridge) {
        return false;
    }
    s.thisObject()->setProperty(kDelegateProperty, s.args()[0]);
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
