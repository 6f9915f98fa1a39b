// What script passes to the plug-ins: wrong counts, values that are no delegate or no parameters,
// and the conversions the kit sees.

#include "ads/AdsFixture.h"

#include "sdkbox/PluginAdMob.h"
#include "sdkbox/PluginChartboost.h"
#include "sdkbox/PluginSdkboxAds.h"

namespace qf::test {
namespace {

class AdArgumentsTest : public AdsTest {};

// Each call runs once, with its result and its printed text caught together. The cases cover a
// wrong number of arguments, a listener that is no object, and a value that cannot be converted.
TEST_F(AdArgumentsTest, RefusedCallsPrintTheirLinesAndReturnUndefined)
{
    struct Case {
        const char* call;
        std::vector<const char*> lines; // in order
        // Whether the general "Failed to invoke" line follows the binding's own. Only playAd with
        // a single argument does without it.
        bool failedToInvoke;
    };
    const Case cases[] = {
        {"sdkbox.PluginAdMob.setListener()", {"wrong number of arguments: 0, was expecting 1"}, true},
        {"sdkbox.PluginAdMob.setListener({}, {})", {"wrong number of arguments: 2, was expecting 1"}, true},
        {"sdkbox.PluginAdMob.setListener(5)",
         {"jsb: ERROR: File", "js_PluginAdMobJS_PluginAdMob_setListener : Error processing arguments"}, true},
        {"sdkbox.PluginChartboost.setListener('x')",
         {"jsb: ERROR: File", "js_PluginChartboostJS_setListener : Error processing arguments"}, true},
        {"sdkbox.PluginSdkboxAds.setListener(true)",
         {"jsb: ERROR: File", "js_PluginSdkboxAdsJS_setListener : Error processing arguments"}, true},
        {"sdkbox.PluginAdMob.getCurrBannerWidth(1, 2)", {"wrong number of arguments: 2, was expecting 1"}, true},
        {"sdkbox.PluginAdMob.init(1)", {"wrong number of arguments: 1, was expecting 0"}, true},
        {"sdkbox.PluginChartboost.handleOpenURL('u')", {"wrong number of arguments: 1, was expecting 2"}, true},
        {"sdkbox.PluginChartboost.init('a', 'b')", {"wrong number of arguments: 2, was expecting 1"}, true},
        {"sdkbox.PluginChartboost.setStatusBarBehavior('x')",
         {"jsb: ERROR: File", "js_PluginChartboostJS_PluginChartboost_setStatusBarBehavior : Error processing arguments"},
         true},
        {"sdkbox.PluginSdkboxAds.hideAd('unit')", {"wrong number of arguments: 1, was expecting 2"}, true},
        {"sdkbox.PluginSdkboxAds.playAd('unit')",
         {"js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd : wrong number of arguments\n"}, false},
        {"sdkbox.PluginSdkboxAds.playAd('unit', 'zone', 5)", {"jsb: ERROR: File", "\nError processing arguments"}, true},
        {"sdkbox.PluginSdkboxAds.playAd('unit', 'zone', 'text')", {"jsb: ERROR: File", "\nError processing arguments"}, true},
    };
    for (const Case& c : cases) {
        std::string text;
        std::string result;
        // The lambda sets the result while output gathers what is printed, so one run of the call
        // gives both.
        text = output([&] { result = json(c.call); });
        EXPECT_EQ(result, "undefined") << c.call;
        // Each search starts where the previous line was found, which is how the order is checked.
        // A missing line leaves the position alone, so the lines after it are still looked for.
        size_t at = 0;
        for (const char* line : c.lines) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.call << " lacks \"" << line << "\" in:\n" << text;
            at = found == std::string::npos ? at : found;
        }
        // Compared both ways: the line must be there when expected and absent when not.
        EXPECT_EQ(contains(text, "[ERROR] Failed to invoke"), c.failedToInvoke) << c.call << ":\n" << text;
    }
    // None of them installed a listener.
    EXPECT_EQ(sdkbox::PluginSdkboxAds::getLastPlayRequest().count, 0);
}

// Passes values of the wrong type that script can still convert, and reads them back from the kit.
// After that it checks how playAd sorts its arguments into unit, zone and parameters.
TEST_F(AdArgumentsTest, ConversionsReachTheKitAsTheScriptGaveThem)
{
    const std::string text = printed(
        "sdkbox.PluginAdMob.setGDPR('no'); sdkbox.PluginAdMob.setTestDevices(5);"
        "sdkbox.PluginChartboost.setStatusBarBehavior(true); sdkbox.PluginChartboost.setCustomID(12);"
        "sdkbox.PluginChartboost.setAutoCacheAds(1);");
    // Nothing printed means that none of the five calls was refused.
    EXPECT_EQ(text, "");
    // By script's rules any text that is not empty is true, so even 'no' switches this on.
    EXPECT_TRUE(sdkbox::PluginAdMob::getGDPR());
    EXPECT_EQ(sdkbox::PluginAdMob::getTestDevices(), "5");
    // The setting is a number, and true becomes 1.
    EXPECT_EQ(sdkbox::PluginChartboost::getSettings().statusBarBehavior, 1u);
    // The number 12 comes back as text and the 1 as true. handleOpenURL with its two arguments is
    // accepted, unlike the one-argument call in the test above, and answers false.
    EXPECT_EQ(json("[sdkbox.PluginChartboost.getCustomID(), sdkbox.PluginChartboost.getAutoCacheAds(),"
                   " sdkbox.PluginChartboost.handleOpenURL('a', 'b'), typeof sdkbox.PluginAdMob.getVersion()]"),
              R"(["12",true,false,"string"])");
    // The settings are static in the kit, so the 1 given above is taken back here.
    eval("sdkbox.PluginChartboost.setAutoCacheAds(false);");

    // One accepted playAd call and the request the kit should record for it. An argument that was
    // left out is expected as empty text or an empty map.
    struct Case {
        const char* call;
        const char* unit;
        const char* zone;
        std::map<std::string, std::string> parameters;
    };
    // The type of the second argument decides its meaning: text is the zone, an object is the
    // parameters and leaves the zone empty. A null third argument means no parameters. Names and
    // values arrive as text, so 7 becomes "7", true becomes "true" and 15 becomes "15".
    const Case cases[] = {
        {"sdkbox.PluginSdkboxAds.playAd()", "", "", {}},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'video')", "AdMob", "video", {}},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', {a: 1, b: true, c: 'x'})", "AdMob", "", {{"a", "1"}, {"b", "true"}, {"c", "x"}}},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'home', null)", "AdMob", "home", {}},
        {"sdkbox.PluginSdkboxAds.playAd(7, 'home', {n: 15})", "7", "home", {{"n", "15"}}},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so the check below proves exactly one request per call and
        // that the request read is this call's own.
        const int before = sdkbox::PluginSdkboxAds::getLastPlayRequest().count;
        EXPECT_EQ(printed(c.call), "") << c.call;
        const auto request = sdkbox::PluginSdkboxAds::getLastPlayRequest();
        EXPECT_EQ(request.count, before + 1) << c.call;
        EXPECT_EQ(request.unit, c.unit) << c.call;
        EXPECT_EQ(request.zone, c.zone) << c.call;
        EXPECT_EQ(request.parameters, c.parameters) << c.call;
    }
    // A second argument that is neither text nor object plays nothing and prints nothing.
    const int before = sdkbox::PluginSdkboxAds::getLastPlayRequest().count;
    // Null is no parameters only in third place; in second place it makes the call do nothing, as
    // 5 does.
    EXPECT_EQ(printed("sdkbox.PluginSdkboxAds.playAd('AdMob', 5); sdkbox.PluginSdkboxAds.playAd('AdMob', null);"), "");
    EXPECT_EQ(sdkbox::PluginSdkboxAds::getLastPlayRequest().count, before);
}

