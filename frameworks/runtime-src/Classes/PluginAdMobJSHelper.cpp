/*
 * Carries AdMob events to a script delegate and gives script the setListener that attaches it.
 * Registration finds the plug-in object in script and defines the function on it; script's later
 * call goes through setPluginListener with the listener class defined here. That listener turns
 * what the kit reports into script values and passes them on under the delegate's method name.
 */
#include "PluginAdMobJSHelper.h"

#include "SDKBoxJSHelper.h"
#include "sdkbox/PluginAdMob.h"

#include "scripting/script-engine/HelperMacros.h"

namespace {

// Every callback but adViewWillPresentScreen reaches the delegate at the end of the next scheduler
// update; that one is called at once and comes from the kit on the main thread.
class AdMobListenerJS : public sdkbox::AdMobListener, public sdkbox::JSListenerBase {
public:
    void adViewDidReceiveAd(const std::string& name) override { queue("adViewDidReceiveAd", {se::Value(name)}); }
    void adViewDidFailToReceiveAdWithError(const std::string& name, const std::string& message) override
    {
        queue("adViewDidFailToReceiveAdWithError", {se::Value(name), se::Value(message)});
    }
    // Since this one skips the queue, script can see it ahead of an earlier event: after
    // adViewDidReceiveAd and then this in one frame, the delegate hears of this first.
    void adViewWillPresentScreen(const std::string& name) override
    {
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        (void)scope;
        invokeJSFunSync("adViewWillPresentScreen", {se::Value(name)});
    }
    void adViewDidDismissScreen(const std::string& name) override { queue("adViewDidDismissScreen", {se::Value(name)}); }
    void adViewWillDismissScreen(const std::string& name) override { queue("adViewWillDismissScreen", {se::Value(name)}); }
    void adViewWillLeaveApplication(const std::string& name) override
    {
        queue("adViewWillLeaveApplication", {se::Value(name)});
    }
    void reward(const std::string& name, const std::string& currency, double amount) override
    {
        queue("reward", {se::Value(name), se::Value(currency), se::Value(amount)});
    }

private:
    void queue(const char* method, const se::ValueArray& args)
    {
        se::ScriptEngine::getInstance()->clearException();
        // The named scope lasts until the function returns and so covers the call; an unnamed
        // temporary would end at its own semicolon.
        se::AutoHandleScope scope;
        (void)scope;
        invokeJSFun(method, args);
    }
};

bool js_PluginAdMobJS_PluginAdMob_setListener(se::State& s)
{
    return sdkbox::setPluginListener<AdMobListenerJS, sdkbox::PluginAdMob>(
        s, {"js_PluginAdMobJS_PluginAdMob_setListener", __FILE__, __LINE__});
}
SE_BIND_FUNCTION(js_PluginAdMobJS_PluginAdMob_setListener)

} // namespace

bool register_all_PluginAdMobJSHelper(se::Object* global)
{
    const se::Value plugin = sdkbox::getJSObjectByPath(global, "sdkbox.PluginAdMob");
    // Without the plug-in object nothing is defined and no cleanup is asked for.
    if (!plugin.isObject()) {
        return false;
    }
    plugin.toObject()->defineFunction("setListener", SE_CALLBACK(js_PluginAdMobJS_PluginAdMob_setListener));
    sdkbox::JSListenerBase::endGameAdsAtCleanup(se::ScriptEngine::getInstance());
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

// AppDelegate registers this spelling; a false from the lookup passes through it.
bool register_all_PluginAdMobJS_helper(se::Object* global)
{
    return register_all_PluginAdMobJSHelper(global);
}
