#pragma once

#include <string>
#include <vector>

namespace sdkbox {
namespace kit {

// The local ad kit's configuration, "sdkbox_config.json" in the bundle (the README describes the
// format). Plain data.
enum class AdKind { Banner, Interstitial, Rewarded };

struct AdConfig {
    std::string unit; // the SdkboxAds unit; empty for AdMob ads and Chartboost locations
    std::string name; // the ad name, location or zone
    AdKind kind = AdKind::Interstitial;
    std::string creative; // image file in the bundle
    bool fill = true;     // false: every cache fails
    double delay = 0.0;   // seconds between cache and its answer
    double reward = 0.0;  // amount of a rewarded ad
    std::string currency;
    double duration = 0.0; // seconds a rewarded ad stays up before closing earns the reward
    bool top = false;      // banners: at the top of the view instead of the bottom
    int width = 0;         // banners: size in pixels; 0 takes the creative's
    int height = 0;
    std::string error = "no fill"; // what a failing ad reports
    int errorCode = 1;
};

struct AdConfigSet {
    std::vector<AdConfig> admob;
    std::vector<AdConfig> chartboost;
    std::vector<AdConfig> sdkboxads; // in file order: units, then their zones
};

// Parses the configuration text; false with a reason (and out untouched) when it is malformed: for
// text that is not JSON, or nested deeper than a configuration can be, the reason gives the offset.
bool parseAdConfig(const std::string& text, AdConfigSet* out, std::string* error);

} // namespace kit
} // namespace sdkbox
