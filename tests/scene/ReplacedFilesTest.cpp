// Files that change on disk under the same full paths, as an asset update changes them: the caches
// drop what they hold of exactly those files, so that the next picture, sprite frame or font read from
// them is the new file's, while what is in use stays valid and what other files gave stays cached.
#include "SceneFixture.h"
#include "SheetWriter.h"

#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/Label.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace qf::test {
namespace {

using namespace plist;

const std::string kFonts = "/usr/share/fonts/truetype/dejavu/";

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A sheet of one frame "f.png", width × 1 at the corner of "sheet.png".
std::string oneFrame(int width)
{
    const std::string rect = "{{0,0},{" + std::to_string(width) + ",1}}";
    return sheet(1, dict("f.png", string("frame", rect) + string("offset", "{0,0}") +
                                      string("sourceSize", "{" + std::to_string(width) + ",1}")));
}

std::vector<uint8_t> redTexels(int count)
{
    std::vector<uint8_t> bytes;
    for (int index = 0; index < count; ++index) {
        bytes.insert(bytes.end(), kRed.begin(), kRed.end());
    }
    return bytes;
}

// What the game reads of the files: a picture, a frame of a sheet and the advance of "i" in a font.
struct Reads {
    Texture2D* picture = nullptr;
    Texture2D* other = nullptr; // a picture of a file nothing replaces
    SpriteFrame* frame = nullptr;
    FontAtlas* font = nullptr; // one reference held here, as a label holds one
    int advance = -1;
};

class ReplacedFilesTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        FileUtils::getInstance()->addSearchPath(folder.path());
    }

    void TearDown() override
    {
        for (FontAtlas* atlas : shown) {
            FontAtlasCache::releaseAtlas(atlas);
        }
        SpriteFrameCache::destroyInstance();
        FontAtlasCache::purgeCachedData();
        SceneDrawTest::TearDown();
        FileUtils::destroyInstance();
    }

    // Writes the first version of every file.
    void writeFiles()
    {
        ASSERT_TRUE(writePng(folder, "a.png", 1, 1, redTexels(1)));
        ASSERT_TRUE(writePng(folder, "b.png", 1, 1, redTexels(1)));
        ASSERT_TRUE(writePng(folder, "sheet.png", 4, 1, redTexels(4)));
        folder.write("sheet.plist", oneFrame(1));
        folder.write("font.ttf", fileBytes(kFonts + "DejaVuSans.ttf"));
    }

    Reads read()
    {
        Reads reads;
        TextureCache* textures = director->getTextureCache();
        reads.picture = textures->addImage("a.png");
        reads.other = textures->addImage("b.png");
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
        reads.frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("f.png");
        TTFConfig config;
        config.fontFilePath = "font.ttf";
        config.fontSize = 20.0f;
        reads.font = FontAtlasCache::getTTFAtlas(config);
        LetterDefinition letter;
        if (reads.font) {
            shown.push_back(reads.font);
            reads.font->prepareLetters(u"i");
            reads.advance = reads.font->getLetterDefinition(U'i', &letter) ? letter.xAdvance : -1;
        }
        return reads;
    }

    TempDir folder;
    std::vector<FontAtlas*> shown;
};

