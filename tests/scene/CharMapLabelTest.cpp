/*
 * Checks labels whose glyphs are equal cells of one picture, given as a texture, as an image file,
 * or through a property list that names the image. The three sources carry the same ten coloured
 * digit cells and go through expectDigits, so they must give the same pixels, size and label type.
 */
#include "LabelFixture.h"

#include "renderer/Image.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Ten 10 × 10 cells in a row, cell d filled with cellColor(d).
std::vector<uint8_t> digitCells()
{
    // Four bytes a pixel, row after row, 4000 in all. The rows are alike, so the picture looks the
    // same whichever way up it is read.
    std::vector<uint8_t> bytes;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 100; ++column) {
            const Pixel color = cellColor(column / 10);
            bytes.insert(bytes.end(), color.begin(), color.end());
        }
    }
    return bytes;
}

// An empty name leaves the textureFilename key out altogether. The first character, 48, is the '0'
// that the other sources pass directly.
std::string charMapList(const std::string& textureFile)
{
    std::string list = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>)";
    if (!textureFile.empty()) {
        list += "<key>textureFilename</key><string>" + textureFile + "</string>";
    }
    return list + R"(<key>itemWidth</key><integer>10</integer>
<key>itemHeight</key><integer>10</integer><key>firstChar</key><integer>48</integer></dict></plist>)";
}

class CharMapLabelTest : public LabelDrawTest {
protected:
    // A cell is found by the distance from the first character: '9' is cell 9 and '0' is cell 0.
    // Letters are 10 wide, so x = 5, 15 and 25 are their centres and 35 lies past the end.
    // ASSERT_NE needs a void function and leaves just this helper.
    void expectDigits(Label* label)
    {
        ASSERT_NE(label, nullptr);
        label->setString("907");
        showAt(label, 0, 0);
        EXPECT_TRUE(pixelNear(pixel(5, 5), cellColor(9)));
        EXPECT_TRUE(pixelNear(pixel(15, 5), cellColor(0)));
        EXPECT_TRUE(pixelNear(pixel(25, 5), cellColor(7)));
        EXPECT_TRUE(pixelNear(pixel(35, 5), kBlack));
        EXPECT_EQ(label->getContentSize(), Size(30, 10));
        EXPECT_EQ(label->getLabelType(), Label::LabelType::CHARMAP);
    }

    TempDir files;
};

TEST_F(CharMapLabelTest, FromATexture)
{
    expectDigits(Label::createWithCharMap(makeTexture("digits", 100, 10, digitCells()), 10, 10, '0'));
}

TEST_F(CharMapLabelTest, FromAnImageFile)
{
    auto* image = new Image();
    image->initWithRawData(digitCells().data(), 100 * 10 * 4, 100, 10, 8, false);
    ASSERT_TRUE(image->saveToFile(files.path() + "digits.png", false));
    image->release();
    expectDigits(Label::createWithCharMap(files.path() + "digits.png", 10, 10, '0'));
}

TEST_F(CharMapLabelTest, FromAPropertyListBesideItsImage)
{
    // The list names its image without a folder, while the image is saved in fonts/, so the name
    // must be resolved beside the list.
    const std::string list = files.write("fonts/digits.plist", charMapList("digits.png"));
    auto* image = new Image();
    image->initWithRawData(digitCells().data(), 100 * 10 * 4, 100, 10, 8, false);
    ASSERT_TRUE(image->saveToFile(files.path() + "fonts/digits.png", false));
    image->release();
    expectDigits(Label::createWithCharMap(list));

    EXPECT_EQ(Label::createWithCharMap(files.path() + "fonts/missing.plist"), nullptr);
    EXPECT_EQ(Label::createWithCharMap(files.write("fonts/nameless.plist", charMapList(""))), nullptr)
        << "without an image name the folder itself is no image";
}

} // namespace
} // namespace qf::test
