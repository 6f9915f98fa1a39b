// The one line of a failed asset load: its wording for each reason, and loads inside loads giving
// one line (the outermost's, with the innermost's reason) or none when the outer load recovers.

#include "core/files/AssetLoad.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Gives each test a temporary folder registered as a search path, so the short "res/..." names
// resolve to files written here.
class AssetLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileUtils::getInstance()->addSearchPath(folder.path(), true);
        // FileUtils is shared by the whole process, so lookups remembered from before this folder
        // was added must not answer for it.
        FileUtils::getInstance()->purgeCachedEntries();
        folder.write("res/present.txt", "bytes");
        folder.write("res/empty.txt", "");
        // Writing a file beneath it makes res/folder.png a directory, which gives an image-like
        // name that exists but cannot be read.
        folder.write("res/folder.png/inside", "");
    }

    void TearDown() override
    {
        FileUtils* files = FileUtils::getInstance();
        // Works on the current list and takes out only this test's folder, so search paths set up
        // elsewhere survive. The match is by exact string.
        std::vector<std::string> paths = files->getSearchPaths();
        paths.erase(std::remove(paths.begin(), paths.end(), folder.path()), paths.end());
        files->setSearchPaths(paths);
        files->purgeCachedEntries();
    }

    template <typename Function>
    static std::string printed(Function&& function)
    {
        ::testing::internal::CaptureStdout();
        // Objects local to the callback are destroyed before the capture ends, so whatever a load
        // prints up to and including its destructor is in the result.
        function();
        return ::testing::internal::GetCapturedStdout();
    }

    TempDir folder;
};

TEST_F(AssetLoadTest, AFailedReadSaysWhyTheFileGaveNoBytes)
{
    // The first two cases miss the same file, but a full path never goes through the search paths,
    // so its reason does not mention them.
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {"res/missing.png", "Image: cannot load \"res/missing.png\": not found in the search paths\n"},
        {folder.path() + "res/missing.png", "Image: cannot load \"" + folder.path() + "res/missing.png\": not found\n"},
        {"res/folder.png", "Image: cannot load \"res/folder.png\": unreadable (it is a folder)\n"},
        {"res/empty.txt", "Image: cannot load \"res/empty.txt\": not decodable (the file is empty)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed([&] { EXPECT_FALSE(AssetLoad("Image", c.path).failReading()); }), c.line);
        // Rebuilds the line from describeReadFailure, so that function and failReading have to
        // keep the same wording.
        EXPECT_EQ("Image: cannot load \"" + c.path + "\": " + describeReadFailure(c.path) + "\n", c.line);
    }
}

TEST_F(AssetLoadTest, AReportedProblemIsTheReasonInsideALoadAndALineOfItsOwnOutside)
{
    // The first reported reason wins over the second and over the words given to failDecoding,
    // which still wraps it in "not decodable (...)".
    EXPECT_EQ(printed([] {
                  AssetLoad load("Image", "res/present.txt");
                  reportAssetProblem("Image", "not a PNG file");
                  reportAssetProblem("Image", "a second reason, which the first hides");
                  load.failDecoding("the caller's own words, which the reported reason hides");
              }),
              "Image: cannot load \"res/present.txt\": not decodable (not a PNG file)\n");
    // No load is alive here, so the report is printed at once, with its first argument as the
    // prefix.
    EXPECT_EQ(printed([] { reportAssetProblem("Image", "not a PNG file"); }), "Image: not a PNG file\n");
    // A load that succeeds forgets what was reported in it.
    EXPECT_EQ(printed([] {
                  AssetLoad load("Image", "res/present.txt");
                  reportAssetProblem("Image", "not a PNG file");
              }),
              "");
}

TEST_F(AssetLoadTest, NestedLoadsGiveOneLineWithTheInnermostReason)
{
    // Another file inside: named in the reason.
    EXPECT_EQ(printed([] {
                  // The inner load is a temporary that ends with its own statement, while sheet is
                  // still alive to receive its reason. The inner kind "Image" turns up in lower
                  // case as "its image".
                  AssetLoad sheet("Sprite frames", "res/present.txt");
                  AssetLoad("Image", "res/missing.png").failReading();
                  sheet.failDecoding("");
              }),
              "Sprite frames: cannot load \"res/present.txt\": its image \"res/missing.png\": not found in the search "
              "paths\n");
    // The same file by its full path (a cache that resolves the name first): the reason as it is.
    const std::string fullPath = folder.path() + "res/empty.txt";
    // Both names lead to one file, so the reason carries no "its image ..." part, which would only
    // name the same file twice.
    EXPECT_EQ(printed([&] {
                  AssetLoad cache("Image", "res/empty.txt");
                  AssetLoad("Image", fullPath).failReading();
                  cache.failDecoding("");
              }),
              "Image: cannot load \"res/empty.txt\": not decodable (the file is empty)\n");
    // An outer load that recovers (a fallback served) logs nothing of the inner failure.
    EXPECT_EQ(printed([] {
                  // The outer load never calls a fail method, so it ends as a success and the
                  // inner reason is dropped with it.
                  AssetLoad particles("Particle texture", "res/present.txt");
                  AssetLoad("Image", "res/missing.png").failReading();
              }),
              "");
}

TEST_F(AssetLoadTest, ALoaderThatLogsItsOwnLineSilencesTheLoadsAroundIt)
{
    EXPECT_EQ(printed([] {
                  AssetLoad map("Tile map", "res/present.txt");
                  {
                      // The inner block ends the tileset load before map fails, the order in which
                      // a real nested loader would finish.
                      AssetLoad tileset("Tileset", "res/missing.tsx");
                      tileset.failReading();
                      // takeReason hands the reason over for the caller's own message. Map's later
                      // failure then adds no second line.
                      log("Tile map: the tileset was not read: %s", tileset.takeReason().c_str());
                  }
                  map.failDecoding("");
              }),
              "Tile map: the tileset was not read: not found in the search paths\n");
    EXPECT_EQ(printed([] {
                  AssetLoad label("Font", "res/present.txt");
                  {
                      AssetLoad face("Font", "res/present.txt");
                      log("Font: refused at this size");
                      // failLogged marks the failure as already printed, which keeps the enclosing
                      // label load quiet. Both loads name the same file, so the silence does not
                      // depend on differing paths.
                      face.failLogged();
                  }
                  label.failDecoding("");
              }),
              "Font: refused at this size\n");
}

} // namespace
} // namespace qf::test