// A typed array is an array of numbers, not an object of named parameters: it once played with one
// parameter "0", "1", ... per element.
TEST_F(AdArgumentsTest, ATypedArrayIsNoParameterObject)
{
    const int before = sdkbox::PluginSdkboxAds::getLastPlayRequest().count;
    // One array in second place and one in third, as parameters can be given in either.
    for (const char* call : {"sdkbox.PluginSdkboxAds.playAd('AdMob', new Float32Array([1, 2, 3]));",
                             "sdkbox.PluginSdkboxAds.playAd('AdMob', 'video', new Uint8Array(2));"}) {
        const std::string text = printed(call);
        EXPECT_TRUE(contains(text, "Error processing arguments")) << call << ":\n" << text;
    }
    // Checked once for both calls: neither may have added a request.
    EXPECT_EQ(sdkbox::PluginSdkboxAds::getLastPlayRequest().count, before);
}

TEST_F(AdArgumentsTest, ParametersWhoseReadingThrowsAreRefused)
{
    const int before = sdkbox::PluginSdkboxAds::getLastPlayRequest().count;
    // The property has to be made enumerable, since defineProperty hides it from enumeration by
    // default and the getter might then never run. Its error comes up while the parameters are
    // being read, so the whole call is refused rather than played without the zone.
    const std::string text = printed(
        "var hostile = {}; Object.defineProperty(hostile, 'zone', {enumerable: true, get: function () { throw new Error('no'); }});"
        "sdkbox.PluginSdkboxAds.playAd('AdMob', hostile);");
    EXPECT_TRUE(contains(text, "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments")) << text;
    EXPECT_EQ(sdkbox::PluginSdkboxAds::getLastPlayRequest().count, before);
}

