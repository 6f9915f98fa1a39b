#pragma once

#include "scripting/script-engine/Object.h"

// The hand-written part of "sdkbox.PluginSdkboxAds": setListener and playAd. Registered after
// register_all_PluginSdkboxAdsJS; both spellings name the same callback.
bool register_all_PluginSdkboxAdsJSHelper(se::Object* global);
bool register_all_PluginSdkboxAdsJS_helper(se::Object* global);
