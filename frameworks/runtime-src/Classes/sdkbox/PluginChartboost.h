#pragma once

#include <string>

namespace sdkbox {

// Receives the Chartboost plug-in's events. onChartboostShouldDisplay comes on the main thread,
// inside show, and its answer decides whether the ad appears; the others on the kit's worker
// thread. The kit keeps the listener without owning it.
class ChartboostListener {
public:
    virtual void onChartboostCached(const std::string& name) = 0;
    virtual bool onChartboostShouldDisplay(const std::string& name) = 0;
    virtual void onChartboostDisplay(const std::string& name) = 0;
    virtual void onChartboostDismiss(const std::string& name) = 0;
    virtual void onChartboostClose(const std::string& name) = 0;
    virtual void onChartboostClick(const std::string& name) = 0;
    virtual void onChartboostReward(const std::string& name, int reward) = 0;
    virtual void onChartboostFailedToLoad(const std::string& name, int error) = 0;
    virtual void onChartboostFailToRecordClick(const std::string& name, int error) = 0;
    virtual void onChartboostConfirmation() = 0;
    virtual void onChartboostCompleteStore() = 0;
};

// The settings the local kit keeps for the Chartboost plug-in.
struct ChartboostSettings {
    bool restrictDataCollection = false;
    unsigned statusBarBehavior = 0;
    std::string customId;
    bool prefetchVideoContent = true;
    bool displayLoadingViewForMoreApps = false;
    bool autoCacheAds = false;
    bool passedAgeGate = false;
    bool requestInterstitialsInFirstSession = true;
    bool pauseClickForConfirmation = false;
};

// The Chartboost plug-in of the local ad kit: the ads of the configuration's "chartboost" section,
// by location name. A click is onChartboostClick; closing gives onChartboostReward (a rewarded ad
// shown for its duration), onChartboostDismiss and onChartboostClose; with auto-caching on, a
// closed location is cached again. Main thread only, except getListener.
class PluginChartboost {
public:
    // Reads the configuration from the bundle; the text (may be null) is accepted and not used.
    static bool init(const char* jsonConfig = nullptr);
    static bool handleOpenURL(const std::string& url, const std::string& sourceApp);
    static void restrictDataCollection(bool restrict);
    static void setStatusBarBehavior(unsigned behavior);
    static bool isAnyViewVisible();
    static std::string getCustomID();
    static void setCustomID(const std::string& id);
    static void show(const std::string& name);
    static void cache(const std::string& name);
    static bool isAvailable(const std::string& name);
    static void setShouldPrefetchVideoContent(bool prefetch);
    static void setShouldDisplayLoadingViewForMoreApps(bool display);
    static void setAutoCacheAds(bool autoCache);
    static bool getAutoCacheAds();
    static void didPassAgeGate(bool passed);
    static void setShouldRequestInterstitialsInFirstSession(bool request);
    static void setShouldPauseClickForConfirmation(bool pause);
    // Takes the shown location away without events.
    static void closeImpression();
    static void setListener(ChartboostListener* listener);
    static ChartboostListener* getListener();
    static void removeListener();
    static ChartboostSettings getSettings();
};

} // namespace sdkbox
