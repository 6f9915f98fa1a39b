/*
 * Maps Chartboost-style calls, made by location name, onto the shared local ad kit and the kit's
 * events onto a listener. Show and cache first find the location in the loaded configuration; a
 * location that is unknown, or not cached when shown, is reported to the listener with an error
 * code from the worker thread. Unlike the AdMob plug-in, the listener can veto an ad just before
 * it appears. The settings live in one struct behind a mutex, and of these autoCacheAds alone
 * changes what the code here does.
 */
#include "sdkbox/PluginChartboost.h"

#include "sdkbox/AdKit.h"

#include <atomic>
#include <mutex>

namespace sdkbox {

namespace {

using kit::AdConfig;
using kit::AdKit;
using kit::Network;

// Codes refuse passes to onChartboostFailedToLoad: this one for a name the configuration lacks,
// the next for a configured ad that is not cached.
constexpr int kUnknownLocation = 404;
constexpr int kNotCached = 3;

std::atomic<ChartboostListener*> g_listener{nullptr};
// Guards g_settings, since closed reads autoCacheAds on the worker thread while the setters run on
// the main thread.
std::mutex g_settingsMutex;
ChartboostSettings g_settings;

bool autoCache()
{
    // The flag is copied out, so the lock is already released when the caller acts on it.
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings.autoCacheAds;
}

class ChartboostEvents : public kit::AdEvents {
public:
    void loaded(const AdConfig& ad) override
    {
        if (ChartboostListener* listener = g_listener.load()) {
            listener->onChartboostCached(ad.name);
        }
    }
    void failed(const AdConfig& ad, const std::string& error, int code) override
    {
        (void)error;
        if (ChartboostListener* listener = g_listener.load()) {
            listener->onChartboostFailedToLoad(ad.name, code);
        }
    }
    bool presenting(const AdConfig& ad) override
    {
        ChartboostListener* listener = g_listener.load();
        // With no listener the ad may appear; otherwise the listener's answer decides.
        return !listener || listener->onChartboostShouldDisplay(ad.name);
    }
    void shown(const AdConfig& ad) override
    {
        if (ChartboostListener* listener = g_listener.load()) {
            listener->onChartboostDisplay(ad.name);
        }
    }
    void clicked(const AdConfig& ad) override
    {
        if (ChartboostListener* listener = g_listener.load()) {
            listener->onChartboostClick(ad.name);
        }
    }
    void closed(const AdConfig& ad, bool rewarded, bool earned) override
    {
        if (ChartboostListener* listener = g_listener.load()) {
            if (rewarded && earned) {
                // The listener takes a whole number, so a fraction would be cut off: 2.9 would
                // arrive as 2.
                listener->onChartboostReward(ad.name, static_cast<int>(ad.reward));
            }
            listener->onChartboostDismiss(ad.name);
            listener->onChartboostClose(ad.name);
        }
        if (autoCache()) {
            AdKit::getInstance().cache(Network::Chartboost, ad, this);
        }
    }
};

ChartboostEvents g_events;

void refuse(const std::string& name, int code)
{
    AdKit::getInstance().post(0.0, [name, code] {
        if (ChartboostListener* listener = g_listener.load()) {
            listener->onChartboostFailedToLoad(name, code);
        }
    });
}

// Sets one field, chosen by member pointer, under the lock. Field and Value are deduced
// separately, so an argument of another type works if it can be assigned to the field.
template <typename Field, typename Value>
void store(Field ChartboostSettings::*field, const Value& value)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings.*field = value;
}

} // namespace

bool PluginChartboost::init(const char* jsonConfig)
{
    (void)jsonConfig;
    return AdKit::getInstance().load();
}

bool PluginChartboost::handleOpenURL(const std::string& url, const std::string& sourceApp)
{
    (void)url;
    (void)sourceApp;
    // No URL is handled here, and the caller is told so.
    return false;
}

void PluginChartboost::restrictDataCollection(bool restrict)
{
    store(&ChartboostSettings::restrictDataCollection, restrict);
}

void PluginChartboost::setStatusBarBehavior(unsigned behavior)
{
    store(&ChartboostSettings::statusBarBehavior, behavior);
}

bool PluginChartboost::isAnyViewVisible()
{
    return AdKit::getInstance().isAnyVisible(Network::Chartboost);
}

std::string PluginChartboost::getCustomID()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings.customId;
}

void PluginChartboost::setCustomID(const std::string& id)
{
    store(&ChartboostSettings::customId, id);
}

void PluginChartboost::show(const std::string& name)
{
    AdConfig ad;
    // Tested before availability, so an unknown name gets 404 and a configured but uncached one
    // gets 3.
    if (!AdKit::getInstance().find(Network::Chartboost, "", name, &ad)) {
        refuse(name, kUnknownLocation);
        return;
    }
    // The kit's show returns false both for an uncached ad and for a listener's veto. Checking
    // first means that kNotCached is reported for the former alone.
    if (!AdKit::getInstance().isAvailable(Network::Chartboost, "", name)) {
        refuse(name, kNotCached);
        return;
    }
    // The result is ignored because a veto is the listener's own choice and needs no failure
    // report.
    AdKit::getInstance().show(Network::Chartboost, ad, &g_events);
}

void PluginChartboost::cache(const std::string& name)
{
    AdConfig ad;
    if (!AdKit::getInstance().find(Network::Chartboost, "", name, &ad)) {
        refuse(name, kUnknownLocation);
        return;
    }
    AdKit::getInstance().cache(Network::Chartboost, ad, &g_events);
}

bool PluginChartboost::isAvailable(const std::string& name)
{
    return AdKit::getInstance().isAvailable(Network::Chartboost, "", name);
}

void PluginChartboost::setShouldPrefetchVideoContent(bool prefetch)
{
    store(&ChartboostSettings::prefetchVideoContent, prefetch);
}

void PluginChartboost::setShouldDisplayLoadingViewForMoreApps(bool display)
{
    store(&ChartboostSettings::displayLoadingViewForMoreApps, display);
}

void PluginChartboost::setAutoCacheAds(bool autoCacheAds)
{
    // Takes effect when an ad next closes; nothing is cached at this point.
    store(&ChartboostSettings::autoCacheAds, autoCacheAds);
}

bool PluginChartboost::getAutoCacheAds()
{
    return autoCache();
}

void PluginChartboost::didPassAgeGate(bool passed)
{
    store(&ChartboostSettings::passedAgeGate, passed);
}

void PluginChartboost::setShouldRequestInterstitialsInFirstSession(bool request)
{
    store(&ChartboostSettings::requestInterstitialsInFirstSession, request);
}

void PluginChartboost::setShouldPauseClickForConfirmation(bool pause)
{
    store(&ChartboostSettings::pauseClickForConfirmation, pause);
}

void PluginChartboost::closeImpression()
{
    // Applies to every Chartboost ad on screen. As no closed event follows, there is no reward,
    // and auto-caching does not run either.
    AdKit::getInstance().hideAll(Network::Chartboost);
}

void PluginChartboost::setListener(ChartboostListener* listener)
{
    g_listener.store(listener);
}

ChartboostListener* PluginChartboost::getListener()
{
    return g_listener.load();
}

void PluginChartboost::removeListener()
{
    g_listener.store(nullptr);
}

ChartboostSettings PluginChartboost::getSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // The whole struct is copied under one lock, so its fields belong to the same moment and later
    // changes do not reach the copy.
    return g_settings;
}

} // namespace sdkbox
