// Sizes from script past what a label can draw (huge, negative, NaN, infinite): clamped with a line
// before any layout, so a label's picture stays within what a text bitmap shows and setting the same
// hostile size again lays nothing out.

#include "LabelFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/sprites/Sprite.h"

#include <cmath>
#include <functional>
#include <limits>

namespace qf::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSide = static_cast<float>(Device::kMaxTextBitmapSide);
constexpr float kFont = static_cast<float>(Device::kMaxTextFontSize);

class LabelHostileSizesTest : public LabelDrawTest {};

TEST_F(LabelHostileSizesTest, SizesPastWhatALabelDrawsAreClampedWithALineBeforeAnyLayout)
{
    struct Setter {
        const char* what;
        const char* named;
        std::function<void(Label*, float)> set;
        std::function<float(Label*)> get;
        float lowest;
        float largest;
    };
    const Setter setters[] = {
        {"system font size", "font size", [](Label* l, float v) { l->setSystemFontSize(v); },
         [](Label* l) { return l->getSystemFontSize(); }, 0.0f, kFont},
        {"width", "width", [](Label* l, float v) { l->setDimensions(v, 30.0f); },
         [](Label* l) { return l->getDimensions().width; }, 0.0f, kSide},
        {"height", "height", [](Label* l, float v) { l->setDimensions(200.0f, v); },
         [](Label* l) { return l->getDimensions().height; }, 0.0f, kSide},
        {"line width", "line width", [](Label* l, float v) { l->setMaxLineWidth(v); },
         [](Label* l) { return l->getMaxLineWidth(); }, 0.0f, kSide},
        {"outline", "outline size",
         [](Label* l, float v) {
             const double whole = std::isnan(v) ? 0.0 : std::fmax(std::fmin(v, 2.0e9), -2.0e9);
             l->enableOutline(Color4B::BLUE, static_cast<int>(whole));
         },
         [](Label* l) { return l->getOutlineSize(); }, -kInf, kFont},
        {"shadow offset", "shadow offset",
         [](Label* l, float v) { l->enableShadow(Color4B::BLUE, Size(v, 2.0f), 0); },
         [](Label* l) { return l->getShadowOffset().width; }, -kSide, kSide},
    };
    const float values[] = {1.0e9f, 1.0e30f, 65536.0f, 5000.0f, -5.0f, -1.0e9f, kNaN, kInf, -kInf, 12.0f};
    for (const Setter& setter : setters) {
        for (const float value : values) {
            SCOPED_TRACE(std::string(setter.what) + " " + std::to_string(value));
            Label* label = Label::createWithSystemFont("Hostile", "Arial", 20);
            label->getContentSize();
            ::testing::internal::CaptureStdout();
            setter.set(label, value);
            const size_t before = DeviceTextLayout::layoutCount();
            const Size size = label->getContentSize();
            const size_t laidOut = DeviceTextLayout::layoutCount() - before;
            const std::string output = ::testing::internal::GetCapturedStdout();

            // The outline's size is a whole number: what it was given is the value as the setter made it.
            const bool whole = setter.lowest == -kInf;
            const float given = !whole ? value
                                : std::isnan(value)
                                    ? 0.0f
                                    : static_cast<float>(static_cast<int>(std::fmax(std::fmin(value, 2.0e9f), -2.0e9f)));
            const float expected = std::isnan(given) ? std::fmin(std::fmax(0.0f, setter.lowest), setter.largest)
                                                     : std::fmin(std::fmax(given, setter.lowest), setter.largest);
            const float got = setter.get(label);
            if (whole && given < 1.0f) {
                EXPECT_EQ(got, 0.0f) << "no outline below 1";
            } else {
                EXPECT_EQ(got, expected);
            }
            const bool clamped = !(expected == given) && !(whole && given < 1.0f);
            EXPECT_EQ(output.find(std::string("Label: the ") + setter.named) != std::string::npos, clamped) << output;
            EXPECT_LE(size.width, kSide + 2.0f * kFont);
            EXPECT_LE(size.height, kSide + 2.0f * kFont);
            EXPECT_LE(laidOut, 20u);

            // The same size again changes nothing: nothing is laid out.
            setter.set(label, value);
            const size_t again = DeviceTextLayout::layoutCount();
            label->getContentSize();
            EXPECT_EQ(DeviceTextLayout::layoutCount(), again) << "laid out again";
        }
    }
}

// A label whose box is far larger than its text keeps that box, but its pictures (text and shadow)
// hold only what the text needs, where its alignment puts it: the rest would be empty pixels to clear,
// convert and upload every time the text changes.
TEST_F(LabelHostileSizesTest, ABoxFarLargerThanItsTextHoldsOnlyTheTextsPicture)
{
    const struct {
        TextHAlignment horizontal;
        TextVAlignment vertical;
        float centreX;
        float centreY;
    } cases[] = {
        {TextHAlignment::CENTER, TextVAlignment::CENTER, kSide / 2.0f, kSide / 2.0f},
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0.0f, kSide},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, kSide, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.horizontal) * 10 + static_cast<int>(c.vertical));
        Label* label = Label::createWithSystemFont("Hostile", "Arial", 20);
        label->setDimensions(1.0e9f, 1.0e9f);
        label->setAlignment(c.horizontal, c.vertical);
        label->enableShadow(Color4B::RED, Size(6.0f, -6.0f), 0);
        EXPECT_EQ(label->getContentSize(), Size(kSide, kSide));
        Sprite* text = label->getTextSprite();
        Sprite* shadow = label->getShadowSprite();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(shadow, nullptr);
        const Size picture = text->getContentSize();
        EXPECT_LT(picture.width, 120.0f);
        EXPECT_LT(picture.height, 40.0f);
        EXPECT_EQ(shadow->getContentSize(), picture);
        EXPECT_EQ(shadow->getPosition(), text->getPosition() + Vec2(6.0f, -6.0f));
        // The picture stands where the alignment puts the text in the box (the sprites' anchor is
        // their bottom-left corner).
        const Vec2 at = text->getPosition();
        const float nearX = c.centreX == 0.0f ? at.x : c.centreX == kSide ? at.x + picture.width : at.x + picture.width / 2;
        const float nearY = c.centreY == 0.0f ? at.y : c.centreY == kSide ? at.y + picture.height : at.y + picture.height / 2;
        EXPECT_NEAR(nearX, c.centreX, 1.0f);
        EXPECT_NEAR(nearY, c.centreY, 1.0f);
    }
}

// A bitmap-font label's size is clamped the same way.
TEST_F(LabelHostileSizesTest, BitmapFontSizesAreClampedToo)
{
    for (const float value : {1.0e9f, kInf, kNaN, -kInf, -3.0f}) {
        SCOPED_TRACE(value);
        Label* label = bitmapFontLabel(u"ab", "abab");
        ::testing::internal::CaptureStdout();
        label->setBMFontSize(value);
        const Size size = label->getContentSize();
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Label: the font size"), std::string::npos) << output;
        EXPECT_FALSE(std::isnan(label->getRenderingFontSize()));
        EXPECT_LE(label->getRenderingFontSize(), kFont);
        EXPECT_LE(size.width, 4.0f * kFont);
        EXPECT_FALSE(std::isnan(size.width));
    }
}

} // namespace
} // namespace qf::test
