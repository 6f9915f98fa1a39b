/*
 * Checks what a Label reports about itself through its getters: defaults, refused values, reset
 * after failure and measured size. Setters only mark the content dirty, and getContentSize or
 * updateContent does the pending layout, so the place of those calls among the setters matters.
 * The last test looks at LabelTTF, a node that holds one Label as its child.
 */
#include "LabelFixture.h"
#include "TestFontWriter.h"

#include "renderer/GLProgramState.h"
#include "scene/label/LabelTTF.h"
#include "support/TempDir.h"

#include <cmath>
#include <string>

namespace qf::test {
namespace {

// A label whose dirty flag the tests can read.
class ProbeLabel : public Label {
public:
    bool contentDirty() const { return _contentDirty; }
};

ProbeLabel* probe()
{
    return createAutoreleased<ProbeLabel>();
}

using LabelModelTest = LabelDrawTest;

TEST_F(LabelModelTest, ANewLabelIsAnEmptySystemFontLabel)
{
    Label* label = Label::create();
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(label->isWrapEnabled());
    EXPECT_FLOAT_EQ(label->getBMFontSize(), -1.0f);
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    label->setTag(5);
    label->setString("hi");
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 5, Label = >hi");
}

TEST_F(LabelModelTest, SettersMarkTheContentDirtyOnlyOnChange)
{
    ProbeLabel* label = probe();
    label->setString("hi");
    // Reading the size lays out the new text and clears the flag that setString raised. Without
    // this call the label would still be dirty at the next check.
    label->getContentSize();
    EXPECT_FALSE(label->contentDirty());
    // These repeat what the label already holds: the same text, and by default a spacing of 0 and
    // top-left alignment.
    label->setString("hi");
    label->setLineSpacing(0);
    label->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP);
    EXPECT_FALSE(label->contentDirty());
    label->setLineSpacing(2);
    EXPECT_TRUE(label->contentDirty());
}

TEST_F(LabelModelTest, DimensionsAndOverflowRules)
{
    Label* label = bitmapFontLabel(u"ab", "ab");
    label->setDimensions(40, 0);
    label->setMaxLineWidth(10);
    EXPECT_FLOAT_EQ(label->getMaxLineWidth(), 40.0f) << "ignored while the label has a width";

    // Wrapping is turned off first, so that it is the overflow mode and not the default that has
    // it on below.
    label->enableWrap(false);
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_TRUE(label->isWrapEnabled());
    label->enableWrap(false);
    EXPECT_TRUE(label->isWrapEnabled()) << "resizing the height needs wrapping";
    // The height of 30 is dropped and reads back as 0, because this mode takes the height from the
    // text.
    label->setDimensions(40, 30);
    EXPECT_FLOAT_EQ(label->getHeight(), 0.0f);

    // The 40 by 10 texture makes four cells of 10 by 10, for '0' to '3', with four bytes a pixel.
    Label* charMap = Label::createWithCharMap(makeTexture("cells", 40, 10, std::vector<uint8_t>(40 * 10 * 4, 255)),
                                              10, 10, '0');
    ASSERT_NE(charMap, nullptr);
    charMap->setOverflow(Label::Overflow::SHRINK);
    EXPECT_EQ(charMap->getOverflow(), Label::Overflow::NONE) << "character maps cannot shrink";
}

TEST_F(LabelModelTest, ValuesOutsideTheEnumerationsAreIgnored)
{
    Label* label = Label::create();
    // One bad argument rejects the whole call: BOTTOM is a valid value, yet the vertical alignment
    // stays at TOP.
    label->setAlignment(static_cast<TextHAlignment>(7), TextVAlignment::BOTTOM);
    label->setOverflow(static_cast<Label::Overflow>(9));
    label->disableEffect(static_cast<LabelEffect>(42));
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::LEFT);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::TOP);
    EXPECT_EQ(label->getOverflow(), Label::Overflow::NONE);
    EXPECT_EQ(label->getLetter(-1), nullptr);
}

