/*
 * Answers AdMob-style calls, made by ad name, from the shared local ad kit. A cache or show call
 * looks the name up in the kit's configuration and hands the ad found to the kit with one shared
 * events object, which turns the kit's reports into listener calls. A request the kit cannot serve
 * is answered through the same listener, by work posted to the worker thread. The configuration
 * must be loaded, as init does, before a name can be found. The state kept here is the listener
 * pointer and two stored settings.
 */
#include "sdkbox/PluginAdMob.h"

#include "sdkbox/AdKit.h"

#include <atomic>
#include <mutex>

namespace sdkbox {

namespace {

using kit::AdConfig;
using kit::AdKit;
using kit::Network;

// Set on the main thread and read on the worker, hence atomic. Each event copies the pointer once,
// so the null test and the call see the same listener, which must outlive a call already using it.
std::atomic<AdMobListener*> g_listener{nullptr};
std::mutex g_settingsMutex;
std::string g_testDevices;
bool g_gdpr = false;

class AdMobEvents : public kit::AdEvents {
public:
    void loaded(const AdConfig& ad) override
    {
        if (AdMobListener* listener = g_listener.load()) {
            listener->adViewDidReceiveAd(ad.name);
        }
    }
    void failed(const AdConfig& ad, const std::string& error, int code) override
    {
        (void)code;
        if (AdMobListener* listener = g_listener.load()) {
            listener->adViewDidFailToReceiveAdWithError(ad.name, error);
        }
    }
    bool presenting(const AdConfig& ad) override
    {
        if (AdMobListener* listener = g_listener.load()) {
            listener->adViewWillPresentScreen(ad.name);
        }
        // This listener cannot refuse an ad, so a false from the kit's show means that the ad is
        // not cached.
        return true;
    }
    void shown(const AdConfig& ad) override { (void)ad; }
    void clicked(const AdConfig& ad) override
    {
        if (AdMobListener* listener = g_listener.load()) {
            listener->adViewWillLeaveApplication(ad.name);
        }
    }
    void closed(const AdConfig& ad, bool rewarded, bool earned) override
    {
        // One load serves all three calls below, so a listener swapped midway cannot receive half
        // of a closing.
        AdMobListener* listener = g_listener.load();
        if (!listener) {
            return;
        }
        // A rewarded ad closed early skips this and sends just the two dismiss calls.
        if (rewarded && earned) {
            listener->reward(ad.name, ad.currency, ad.reward);
        }
        listener->adViewWillDismissScreen(ad.name);
        listener->adViewDidDismissScreen(ad.name);
    }
};

AdMobEvents g_events;

// Reports a request the kit cannot serve, from the worker as every load answer.
void refuse(const std::string& name, const std::string& why)
{
    // The strings are captured by copy because the work runs after the caller's own strings may be
    // gone; the listener is the one set when it runs.
    AdKit::getInstance().post(0.0, [name, why] {
        if (AdMobListener* listener = g_listener.load()) {
            listener->adViewDidFailToReceiveAdWithError(name, why);
        }
    });
}

} // namespace

bool PluginAdMob::init()
{
    return AdKit::getInstance().load();
}

std::string PluginAdMob::getVersion()
{
    return "local-1.0";
}

void PluginAdMob::setTestDevices(const std::string& devices)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_testDevices = devices;
}

void PluginAdMob::setGDPR(bool enabled)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_gdpr = enabled;
}

std::string PluginAdMob::getTestDevices()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_testDevices;
}

bool PluginAdMob::getGDPR()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_gdpr;
}

void PluginAdMob::cache(const std::string& name)
{
    AdConfig ad;
    if (!AdKit::getInstance().find(Network::AdMob, "", name, &ad)) {
        refuse(name, "unknown ad");
        return;
    }
    AdKit::getInstance().cache(Network::AdMob, ad, &g_events);
}

void PluginAdMob::show(const std::string& name)
{
    AdConfig ad;
    if (!AdKit::getInstance().find(Network::AdMob, "", name, &ad)) {
        refuse(name, "unknown ad");
        return;
    }
    if (!AdKit::getInstance().show(Network::AdMob, ad, &g_events)) {
        refuse(name, "ad is not cached");
    }
}

void PluginAdMob::hide(const std::string& name)
{
    AdConfig ad;
    // An unknown name is ignored without a failure report, as hiding has no events.
    if (AdKit::getInstance().find(Network::AdMob, "", name, &ad)) {
        AdKit::getInstance().hide(Network::AdMob, ad);
    }
}

bool PluginAdMob::isAvailable(const std::string& name)
{
    return AdKit::getInstance().isAvailable(Network::AdMob, "", name);
}

int PluginAdMob::getCurrBannerWidth(const std::string& name)
{
    // The kit reports four sizes in one call; each of the four getters returns one and drops the
    // rest.
    int width = 0, height = 0, widthPixels = 0, heightPixels = 0;
    AdKit::getInstance().bannerSize(name, &width, &height, &widthPixels, &heightPixels);
    return width;
}

int PluginAdMob::getCurrBannerHeight(const std::string& name)
{
    int width = 0, height = 0, widthPixels = 0, heightPixels = 0;
    AdKit::getInstance().bannerSize(name, &width, &height, &widthPixels, &heightPixels);
    return height;
}

int PluginAdMob::getCurrBannerWidthInPixel(const std::string& name)
{
    int width = 0, height = 0, widthPixels = 0, heightPixels = 0;
    AdKit::getInstance().bannerSize(name, &width, &height, &widthPixels, &heightPixels);
    return widthPixels;
}

int PluginAdMob::getCurrBannerHeightInPixel(const std::string& name)
{
    int width = 0, height = 0, widthPixels = 0, heightPixels = 0;
    AdKit::getInstance().bannerSize(name, &width, &height, &widthPixels, &heightPixels);
    return heightPixels;
}

void PluginAdMob::setListener(AdMobListener* listener)
{
    g_listener.store(listener);
}

AdMobListener* PluginAdMob::getListener()
{
    return g_listener.load();
}

void PluginAdMob::removeListener()
{
    // Ads still load and show without a listener; their events are dropped.
    g_listener.store(nullptr);
}

} // namespace sdkbox
