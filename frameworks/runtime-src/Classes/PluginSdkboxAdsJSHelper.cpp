/*
 * Lets script start ads and hear about them: playAd picks a native overload from the number and
 * type of its arguments, and setListener attaches a delegate that gets the ad and reward events.
 * Names and parameters are read through the AdName helpers before the plug-in is called, so a
 * refused argument means that no ad is started. Registration puts both functions on the plug-in's
 * script object.
 */
#include "PluginSdkboxAdsJSHelper.h"

#include "AdName.h"
#include "SDKBoxJSHelper.h"
#include "sdkbox/PluginSdkboxAds.h"

#include "scripting/script-engine/HelperMacros.h"

#include <cstdint>
#include <cstdio>

namespace {

// Both callbacks reach the delegate at the end of the next scheduler update.
class SdkboxAdsListenerJS : public sdkbox::PluginSdkboxAdsListener, public sdkbox::JSListenerBase {
public:
    void onAdAction(const std::string& adUnitId, const std::string& zoneId, sdkbox::AdActionType actionType) override
    {
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        (void)scope;
        // The action type travels as the enum's integer value, so script compares numbers and a
        // renumbered enum would change what it sees.
        invokeJSFun("onAdAction", {se::Value(adUnitId), se::Value(zoneId), se::Value(static_cast<int32_t>(actionType))});
    }
    void onRewardAction(const std::string& adUnitId, const std::string& zoneId, float rewardAmount,
                        bool rewardSucceed) override
    {
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        (void)scope;
        invokeJSFun("onRewardAction",
                    {se::Value(adUnitId), se::Value(zoneId), se::Value(rewardAmount), se::Value(rewardSucceed)});
    }
};

constexpr const char* kPlayAd = "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd";

// Chooses by argument count: none plays without naming a unit, two give a unit with parameters or
// a zone, and three give unit, zone and parameters.
bool js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd(se::State& s)
{
    const se::ValueArray& args = s.args();
    // The line is taken once, here, so every failure below is reported with this line and not with
    // that of its own return.
    const jsb::Site site{kPlayAd, __FILE__, __LINE__};
    if (args.empty()) {
        sdkbox::PluginSdkboxAds::playAd();
        return true;
    }
    if (args.size() == 2) {
        const char* const refused = "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments";
        std::string unit;
        if (!sdkbox::readAdName(args[0], &unit)) {
            return jsb::reportConversionFailure(site, refused);
        }
        // The type of the second argument decides its meaning: playAd("a", {k: "v"}) passes
        // parameters for unit a, while playAd("a", "b") passes zone b.
        if (args[1].isObject()) {
            sdkbox::PluginSdkboxAds::PlayParameters parameters;
            if (!sdkbox::readAdParameters(args[1], &parameters)) {
                return jsb::reportConversionFailure(site, refused);
            }
            sdkbox::PluginSdkboxAds::playAd(unit, parameters);
        } else if (args[1].isString()) {
            std::string zone;
            if (!sdkbox::readAdName(args[1], &zone)) {
                return jsb::reportConversionFailure(site, refused);
            }
            // The empty braces stand for no play parameters and select the overload that takes a
            // zone.
            sdkbox::PluginSdkboxAds::playAd(unit, zone, {});
        }
        return true;
    }
    if (args.size() == 3) {
        std::string unit;
        std::string zone;
        sdkbox::PluginSdkboxAds::PlayParameters parameters;
        // The && stops at the first refusal: when the unit is refused, the zone is not read.
        const bool names = sdkbox::readAdName(args[0], &unit) && sdkbox::readAdName(args[1], &zone);
        // Null or undefined is accepted as the third argument and means no parameters, while a
        // string or a number there is refused.
        if (!names || !sdkbox::readAdParameters(args[2], &parameters)) {
            return jsb::reportConversionFailure(site, "Error processing arguments");
        }
        sdkbox::PluginSdkboxAds::playAd(unit, zone, parameters);
        return true;
    }
    // One argument, or more than three, ends up here: the message is printed and flushed at once,
    // and no ad is played.
    std::printf("[ERROR] (%s, %d): %s : wrong number of arguments\n", site.file, site.line, kPlayAd);
    std::fflush(stdout);
    return true;
}
SE_BIND_FUNCTION(js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd)

bool js_PluginSdkboxAdsJS_setListener(se::State& s)
{
    return sdkbox::setPluginListener<SdkboxAdsListenerJS, sdkbox::PluginSdkboxAds>(
        s, {"js_PluginSdkboxAdsJS_setListener", __FILE__, __LINE__});
}
SE_BIND_FUNCTION(js_PluginSdkboxAdsJS_setListener)

} // namespace

bool register_all_PluginSdkboxAdsJSHelper(se::Object* global)
{
    const se::Value plugin = sdkbox::getJSObjectByPath(global, "sdkbox.PluginSdkboxAds");
    // The check comes before both definitions, so script gets either setListener and playAd
    // together or neither from here.
    if (!plugin.isObject()) {
        return false;
    }
    plugin.toObject()->defineFunction("setListener", SE_CALLBACK(js_PluginSdkboxAdsJS_setListener));
    plugin.toObject()->defineFunction("playAd", SE_CALLBACK(js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd));
    sdkbox::JSListenerBase::endGameAdsAtCleanup(se::ScriptEngine::getInstance());
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool register_all_PluginSdkboxAdsJS_helper(se::Object* global)
{
    return register_all_PluginSdkboxAdsJSHelper(global);
}
