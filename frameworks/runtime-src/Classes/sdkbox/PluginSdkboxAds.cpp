/*
 * Resolves unit and zone names to an AdConfig, hands it to AdKit for one network, and turns the
 * kit's events back into listener calls. A name that cannot be resolved goes to refuse, which
 * answers through the same listener as a real event would. Callers and the kit's worker thread
 * share two things: the listener pointer, which is atomic, and the last play request, which is
 * guarded by a mutex.
 */
#include "sdkbox/PluginSdkboxAds.h"

#include "sdkbox/AdKit.h"

#include <atomic>
#include <mutex>

namespace sdkbox {

namespace {

using kit::AdConfig;
using kit::AdKit;
using kit::Network;

std::atomic<PluginSdkboxAdsListener*> g_listener{nullptr};
std::mutex g_requestMutex;
PluginSdkboxAds::PlayRequest g_lastRequest;

void action(const std::string& unit, const std::string& zone, AdActionType type)
{
    // One load serves both the test and the call, so a removeListener in between cannot turn the
    // tested pointer into null.
    if (PluginSdkboxAdsListener* listener = g_listener.load()) {
        listener->onAdAction(unit, zone, type);
    }
}

class SdkboxAdsEvents : public kit::AdEvents {
public:
    void loaded(const AdConfig& ad) override { action(ad.unit, ad.name, LOADED); }
    void failed(const AdConfig& ad, const std::string& error, int code) override
    {
        (void)error;
        (void)code;
        action(ad.unit, ad.name, LOAD_FAILED);
    }
    bool presenting(const AdConfig& ad) override
    {
        (void)ad;
        return true;
    }
    void shown(const AdConfig& ad) override { action(ad.unit, ad.name, AD_STARTED); }
    void clicked(const AdConfig& ad) override { action(ad.unit, ad.name, CLICKED); }
    void closed(const AdConfig& ad, bool rewarded, bool earned) override
    {
        PluginSdkboxAdsListener* listener = g_listener.load();
        // The reward goes out before AD_ENDED. A rewarded ad that was not earned is still
        // reported, with the last argument false; an unrewarded one gives AD_ENDED alone.
        if (listener && rewarded) {
            listener->onRewardAction(ad.unit, ad.name, static_cast<float>(ad.reward), earned);
        }
        action(ad.unit, ad.name, AD_ENDED);
    }
};

// Has static storage because the kit is given its address with each cache and show.
SdkboxAdsEvents g_events;

// Posts the answer to the kit, since the listener expects its events on the worker thread. The
// lambda copies both strings: the caller's references may be gone when it runs.
void refuse(const std::string& unit, const std::string& zone, AdActionType type)
{
    AdKit::getInstance().post(0.0, [unit, zone, type] { action(unit, zone, type); });
}

// The playAd overloads call this before their lookup, so a refused request counts too.
void record(const std::string& unit, const std::string& zone, const PluginSdkboxAds::PlayParameters& parameters)
{
    std::lock_guard<std::mutex> lock(g_requestMutex);
    g_lastRequest.unit = unit;
    g_lastRequest.zone = zone;
    g_lastRequest.parameters = parameters;
    ++g_lastRequest.count;
}

void play(const AdConfig& ad)
{
    // A zone that resolves but cannot be shown ends in the same event as an unknown one.
    if (!AdKit::getInstance().show(Network::SdkboxAds, ad, &g_events)) {
        refuse(ad.unit, ad.name, AD_NOT_AVAILABLE);
    }
}

} // namespace

bool PluginSdkboxAds::init()
{
    return AdKit::getInstance().load();
}

void PluginSdkboxAds::cache(const std::string& adUnit, const std::string& zone)
{
    AdConfig ad;
    if (!AdKit::getInstance().find(Network::SdkboxAds, adUnit, zone, &ad)) {
        // An unknown zone gives the same code as a load that failed.
        refuse(adUnit, zone, LOAD_FAILED);
        return;
    }
    AdKit::getInstance().cache(Network::SdkboxAds, ad, &g_events);
}

bool PluginSdkboxAds::isAvailable(const std::string& zone)
{
    AdConfig ad;
    // The zone name alone yields its unit, which the availability question needs; && keeps ad.unit
    // from being read after a failed lookup.
    return AdKit::getInstance().findZone(zone, &ad) && AdKit::getInstance().isAvailable(Network::SdkboxAds, ad.unit, zone);
}

void PluginSdkboxAds::playAd()
{
    record("", "", {});
    AdConfig ad;
    if (!AdKit::getInstance().first(Network::SdkboxAds, "", &ad)) {
        refuse("", "", AD_NOT_AVAILABLE);
        return;
    }
    play(ad);
}

void PluginSdkboxAds::playAd(const std::string& adUnit, const PlayParameters& parameters)
{
    // The zone is recorded empty even when the parameters name one; that name stays readable in
    // the recorded parameters.
    record(adUnit, "", parameters);
    const auto zone = parameters.find("zone");
    AdConfig ad;
    // With {"zone": "bonus"} only the zone "bonus" of this unit will do, and a wrong name is
    // refused, not replaced by the unit's first zone.
    const bool found = zone != parameters.end() ? AdKit::getInstance().find(Network::SdkboxAds, adUnit, zone->second, &ad)
                                                : AdKit::getInstance().first(Network::SdkboxAds, adUnit, &ad);
    if (!found) {
        refuse(adUnit, zone != parameters.end() ? zone->second : "", AD_NOT_AVAILABLE);
        return;
    }
    play(ad);
}

void PluginSdkboxAds::playAd(const std::string& adUnit, const std::string& zone, const PlayParameters& parameters)
{
    record(adUnit, zone, parameters);
    AdConfig ad;
    if (!AdKit::getInstance().find(Network::SdkboxAds, adUnit, zone, &ad)) {
        refuse(adUnit, zone, AD_NOT_AVAILABLE);
        return;
    }
    play(ad);
}

void PluginSdkboxAds::placement(const std::string& placement)
{
    AdConfig ad;
    if (!AdKit::getInstance().findZone(placement, &ad)) {
        refuse("", placement, AD_NOT_AVAILABLE);
        return;
    }
    // Recorded only once found, with the resolved unit, so a refused placement leaves the last
    // request and its count as they were.
    record(ad.unit, ad.name, {});
    play(ad);
}

void PluginSdkboxAds::hide(const std::string& zone)
{
    AdConfig ad;
    // An unknown zone is ignored without an event, unlike in cache and the play calls.
    if (AdKit::getInstance().findZone(zone, &ad)) {
        AdKit::getInstance().hide(Network::SdkboxAds, ad);
    }
}

void PluginSdkboxAds::hideAd(const std::string& adUnit, const std::string& zone)
{
    AdConfig ad;
    if (AdKit::getInstance().find(Network::SdkboxAds, adUnit, zone, &ad)) {
        AdKit::getInstance().hide(Network::SdkboxAds, ad);
    }
}

void PluginSdkboxAds::setListener(PluginSdkboxAdsListener* listener)
{
    g_listener.store(listener);
}

PluginSdkboxAdsListener* PluginSdkboxAds::getListener()
{
    return g_listener.load();
}

void PluginSdkboxAds::removeListener()
{
    g_listener.store(nullptr);
}

PluginSdkboxAds::PlayRequest PluginSdkboxAds::getLastPlayRequest()
{
    std::lock_guard<std::mutex> lock(g_requestMutex);
    // The copy is made while the lock is held, so unit, zone, parameters and count belong to the
    // same request.
    return g_lastRequest;
}

} // namespace sdkbox