TEST_F(LabelModelTest, OutlinedTrueTypeHasNoDistanceField)
{
    // The configuration asks for an outline of 2 and a distance field together. The outline wins,
    // and the stored configuration comes back with the field off.
    Label* label = Label::createWithTTF(ttfConfig(kSansFont, 20, 2, true), "A");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_FALSE(label->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(label->getGLProgram(), GLProgramState::getOrCreateWithGLProgramName("ShaderLabelOutline")->getGLProgram());
}

TEST_F(LabelModelTest, FailedFontChoiceLeavesAnEmptySystemFontLabel)
{
    Label* label = bitmapFontLabel(u"ab", "ab");
    label->setLineSpacing(4);
    // A failure does not bring back the previous bitmap font. The label returns to its starting
    // state, with the spacing of 4 back at 0, so a caller has to set the text again.
    EXPECT_FALSE(label->setCharMap("missing.png", 10, 10, 32));
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_FLOAT_EQ(label->getLineSpacing(), 0.0f);
}

TEST_F(LabelModelTest, UnusableFontFilesFailCreation)
{
    TempDir files;
    const std::string broken = files.write("broken.ttf", std::string(2000, 'x'));
    EXPECT_EQ(Label::createWithTTF("a", files.path() + "missing.ttf", 12), nullptr);
    EXPECT_EQ(Label::createWithTTF("a", broken, 12), nullptr) << "an existing file that is no font fails too";
    EXPECT_EQ(Label::createWithTTF(ttfConfig(broken, 12), "a"), nullptr);
    Label* label = Label::create();
    EXPECT_FALSE(label->setTTFConfig(ttfConfig(broken, 12)));
}

// The trip is not lossless: a stroke size of 2.7 is cut to 2, not rounded to 3, and the shadow
// shows on the label's own getters but not in the definition read back.
TEST_F(LabelModelTest, FontDefinitionRoundTrip)
{
    Label* label = Label::create();
    FontDefinition definition;
    definition.fontName = "Serif";
    definition.fontSize = 18;
    definition.dimensions = Size(50, 20);
    definition.fillColor = Color3B(10, 20, 30);
    definition.fillAlpha = 200;
    definition.horizontalAlignment = TextHAlignment::RIGHT;
    definition.verticalAlignment = TextVAlignment::BOTTOM;
    definition.stroke.enabled = true;
    definition.stroke.size = 2.7f;
    definition.stroke.color = Color3B(255, 0, 0);
    definition.shadow.enabled = true;
    definition.shadow.opacity = 7.0f; // out of range from script: cut to opaque
    definition.shadow.blur = 1e30f;
    label->setFontDefinition(definition);
    EXPECT_EQ(label->getTextColor(), Color4B(10, 20, 30, 200));
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_FLOAT_EQ(label->getShadowColor().a, 1.0f);

    const FontDefinition back = label->getFontDefinition();
    EXPECT_EQ(back.fontName, "Serif");
    EXPECT_EQ(back.fontSize, 18);
    EXPECT_EQ(back.dimensions, Size(50, 20));
    EXPECT_EQ(back.horizontalAlignment, TextHAlignment::RIGHT);
    EXPECT_TRUE(back.stroke.enabled);
    EXPECT_FLOAT_EQ(back.stroke.size, 2.0f);
    EXPECT_EQ(back.stroke.color, Color3B(255, 0, 0));
    EXPECT_FALSE(back.shadow.enabled);
}

TEST_F(LabelModelTest, ItalicsWidenTheContentOnce)
{
    Label* plain = Label::createWithTTF("AB", kSansFont, 20);
    Label* italic = Label::createWithTTF("AB", kSansFont, 20);
    italic->enableItalics();
    EXPECT_FLOAT_EQ(italic->getRotationSkewX(), 12.0f);
    // About 2.10 units, added once to the width of the upright text or to a fixed width.
    const float widening = 20.0f * 0.10510423514469482f;
    EXPECT_FLOAT_EQ(italic->getContentSize().width, plain->getContentSize().width + widening);
    italic->setLineSpacing(3);
    italic->updateContent();
    italic->updateContent();
    EXPECT_FLOAT_EQ(italic->getContentSize().width, plain->getContentSize().width + widening);

    // Also when the layout leaves the size as it was (an empty text that overflows).
    italic->setDimensions(60, 30);
    italic->setOverflow(Label::Overflow::CLAMP);
    EXPECT_FLOAT_EQ(italic->getContentSize().width, 60.0f + widening);
    italic->setString("");
    // Repeated so that a build-up would show: three more additions would give about 68.40 instead
    // of 62.10.
    for (int i = 0; i < 3; ++i) {
        italic->updateContent();
    }
    EXPECT_FLOAT_EQ(italic->getContentSize().width, 60.0f + widening);
}

TEST_F(LabelModelTest, LabelTTFHoldsOneEmptyLabel)
{
    // The initialiser does nothing but report success, so the checks see the node as construction
    // leaves it.
    auto* node = createAutoreleased<LabelTTF>([](LabelTTF*) { return true; });
    ASSERT_EQ(node->getChildrenCount(), 1u);
    Label* inner = node->getRenderLabel();
    EXPECT_EQ(node->getChildren().at(0), inner);
    EXPECT_EQ(inner->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(inner->getString(), "");
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(node->isCascadeColorEnabled());
    EXPECT_TRUE(node->isCascadeOpacityEnabled());
}

} // namespace
} // namespace qf::test