// A name with a lone surrogate would reach the kit changed, a symbol has no text: both are refused
// with the binding's argument error, and the kit hears of nothing.
TEST_F(AdArgumentsTest, NamesScriptCannotGiveWholeAreRefused)
{
    // Listeners on all three plug-ins, so that an event from any of them would show in takeCalls
    // at the end.
    eval("sdkbox.PluginAdMob.init(); sdkbox.PluginAdMob.setListener(recorder('a', admobMethods));"
         "sdkbox.PluginChartboost.setListener(recorder('c', chartboostMethods));"
         "sdkbox.PluginSdkboxAds.setListener(recorder('s', sdkboxAdsMethods));");
    // The doubled backslashes leave the escapes to script: C++ does not allow a surrogate in a
    // literal. Lone high halves (from d800) and lone low halves (from dc00) appear at the start,
    // middle and end of names, and symbols with and without a description.
    const struct {
        const char* call;
        const char* refusal;
    } cases[] = {
        {"sdkbox.PluginAdMob.cache('x\\ud800y')", "js_PluginAdMobJS_PluginAdMob_cache : Error processing arguments"},
        {"sdkbox.PluginAdMob.show(Symbol('home'))", "js_PluginAdMobJS_PluginAdMob_show : Error processing arguments"},
        {"sdkbox.PluginAdMob.isAvailable('\\udc00')",
         "js_PluginAdMobJS_PluginAdMob_isAvailable : Error processing arguments"},
        {"sdkbox.PluginAdMob.getCurrBannerWidth('home\\ud83d')",
         "js_PluginAdMobJS_PluginAdMob_getCurrBannerWidth : Error processing arguments"},
        {"sdkbox.PluginChartboost.cache('Level\\ud800')",
         "js_PluginChartboostJS_PluginChartboost_cache : Error processing arguments"},
        {"sdkbox.PluginChartboost.show(Symbol())",
         "js_PluginChartboostJS_PluginChartboost_show : Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.cache('AdMob', 'vi\\ud800deo')",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_cache : Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.hideAd(Symbol(), 'home')",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_hideAd : Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.placement('\\udfff')",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_placement : Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob\\ud800', 'video')",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'vi\\udc00deo')",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd(Symbol(), {a: 1})",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', Symbol(), null)", "\nError processing arguments"},
        // The keys and values of play parameters are names too.
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', {zone: 'x\\ud800'})",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', {'z\\udc00one': 'video'})",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', {zone: Symbol('video')})",
         "js_PluginSdkboxAdsJS_PluginSdkboxAds_playAd: Error processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'video', {zone: 'home', placement: '\\udfffx'})",
         "\nError processing arguments"},
        {"sdkbox.PluginSdkboxAds.playAd('AdMob', 'video', {'\\ud83d': 'x'})", "\nError processing arguments"},
    };
    // Taken before the first case and compared after the last, so a single play among the refused
    // calls is enough to fail the test.
    const int played = sdkbox::PluginSdkboxAds::getLastPlayRequest().count;
    for (const auto& c : cases) {
        std::string result;
        const std::string text = output([&] { result = json(c.call); });
        // Also holds for getters such as isAvailable: a refused call gives undefined, not false or
        // 0.
        EXPECT_EQ(result, "undefined") << c.call;
        EXPECT_TRUE(contains(text, c.refusal)) << c.call << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke")) << c.call << ":\n" << text;
    }
    // Comes before the record is read, so that a call to a listener still on its way is not
    // missed.
    settle();
    // An empty list: no listener heard of any refused name.
    EXPECT_EQ(takeCalls(), "[]");
    EXPECT_EQ(sdkbox::PluginSdkboxAds::getLastPlayRequest().count, played);
}

// The classes stand for the kit's static functions: script cannot make an instance of one.
TEST_F(AdArgumentsTest, NewOfAPluginClassIsRefused)
{
    for (const char* plugin : {"PluginAdMob", "PluginChartboost", "PluginSdkboxAds"}) {
        // For PluginAdMob this is "js_PluginAdMobJS_PluginAdMob_constructor", the name that both
        // printed lines carry.
        const std::string binding = std::string("js_") + plugin + "JS_" + plugin + "_constructor";
        // A var of the script's global scope, so that the separate json call below can still look
        // at it.
        const std::string text = printed(std::string("var made = new sdkbox.") + plugin + "();");
        EXPECT_TRUE(contains(text, binding + " : Error processing arguments")) << plugin << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke " + binding)) << plugin << ":\n" << text;
        // Arguments make no difference: the constructor refuses them in the same way as an empty
        // list.
        const std::string withArguments = printed(std::string("new sdkbox.") + plugin + "('home', 1);");
        EXPECT_TRUE(contains(withArguments, binding + " : Error processing arguments")) << plugin;
        // What `new` gave carries nothing of the class.
        EXPECT_EQ(json("Object.keys(made).length"), "0") << plugin;
    }
}

} // namespace
} // namespace qf::test
