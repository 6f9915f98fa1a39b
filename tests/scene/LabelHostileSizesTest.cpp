// Sizes from script past what a label can draw (huge, negative, NaN, infinite): clamped with a line
// before any layout, so a label's picture stays within what a text bitmap shows and setting the same
// hostile size again lays nothing out.

#include "LabelFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"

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
