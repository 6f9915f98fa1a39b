// A game that changes its search paths (a level pack or a fix downloaded into a folder it puts first)
// reads, from the next lookup on, what the new order finds: pictures, text and scripts it read before
// under the same names included.
#include "bindings/BindingsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qf::test {
namespace {

class SearchPathChangeTest : public BindingsTest {
protected:
    // What the game reads under its names: a picture's width, a text, a script's answer.
    std::string reads()
    {
        return json("[qf.Director.getInstance().getTextureCache().addImage('pack/pic.png').getPixelsWide(),"
                    " qf.FileUtils.getInstance().getStringFromFile('pack/level.txt'),"
                    " (require('pack/rules.js'), rules())]");
    }
};

TEST_F(SearchPathChangeTest, EveryChangeOfTheSearchOrderTakesEffectForTheNextLookup)
{
    struct Change {
        const char* what;
        const char* call;   // dir is the case's folder, which holds "base/" (searched first) and the fix
        const char* fixAt;  // where the change finds the fixed files, under dir
    };
    const Change changes[] = {
        {"a folder put first", "files.addSearchPath(dir + 'fix/', true)", "fix/pack/"},
        {"the search paths set", "files.setSearchPaths([dir + 'fix/', dir + 'base/'])", "fix/pack/"},
        {"a resolution directory put first", "files.addSearchResolutionsOrder('hd', true)", "base/pack/hd/"},
        {"the resolution order set", "files.setSearchResolutionsOrder(['hd'])", "base/pack/hd/"},
    };
    int index = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string dir = "case" + std::to_string(index++) + "/";
        const std::string fix = dir + change.fixAt;
        std::filesystem::create_directories(documents.path() + dir + "base/pack");
        std::filesystem::create_directories(documents.path() + fix);
        writePng(dir + "base/pack/pic.png", 2, 2);
        writePng(fix + "pic.png", 4, 4);
        std::ofstream(documents.path() + dir + "base/pack/level.txt") << "base";
        std::ofstream(documents.path() + fix + "level.txt") << "fix";
        std::ofstream(documents.path() + dir + "base/pack/rules.js") << "function rules() { return 'base'; }";
        std::ofstream(documents.path() + fix + "rules.js") << "const FIX = 'fix';\nfunction rules() { return FIX; }";
        eval("var files = qf.FileUtils.getInstance(), dir = '" + documents.path() + dir +
             "'; files.setSearchPaths([dir + 'base/']); files.setSearchResolutionsOrder([]);");
        EXPECT_EQ(reads(), "[2,\"base\",\"base\"]");
        eval(change.call);
        EXPECT_EQ(reads(), "[4,\"fix\",\"fix\"]");
    }
}

} // namespace
} // namespace qf::test
