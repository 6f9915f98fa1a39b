/*
 * Passes Chartboost events to a script delegate and defines the setListener that script attaches
 * the delegate with. The listener's overrides pack their arguments as script values and share one
 * private method that hands them over for later delivery. Registration needs the script object of
 * the plug-in to exist already, and answers false when it does not.
 */
#include "PluginChartboostJSHelper.h"

#include "SDKBoxJSHelper.h"
#include "sdkbox/PluginChartboost.h"

#include "scripting/script-engine/HelperMacros.h"

#include <cstdint>

namespace {

// Every callback reaches the delegate at the end of the next scheduler update;
// onChartboostShouldDisplay answers true at once.
class ChartboostListenerJS : public sdkbox::ChartboostListener, public sdkbox::JSListenerBase {
public:
    void onChartboostCached(const std::string& name) override { queue("onChartboostCached", {se::Value(name)}); }
    // The kit has its answer before the delegate runs, so nothing script returns can hold the
    // display back; script is merely told of it.
    bool onChartboostShouldDisplay(const std::string& name) override
    {
        queue("onChartboostShouldDisplay", {se::Value(name)});
        return true;
    }
    void onChartboostDisplay(const std::string& name) override { queue("onChartboostDisplay", {se::Value(name)}); }
    void onChartboostDismiss(const std::string& name) override { queue("onChartboostDismiss", {se::Value(name)}); }
    void onChartboostClose(const std::string& name) override { queue("onChartboostClose", {se::Value(name)}); }
    void onChartboostClick(const std::string& name) override { queue("onChartboostClick", {se::Value(name)}); }
    void onChartboostReward(const std::string& name, int reward) override
    {
        // The cast fixes the script value's integer type at 32 bits, whatever int is; a reward of
        // 5 is passed on as the number 5.
        queue("onChartboostReward", {se::Value(name), se::Value(static_cast<int32_t>(reward))});
    }
    void onChartboostFailedToLoad(const std::string& name, int error) override
    {
        queue("onChartboostFailedToLoad", {se::Value(name), se::Value(static_cast<int32_t>(error))});
    }
    void onChartboostFailToRecordClick(const std::string& name, int error) override
    {
        queue("onChartboostFailToRecordClick", {se::Value(name), se::Value(static_cast<int32_t>(error))});
    }
    // The empty braces make an empty argument list: the delegate's method is called without
    // arguments.
    void onChartboostConfirmation() override { queue("onChartboostConfirmation", {}); }
    void onChartboostCompleteStore() override { queue("onChartboostCompleteStore", {}); }

private:
    // Clears a pending script exception before the hand-over, so that one left by earlier script
    // work is not met by this call.
    void queue(const char* method, const se::ValueArray& args)
    {
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        (void)scope;
        invokeJSFun(method, args);
    }
};

bool js_PluginChartboostJS_setListener(se::State& s)
{
    return sdkbox::setPluginListener<ChartboostListenerJS, sdkbox::PluginChartboost>(
        s, {"js_PluginChartboostJS_setListener", __FILE__, __LINE__});
}
// SE_CALLBACK in the registration refers to what this macro makes, so it has to stand before that
// use.
SE_BIND_FUNCTION(js_PluginChartboostJS_setListener)

} // namespace

bool register_all_PluginChartboostJSHelper(se::Object* global)
{
    const se::Value plugin = sdkbox::getJSObjectByPath(global, "sdkbox.PluginChartboost");
    if (!plugin.isObject()) {
        return false;
    }
    plugin.toObject()->defineFunction("setListener", SE_CALLBACK(js_PluginChartboostJS_setListener));
    sdkbox::JSListenerBase::endGameAdsAtCleanup(se::ScriptEngine::getInstance());
    // Leaves no exception pending for the register callbacks that run after this one.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool register_all_PluginChartboostJS_helper(se::Object* global)
{
    return register_all_PluginChartboostJSHelper(global);
}
