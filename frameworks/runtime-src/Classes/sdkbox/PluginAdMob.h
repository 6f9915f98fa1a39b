#pragma once

#include <string>

namespace sdkbox {

// Receives the AdMob plug-in's ad events. adViewWillPresentScreen comes on the main thread, inside
// show; the others on the kit's worker thread. The kit keeps the listener without owning it.
class AdMobListener {
public:
    virtual void adViewDidReceiveAd(const std::string& name) { (void)name; }
    virtual void adViewDidFailToReceiveAdWithError(const std::string& name, const std::string& message)
    {
        (void)name;
        (void)message;
    }
    virtual void adViewWillPresentScreen(const std::string& name) { (void)name; }
    virtual void adViewDidDismissScreen(const std::string& name) { (void)name; }
    virtual void adViewWillDismissScreen(const std::string& name) { (void)name; }
    virtual void adViewWillLeaveApplication(const std::string& name) { (void)name; }
    virtual void reward(const std::string& name, const std::string& currency, double amount)
    {
        (void)name;
        (void)currency;
        (void)amount;
    }
};

// The AdMob plug-in of the local ad kit: the ads of the configuration's "admob" section, by name.
// A click on an ad is adViewWillLeaveApplication; closing a full-screen ad gives reward (a
// rewarded ad shown for its duration), adViewWillDismissScreen and adViewDidDismissScreen.
// Main thread only, except getListener.
class PluginAdMob {
public:
    // Reads the configuration; false when it is missing or malformed.
    static bool init();
    static std::string getVersion();
    static void setTestDevices(const std::string& devices);
    static void setGDPR(bool enabled);
    static void cache(const std::string& name);
    static void show(const std::string& name);
    static void hide(const std::string& name);
    static bool isAvailable(const std::string& name);
    // The banner's size in points or pixels; 0 for an unknown name or an ad that is no banner.
    static int getCurrBannerWidth(const std::string& name);
    static int getCurrBannerHeight(const std::string& name);
    static int getCurrBannerWidthInPixel(const std::string& name);
    static int getCurrBannerHeightInPixel(const std::string& name);
    static void setListener(AdMobListener* listener);
    static AdMobListener* getListener();
    static void removeListener();
    // What setTestDevices and setGDPR last stored (the local kit only keeps them).
    static std::string getTestDevices();
    static bool getGDPR();
};

} // namespace sdkbox
