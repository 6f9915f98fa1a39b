// A plug-in's delegate has no script object to belong to (the kit may call it at any time): it is
// kept while it is the delegate and let go of once setListener replaces or clears it, with what it
// refers to. The JIT stays on; collections are forced.

#include "ads/AdsFixture.h"
#include "support/TrackedOwners.h"

#include <string>

namespace qf::test {
namespace {

class AdDelegateOwners : public AdsTest {
protected:
    void SetUp() override
    {
        AdsTest::SetUp();
        eval(kTrackedOwnersScript);
        // A delegate that refers to the layer that made it, as a game's delegates do.
        eval("function delegateOf(plugin) {"
             "  var layer = track(new qf.Layer());"
             "  var delegate = track({layer: layer});"
             "  layer.delegate = delegate;"
             "  delegate.onAdAction = delegate.adViewDidReceiveAd = function () { return layer; };"
             "  plugin.setListener(delegate);"
             "}");
    }

    int aliveAfterCollections(int rounds = 12)
    {
        return collectTracked([](const std::string& code) { return eval(code); }, [this] { runFrames(1); }, rounds);
    }
};

TEST_F(AdDelegateOwners, ADelegateIsKeptUntilReplacedOrCleared)
{
    for (const char* plugin : {"sdkbox.PluginAdMob", "sdkbox.PluginChartboost", "sdkbox.PluginSdkboxAds"}) {
        SCOPED_TRACE(plugin);
        const std::string name = plugin;
        eval("trackedOwners = []; " + name + ".init(); delegateOf(" + name + ");");
        EXPECT_EQ(aliveAfterCollections(3), 2);
        // A new delegate replaces it: only the new one and its layer stay.
        eval("delegateOf(" + name + ");");
        EXPECT_EQ(aliveAfterCollections(), 2);
        // Clearing lets go of it too.
        eval(name + ".setListener(null);");
        EXPECT_LE(aliveAfterCollections(), 1) << "of 4 objects";
    }
}

} // namespace
} // namespace qf::test
