#pragma once

#include "sdkbox/AdConfig.h"

#include <functional>
#include <string>

namespace sdkbox {
namespace kit {

// The three plug-ins of the local ad kit; each has its own ads.
enum class Network { AdMob, Chartboost, SdkboxAds };

// What an ad tells its plug-in. Every call runs on the kit's worker thread, as a network SDK's
// callbacks do, except presenting, which runs on the main thread inside show. The events object
// lives as long as the process.
class AdEvents {
public:
    virtual void loaded(const AdConfig& ad) = 0;
    virtual void failed(const AdConfig& ad, const std::string& error, int code) = 0;
    // Before the ad appears; false keeps it hidden (and cached).
    virtual bool presenting(const AdConfig& ad) = 0;
    virtual void shown(const AdConfig& ad) = 0;
    virtual void clicked(const AdConfig& ad) = 0;
    // A full-screen ad closed by its close box; rewarded: it is a rewarded ad, earned: it stayed up
    // for its duration.
    virtual void closed(const AdConfig& ad, bool rewarded, bool earned) = 0;

protected:
    ~AdEvents() = default;
};

// The local ad kit: it serves the test ads of "sdkbox_config.json" from the bundle, draws them
// through the overlay layer and reports their events on a worker thread. No network, no tracking.
// The configuration and the creatives are files found through the search paths, as the game's own
// are: an asset update (or a manager that puts an installed update in front) may change them, and
// the kit reads what the search paths find then. Its functions are for the main thread, except post.
class AdKit {
public:
    static AdKit& getInstance();

    // Reads the configuration the search paths find now (every plug-in's init calls it); false (with a
    // log line, and no ad served) when it is missing or malformed. An ad whose creative changed since
    // it was cached (another file named, or the file replaced or shadowed by an update) loads it
    // again at its next cache; what is on screen stays as it is.
    bool load();
    // The configured ad, copied out (the configuration may be reloaded); false when there is none.
    bool find(Network network, const std::string& unit, const std::string& name, AdConfig* out) const;
    // The first ad of a network (SdkboxAds: of the unit, when one is named); false when none.
    bool first(Network network, const std::string& unit, AdConfig* out) const;
    // The first SdkboxAds ad whose zone is named so, in any unit.
    bool findZone(const std::string& zone, AdConfig* out) const;

    // Loads the creative after the ad's delay: loaded, or failed when the ad does not fill or its
    // image cannot be decoded. Every call is answered: an ad already cached answers loaded again;
    // one loading answers when its load ends (one answer for every cache made meanwhile); one on
    // screen loads again once it leaves the screen (closed or hidden) and answers then.
    void cache(Network network, const AdConfig& ad, AdEvents* events);
    // Shows a cached ad: presenting, then shown; false (and nothing shown) when it is not cached or
    // presenting refused. Banners sit at their place; other ads cover the view with a close box.
    bool show(Network network, const AdConfig& ad, AdEvents* events);
    // Takes a shown ad away without events; it must be cached again before it shows again (and
    // loads at once when it was cached while it showed).
    void hide(Network network, const AdConfig& ad);
    // Takes every shown ad of the network away, as hide does.
    void hideAll(Network network);
    bool isAvailable(Network network, const std::string& unit, const std::string& name) const;
    bool isAnyVisible(Network network) const;
    // The banner's size in points and in pixels (0 when it is not a configured banner).
    void bannerSize(const std::string& name, int* width, int* height, int* widthPixels, int* heightPixels) const;

    // Runs the function on the worker thread after the delay (seconds), after everything posted
    // earlier for the same moment; dropped when the kit is reset before. Any thread.
    void post(double delay, std::function<void()> function);

    // Hides every ad, releases their GL textures (the GL context that drew them must be current),
    // forgets the configuration and every cached creative, and drops work still pending from
    // before: once it returns, nothing from before reports any more (it waits for work under way).
    // The next load reads the configuration again. The script glue calls it whenever the script
    // engine cleans up (a restart, the game's end).
    void reset();

private:
    AdKit() = default;
};

} // namespace kit
} // namespace sdkbox
