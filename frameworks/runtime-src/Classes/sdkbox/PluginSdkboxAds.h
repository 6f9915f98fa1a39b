#pragma once

#include <map>
#include <string>

namespace sdkbox {

// The action codes of onAdAction.
enum AdActionType {
    LOADED = 0,
    LOAD_FAILED = 1,
    CLICKED = 2,
    AD_STARTED = 3,
    AD_ENDED = 4,
    AD_NOT_AVAILABLE = 5,
};

// Receives the SdkboxAds plug-in's events on the kit's worker thread. The kit keeps the listener
// without owning it.
class PluginSdkboxAdsListener {
public:
    virtual void onAdAction(const std::string& adUnitId, const std::string& zoneId, AdActionType actionType) = 0;
    virtual void onRewardAction(const std::string& adUnitId, const std::string& zoneId, float rewardAmount,
                                bool rewardSucceed) = 0;
};

// The SdkboxAds plug-in of the local ad kit: the zones of the ad units of the configuration's
// "sdkboxads" section. Loading gives LOADED or LOAD_FAILED; showing AD_STARTED (or
// AD_NOT_AVAILABLE for a zone that is not cached); a click CLICKED; closing a rewarded zone
// onRewardAction (succeeded when it was shown for its duration) and then AD_ENDED. Main thread
// only, except getListener.
class PluginSdkboxAds {
public:
    using PlayParameters = std::map<std::string, std::string>;

    static bool init();
    static void cache(const std::string& adUnit, const std::string& zone);
    static bool isAvailable(const std::string& zone);
    // Plays the first zone of the first unit; of the unit (its "zone" parameter names another);
    // the zone of the unit.
    static void playAd();
    static void playAd(const std::string& adUnit, const PlayParameters& parameters);
    static void playAd(const std::string& adUnit, const std::string& zone, const PlayParameters& parameters = {});
    // Plays the zone of that name, in whichever unit has it.
    static void placement(const std::string& placement);
    static void hide(const std::string& zone);
    static void hideAd(const std::string& adUnit, const std::string& zone);
    static void setListener(PluginSdkboxAdsListener* listener);
    static PluginSdkboxAdsListener* getListener();
    static void removeListener();

    // The last play request as the kit received it (unit and zone empty for playAd()).
    struct PlayRequest {
        std::string unit;
        std::string zone;
        PlayParameters parameters;
        int count = 0;
    };
    static PlayRequest getLastPlayRequest();
};

} // namespace sdkbox
