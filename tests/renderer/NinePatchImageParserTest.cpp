/*
 * Checks how cap insets are read from the opaque border pixels of a nine-patch image, and which
 * file names count as nine-patch. Each case paints runs into a blank pixel buffer, loads it into
 * an image, parses a frame of it and compares the resulting rectangle. Insets come out relative to
 * the frame and divided by the director's content scale factor, which is process-wide state reset
 * after each fixture test.
 */
#include "core/base/Director.h"
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace qf::test {
namespace {

// A transparent RGBA image with opaque runs in the top row and the left column.
struct MarkedImage {
    int width;
    int height;
    std::vector<unsigned char> pixels;

    MarkedImage(int imageWidth, int imageHeight)
        : width(imageWidth), height(imageHeight), pixels(static_cast<size_t>(imageWidth * imageHeight * 4), 0)
    {
    }

    // Only the alpha byte is set, the fourth of each pixel: in a 20-wide image, (5, 0) is byte 23.
    // Coordinates are not checked, so x must stay below width or the mark lands in the next row.
    void mark(int x, int y) { pixels[static_cast<size_t>((y * width + x) * 4 + 3)] = 255; }
    // Both ends are inclusive, so 5 to 14 marks ten pixels.
    void markRow(int y, int from, int to)
    {
        for (int x = from; x <= to; ++x) {
            mark(x, y);
        }
    }
    void markColumn(int x, int from, int to)
    {
        for (int y = from; y <= to; ++y) {
            mark(x, y);
        }
    }
    void load(Image* image) const
    {
        // A failed assertion returns from load only; the calling test carries on with the image as
        // it is.
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8,
                                           false));
    }
};

class NinePatchImageParserTest : public ::testing::Test {
protected:
    void TearDown() override { Director::getInstance()->setContentScaleFactor(1.0f); }

    static Rect insetsOf(const MarkedImage& marked, const Rect& frame, bool rotated = false)
    {
        Image image;
        marked.load(&image);
        // The parser is given the address of a local image, so the insets must be computed before
        // this function returns.
        NinePatchImageParser parser(&image, frame, rotated);
        return parser.computeCapInsets();
    }
};

void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height);
}

TEST(NinePatchFileNameTest, OnlyNamesEndingInTheExactSuffixQualify)
{
    struct Case {
        const char* path;
        bool expected;
    };
    // The suffix must end the name, match in case and follow at least one other character, which
    // is why a bare ".9.png" fails.
    for (const Case& test : {Case{"button.9.png", true}, Case{"ui/a.9.png", true}, Case{"b.9.png", true},
                             Case{".9.png", false}, Case{"button.9.PNG", false}, Case{"button.png", false},
                             Case{"button.9.png.bak", false}, Case{"", false}}) {
        EXPECT_EQ(NinePatchImageParser::isNinePatchFileName(test.path), test.expected) << test.path;
    }
}

TEST_F(NinePatchImageParserTest, MarkersGiveTheInsetsInPoints)
{
    MarkedImage marked(20, 20);
    marked.markRow(0, 5, 14);
    marked.markColumn(0, 6, 13);
    const Rect frame(0, 0, 20, 20);

    expectRect(insetsOf(marked, frame), Rect(5, 6, 10, 8));
    Director::getInstance()->setContentScaleFactor(2.0f);
    // The same markers at scale 2 give half of each number: 5, 6, 10, 8 become 2.5, 3, 5, 4.
    expectRect(insetsOf(marked, frame), Rect(2.5f, 3, 5, 4));
}

TEST_F(NinePatchImageParserTest, MissingMarkersAndEmptyFramesGiveZero)
{
    MarkedImage marked(20, 20);
    marked.markColumn(0, 6, 13);
    // Each axis is read on its own: without a top run x and width are 0, while the left run 6..13
    // still gives 6 and 8.
    expectRect(insetsOf(marked, Rect(0, 0, 20, 20)), Rect(0, 6, 0, 8));
    expectRect(insetsOf(marked, Rect(0, 0, 0, 0)), Rect(0, 0, 0, 0));
    expectRect(insetsOf(marked, Rect(0, 0, -3, -3)), Rect(0, 0, 0, 0));
}

TEST_F(NinePatchImageParserTest, MarkersRunningEdgeToEdgeStayNonNegative)
{
    // In an atlas the frame's neighbour continues the run past the frame's edge.
    MarkedImage marked(30, 30);
    marked.markRow(0, 4, 29);
    marked.markColumn(0, 3, 29);
    const Rect insets = insetsOf(marked, Rect(0, 0, 20, 20));
    // Runs are cut at the frame's edge, not the image's: 20 - 4 = 16 and 20 - 3 = 17.
    expectRect(insets, Rect(4, 3, 16, 17));
    // The whole row opaque from the corner on.
    MarkedImage full(10, 10);
    full.markRow(0, 0, 9);
    full.markColumn(0, 0, 9);
    expectRect(insetsOf(full, Rect(0, 0, 10, 10)), Rect(0, 0, 10, 10));
}

TEST_F(NinePatchImageParserTest, FrameInsideAnAtlasIsScannedFromItsOrigin)
{
    MarkedImage marked(40, 30);
    marked.markRow(10, 15, 20); // frame x 12..31: run at 3..8
    marked.markColumn(12, 14, 17); // frame y 10..29: run at 4..7
    expectRect(insetsOf(marked, Rect(12, 10, 20, 20)), Rect(3, 4, 6, 4));
}

TEST_F(NinePatchImageParserTest, RotatedFrameSwapsTheBorders)
{
    // A frame stored rotated: its top border is read along the frame's height, its left border
    // down the last column of the stored frame.
    MarkedImage marked(10, 16);
    marked.markRow(0, 2, 5);        // top: run 2..5 over frame height 8
    marked.markColumn(7, 3, 9);     // left: column x0 + 8 - 1, run 3..9 over frame width 10
    // The stored block is 8 wide and 10 high. The column run 3..9 gives the width 7; the row run
    // 2..5 gives the height 4, with y counted from the far end: 8 - 6 = 2.
    const Rect insets = insetsOf(marked, Rect(0, 0, 10, 8), true);
    expectRect(insets, Rect(10, 8 - 6, 7, 4));
}

TEST_F(NinePatchImageParserTest, ImagesWithoutRgbaPixelsGiveZero)
{
    Image empty;
    NinePatchImageParser parser(&empty, Rect(0, 0, 4, 4), false);
    expectRect(parser.computeCapInsets(), Rect::ZERO);
    NinePatchImageParser noImage;
    expectRect(noImage.computeCapInsets(), Rect::ZERO);
}

} // namespace
} // namespace qf::test