TEST_F(ReplacedFilesTest, EachCacheDropsWhatItHoldsOfTheReplacedFilesOnly)
{
    struct Replacement {
        const char* shape;
        std::function<void(const TempDir&)> replace; // writes the new files
        std::vector<std::string> files;              // the files said to be replaced
        int pictureWide;                             // what is read after
        int frameWide;
        int sheetTextureWide;
        bool newFont;
    };
    const Replacement replacements[] = {
        {"nothing read", [](const TempDir&) {}, {"elsewhere.png"}, 1, 1, 4, false},
        {"a picture", [](const TempDir& dir) { writePng(dir, "a.png", 2, 1, redTexels(2)); }, {"a.png"}, 2, 1, 4,
         false},
        {"a sheet's texture", [](const TempDir& dir) { writePng(dir, "sheet.png", 5, 1, redTexels(5)); },
         {"sheet.png"}, 1, 1, 5, false},
        {"a sheet over the same texture", [](const TempDir& dir) { dir.write("sheet.plist", oneFrame(3)); },
         {"sheet.plist"}, 1, 3, 4, false},
        {"a font", [](const TempDir& dir) { dir.write("font.ttf", fileBytes(kFonts + "DejaVuSansMono.ttf")); },
         {"font.ttf"}, 1, 1, 4, true},
        {"a removed picture", [](const TempDir& dir) { std::remove((dir.path() + "a.png").c_str()); }, {"a.png"}, 0,
         1, 4, false},
    };
    for (const Replacement& replacement : replacements) {
        SCOPED_TRACE(replacement.shape);
        writeFiles();
        FileUtils::getInstance()->purgeCachedEntries();
        const Reads before = read();
        ASSERT_NE(before.picture, nullptr);
        ASSERT_NE(before.frame, nullptr);
        ASSERT_NE(before.font, nullptr);
        const RefPtr<Texture2D> drawn(before.picture); // a sprite on the screen holds its texture

        replacement.replace(folder);
        std::unordered_set<std::string> fullPaths;
        for (const std::string& file : replacement.files) {
            fullPaths.insert(folder.path() + file);
        }
        FileUtils::getInstance()->purgeCachedEntries();
        notifyFilesReplaced(fullPaths);

        const Reads after = read();
        EXPECT_EQ(after.picture ? after.picture->getPixelsWide() : 0, replacement.pictureWide);
        EXPECT_EQ(after.picture == before.picture, replacement.pictureWide == 1) << "dropped only when replaced";
        EXPECT_EQ(after.other, before.other) << "a file nothing replaced stays cached";
        ASSERT_NE(after.frame, nullptr);
        EXPECT_EQ(after.frame->getRectInPixels().size.width, replacement.frameWide);
        EXPECT_EQ(after.frame->getTexture()->getPixelsWide(), replacement.sheetTextureWide);
        EXPECT_EQ(after.font != before.font, replacement.newFont);
        EXPECT_EQ(after.advance != before.advance, replacement.newFont);
        EXPECT_EQ(drawn->getPixelsWide(), 1) << "what is on the screen stays";

        for (FontAtlas* atlas : shown) {
            FontAtlasCache::releaseAtlas(atlas);
        }
        shown.clear();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        director->getTextureCache()->removeAllTextures();
    }
}

// An update may also put a new file in front of the one a name found (the storage folder before the
// bundle): the sheet, its texture and the font read by those names are the new files', whichever
// folder they were read from first, while a picture of a file nothing shadows stays cached.
TEST_F(ReplacedFilesTest, ANameThatNowFindsAnotherFileIsReadAgain)
{
    writeFiles();
    FileUtils::getInstance()->purgeCachedEntries();
    const Reads before = read();
    ASSERT_NE(before.frame, nullptr);
    ASSERT_NE(before.font, nullptr);
    const RefPtr<SpriteFrame> shown(before.frame); // a sprite on the screen holds its frame

    TempDir front;
    ASSERT_TRUE(writePng(front, "sheet.png", 5, 1, redTexels(5)));
    front.write("sheet.plist", oneFrame(3));
    front.write("font.ttf", fileBytes(kFonts + "DejaVuSansMono.ttf"));
    FileUtils::getInstance()->addSearchPath(front.path(), true);
    FileUtils::getInstance()->purgeCachedEntries();
    notifyFilesReplaced({});

    const Reads after = read();
    ASSERT_NE(after.frame, nullptr);
    EXPECT_EQ(after.frame->getRectInPixels().size.width, 3);
    EXPECT_EQ(after.frame->getTexture()->getPixelsWide(), 5);
    EXPECT_NE(after.font, before.font);
    EXPECT_NE(after.advance, before.advance);
    EXPECT_EQ(after.other, before.other);
    EXPECT_EQ(shown->getTexture()->getPixelsWide(), 4) << "what is on the screen stays";
}

