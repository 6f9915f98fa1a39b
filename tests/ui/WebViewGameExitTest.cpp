// A game that drew system-font text and showed a web page ends cleanly, headless and in a window,
// whether script closes it or its last frame comes: the libraries the web page brought in (GTK and
// Pango, which share fontconfig with the engine's system fonts) are still in use at exit, and nothing
// the process shares with them is finalised under them.

#include "platform/GameProcess.h"
#include "support/TempDir.h"
#include "ui/WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A label in the system font beside a page with text; once the page loaded (or failed), the game
// closes itself when asked to.
std::string gameScript(bool closes)
{
    return std::string(R"(
var scene = new qf.Scene();
scene.init();
var label = qf.Label.createWithSystemFont('Quillfen \u00e9t\u00e9', 'Arial', 28);
label.setPosition(200, 500);
scene.addChild(label);
var page = qfui.WebView.create();
page.setAnchorPoint(0, 0);
page.setContentSize(300, 200);
page.setPosition(400, 200);
function ended(what) {
  log('web view ' + what);
)") + (closes ? "  scene.scheduleOnce(function () { close(); }, 0.3);\n" : "") + R"(}
page.setOnDidFinishLoading(function () { ended('finished'); });
page.setOnDidFailLoading(function () { ended('failed'); });
page.loadHTMLString("<html><body style='font: 24px sans-serif'>Some text <b>in bold</b></body></html>", '');
scene.addChild(page);
qf.Director.getInstance().runWithScene(scene);
)";
}

TEST(WebViewGameExitTest, AGameThatDrewSystemTextAndShowedAPageEndsWithStatusZero)
{
    ASSERT_TRUE(ensureXDisplay());
    SKIP_UNLESS_WEB_PAGES_SHOW();
    struct Case {
        const char* name;
        bool headless;
        // Closed by script once the page loaded; else ended by its last frame.
        bool closes;
    };
    const Case cases[] = {
        {"headless, closed by script", true, true},
        {"headless, at its last frame", true, false},
        {"in a window, closed by script", false, true},
        {"in a window, at its last frame", false, false},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        TempDir folder;
        folder.write("bundle/main.js", gameScript(run.closes));
        std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--timeout", "120"};
        if (run.headless) {
            arguments.push_back("--headless");
        }
        if (!run.closes) {
            // Long enough for the page to load first.
            arguments.insert(arguments.end(), {"--frames", "900", "--screenshot", folder.path() + "last.png"});
        }
        GameProcess game(folder, arguments);
        EXPECT_EQ(game.waitForExit(std::chrono::seconds(150)), 0) << game.output();
        EXPECT_NE(game.output().find("JS: web view finished"), std::string::npos) << game.output();
    }
}

} // namespace
} // namespace qf::test