// A bitmap font's description (glyph "A" at the picture's corner, advancing by advance pixels), as a
// game keeps it in a file of its own.
std::string bitmapFont(int advance)
{
    return R"({"fontSize": 4, "commonHeight": 4, "atlasName": "glyphs.png",
        "fontDefDictionary": {"65": [[0, 0, 4, 4], 0, 0, )" + std::to_string(advance) + R"(]}, "kerningDict": {}})";
}

// What a bitmap-font label shows: the advance of its "A" and the width of its glyph picture.
struct BitmapFontUse {
    int advance = -1;
    int pictureWide = -1;
};

BitmapFontUse useOf(Label* label)
{
    BitmapFontUse use;
    FontAtlas* atlas = label ? label->getFontAtlas() : nullptr;
    LetterDefinition letter;
    if (atlas && atlas->getLetterDefinition(U'A', &letter) && atlas->getTexture(0)) {
        use.advance = static_cast<int>(letter.xAdvance);
        use.pictureWide = atlas->getTexture(0)->getPixelsWide();
    }
    return use;
}

// A bitmap font is two files, its description and its glyph picture, and an update may replace either
// alone: a label made afterwards takes the new one with the other unchanged, whether the labels made
// before still show (their font stays as it was) or are gone.
TEST_F(ReplacedFilesTest, ABitmapFontLabelMadeAfterAnUpdateUsesTheNewFileOfTheTwo)
{
    const struct {
        const char* replaced;
        std::function<void(const TempDir&)> replace;
        BitmapFontUse after;
    } replacements[] = {
        {"font.json", [](const TempDir& dir) { dir.write("font.json", bitmapFont(7)); }, {7, 8}},
        {"glyphs.png", [](const TempDir& dir) { writePng(dir, "glyphs.png", 16, 4, redTexels(64)); }, {5, 16}},
    };
    // The game reads the description and makes the frame from the picture, as it does at its start.
    const auto makeLabel = [] {
        SpriteFrame* frame = SpriteFrame::create("glyphs.png", Rect(0, 0, 4, 4));
        EXPECT_NE(frame, nullptr);
        frame->retain(); // the label takes one reference over
        return RefPtr<Label>(
            Label::createWithBMFont(FileUtils::getInstance()->getStringFromFile("font.json"), "AA", frame));
    };
    for (const auto& replacement : replacements) {
        for (const bool earlierLabelShows : {true, false}) {
            SCOPED_TRACE(std::string(replacement.replaced) + (earlierLabelShows ? ", earlier label shows" : ""));
            folder.write("font.json", bitmapFont(5));
            ASSERT_TRUE(writePng(folder, "glyphs.png", 8, 4, redTexels(32)));
            FileUtils::getInstance()->purgeCachedEntries();
            RefPtr<Label> before = makeLabel();
            ASSERT_EQ(useOf(before.get()).advance, 5);
            ASSERT_EQ(useOf(before.get()).pictureWide, 8);

            replacement.replace(folder);
            FileUtils::getInstance()->purgeCachedEntries();
            notifyFilesReplaced({folder.path() + replacement.replaced});
            if (!earlierLabelShows) {
                before.reset();
            }
            AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

            const RefPtr<Label> after = makeLabel();
            EXPECT_EQ(useOf(after.get()).advance, replacement.after.advance);
            EXPECT_EQ(useOf(after.get()).pictureWide, replacement.after.pictureWide);
            if (before) {
                EXPECT_EQ(useOf(before.get()).advance, 5) << "what shows stays as it was";
                EXPECT_EQ(useOf(before.get()).pictureWide, 8);
            }
            before.reset();
            director->getTextureCache()->removeAllTextures();
        }
    }
}

} // namespace
} // namespace qf::test
