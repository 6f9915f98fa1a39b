/*
 * Checks how script objects turn into native records and back: font definitions, TTF
 * configurations, accelerations and downloader hints, plus download tasks, manifest assets and
 * uniforms in the direction of script only. A test evaluates a script literal, hands the resulting
 * se::Value to a converter and compares the native fields; the other direction is compared as JSON
 * text. The converters treat missing or mistyped properties differently: some write defaults, some
 * leave the field alone, and some fail and reset the whole record. Several tests pass one record
 * through a series of conversions, so what an earlier call left behind is part of what a later
 * check expects.
 */
#include "script/ScriptEngineFixture.h"

#include "assets-update/Manifest.h"
#include "core/events/Acceleration.h"
#include "network/Downloader.h"
#include "renderer/GLProgram.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/TTFConfig.h"
#include "scripting/script-engine/Conversions.h"

#include <cstring>
#include <string>

namespace qf::test {
namespace {

class ConversionsRecordsTest : public ScriptEngineTest {
protected:
    // The script's JSON text of a converted value (properties in the order they were set).
    std::string json(const se::Value& value)
    {
        // The value goes through a global because the evaluated script text can only reach it by
        // name. Each call overwrites the previous one.
        global()->setProperty("__converted", value);
        return evalValue("JSON.stringify(__converted)").toStringForce();
    }

    // Converts into a new definition each time, so nothing from an earlier script can show up in
    // the result. The check inside is an EXPECT because ASSERT returns without a value, which a
    // function with a result does not allow; after a failure the caller still gets the definition
    // and goes on.
    qf::FontDefinition fontDefinitionOf(const char* script)
    {
        qf::FontDefinition definition;
        EXPECT_TRUE(seval_to_FontDefinition(evalValue(script), &definition)) << script;
        return definition;
    }
};

TEST_F(ConversionsRecordsTest, EmptyFontDefinitionTakesTheDefaults)
{
    qf::FontDefinition definition;
    // These starting values differ from the defaults, so the checks below tell a field that was
    // written from one that was left alone. An empty object resets the effects and the fill colour
    // but keeps the dimensions and the overflow.
    definition.shadow.enabled = true;
    definition.stroke.enabled = true;
    definition.fillColor = qf::Color3B::RED;
    definition.dimensions = qf::Size(7, 8);
    definition.overflow = 2;
    ASSERT_TRUE(seval_to_FontDefinition(evalValue("({})"), &definition));
    EXPECT_EQ(definition.fontName, "Arial");
    EXPECT_EQ(definition.fontSize, 32);
    EXPECT_EQ(definition.horizontalAlignment, qf::TextHAlignment::LEFT);
    EXPECT_EQ(definition.verticalAlignment, qf::TextVAlignment::TOP);
    EXPECT_EQ(definition.fillColor, qf::Color3B::WHITE);
    EXPECT_FALSE(definition.shadow.enabled);
    EXPECT_FALSE(definition.stroke.enabled);
    EXPECT_EQ(definition.dimensions, qf::Size(7, 8)) << "untouched without both bounds";
    EXPECT_EQ(definition.overflow, 2) << "not part of the script shape";

    // A string is not an object, so the conversion fails before it writes the name: the marker
    // survives instead of turning into "Arial".
    definition.fontName = "kept";
    EXPECT_FALSE(seval_to_FontDefinition(evalValue("'Arial'"), &definition));
    EXPECT_EQ(definition.fontName, "kept");
}

TEST_F(ConversionsRecordsTest, FontDefinitionPropertiesAndTheirFallbacks)
{
    // An empty name and a text as size both count as absent and give the defaults. The alignment
    // is cut to its low 8 bits: 258 is 256 + 2, which leaves 2. One bound alone is ignored, so the
    // size stays zero.
    qf::FontDefinition d = fontDefinitionOf("({fontName: '', fontSize: 'big', textAlign: 258, verticalAlign: 2,"
                                            " boundingWidth: 100})");
    EXPECT_EQ(d.fontName, "Arial");
    EXPECT_EQ(d.fontSize, 32);
    EXPECT_EQ(static_cast<int>(d.horizontalAlignment), 2) << "kept in 8 bits";
    EXPECT_EQ(d.verticalAlignment, qf::TextVAlignment::BOTTOM);
    EXPECT_EQ(d.dimensions, qf::Size::ZERO);

    // The fraction of the font size is dropped, 18.9 becoming 18. The fill style has no b, so the
    // colour conversion fails, yet the whole call still succeeds. The result is then black, not
    // the white used when fillStyle is missing altogether.
    d = fontDefinitionOf("({fontName: 'Marker Felt', fontSize: 18.9, fillStyle: {r: 10, g: 20}, boundingWidth: 100,"
                         " boundingHeight: 50})");
    EXPECT_EQ(d.fontName, "Marker Felt");
    EXPECT_EQ(d.fontSize, 18);
    EXPECT_EQ(d.fillColor, qf::Color3B::BLACK) << "a failing fill colour leaves black";
    EXPECT_EQ(d.dimensions, qf::Size(100, 50));

    // The lone X of 9 is dropped rather than combined with a default Y. Blur and opacity fall back
    // to 1 independently of the offset.
    d = fontDefinitionOf("({shadowEnabled: true, shadowOffsetX: 9})");
    EXPECT_TRUE(d.shadow.enabled);
    EXPECT_EQ(d.shadow.offset, qf::Size(5, 5)) << "the offset needs both components";
    EXPECT_EQ(d.shadow.blur, 1.0f);
    EXPECT_EQ(d.shadow.opacity, 1.0f);

    d = fontDefinitionOf("({shadowEnabled: true, shadowOffsetX: 2, shadowOffsetY: -3, shadowBlur: 4, shadowOpacity: 0.5})");
    EXPECT_EQ(d.shadow.offset, qf::Size(2, -3));
    EXPECT_EQ(d.shadow.blur, 4.0f);
    EXPECT_EQ(d.shadow.opacity, 0.5f);

    // Both 1 and 'yes' are truthy in script, so a converter that used script truthiness would
    // switch the effects on here.
    d = fontDefinitionOf("({shadowEnabled: 1, strokeEnabled: 'yes'})");
    EXPECT_FALSE(d.shadow.enabled) << "only booleans switch effects";
    EXPECT_FALSE(d.stroke.enabled);

    d = fontDefinitionOf("({strokeEnabled: true})");
    EXPECT_TRUE(d.stroke.enabled);
    EXPECT_EQ(d.stroke.color, qf::Color3B::BLUE);
    EXPECT_EQ(d.stroke.size, 1.0f);

    // The stroke alpha is kept in 8 bits without clamping: 300 - 256 = 44, not 255.
    d = fontDefinitionOf("({strokeEnabled: true, strokeStyle: {r: 1, g: 2, b: 3}, lineWidth: 2.5, strokeAlpha: 300})");
    EXPECT_EQ(d.stroke.color, qf::Color3B(1, 2, 3));
    EXPECT_EQ(d.stroke.size, 2.5f);
    EXPECT_EQ(d.stroke.alpha, 44);
}

TEST_F(ConversionsRecordsTest, FontDefinitionRoundTrip)
{
    qf::FontDefinition d;
    d.fontName = "Helvetica";
    d.fontSize = 24;
    d.horizontalAlignment = qf::TextHAlignment::RIGHT;
    d.verticalAlignment = qf::TextVAlignment::CENTER;
    d.fillColor = qf::Color3B(10, 20, 30);
    d.dimensions = qf::Size(200, 80);
    // The members are given in the order enabled, offset, blur, opacity. The fractions used in
    // this test (0.75, 1.5) are exact in binary, so they print briefly in JSON and compare equal
    // after the trip through script's doubles.
    d.shadow = {true, qf::Size(3, -4), 2.0f, 0.75f};
    d.stroke.enabled = true;
    d.stroke.color = qf::Color3B(7, 8, 9);
    d.stroke.size = 1.5f;
    d.stroke.alpha = 128;

    se::Value script;
    ASSERT_TRUE(FontDefinition_to_seval(d, &script));
    // Color3B has no alpha, so both colours are written with a fixed "a" of 255. The stroke's own
    // alpha of 128 travels separately as strokeAlpha. The text also fixes the order in which the
    // properties are set, so reordering them in the converter breaks this check.
    EXPECT_EQ(json(script),
              "{\"fontName\":\"Helvetica\",\"fontSize\":24,\"textAlign\":2,\"verticalAlign\":1,"
              "\"fillStyle\":{\"r\":10,\"g\":20,\"b\":30,\"a\":255},\"boundingWidth\":200,\"boundingHeight\":80,"
              "\"shadowEnabled\":true,\"shadowOffsetX\":3,\"shadowOffsetY\":-4,\"shadowBlur\":2,\"shadowOpacity\":0.75,"
              "\"strokeEnabled\":true,\"strokeStyle\":{\"r\":7,\"g\":8,\"b\":9,\"a\":255},\"lineWidth\":1.5,"
              "\"strokeAlpha\":128}");

    // Reads the same script object back into a fresh definition; the added "a" properties must not
    // disturb the colours.
    qf::FontDefinition back;
    ASSERT_TRUE(seval_to_FontDefinition(script, &back));
    EXPECT_EQ(back.fontName, d.fontName);
    EXPECT_EQ(back.fontSize, d.fontSize);
    EXPECT_EQ(back.horizontalAlignment, d.horizontalAlignment);
    EXPECT_EQ(back.verticalAlignment, d.verticalAlignment);
    EXPECT_EQ(back.fillColor, d.fillColor);
    EXPECT_EQ(back.dimensions, d.dimensions);
    EXPECT_EQ(back.shadow.offset, d.shadow.offset);
    EXPECT_EQ(back.shadow.blur, d.shadow.blur);
    EXPECT_EQ(back.shadow.opacity, d.shadow.opacity);
    EXPECT_TRUE(back.stroke.enabled);
    EXPECT_EQ(back.stroke.color, d.stroke.color);
    EXPECT_EQ(back.stroke.size, d.stroke.size);
    EXPECT_EQ(back.stroke.alpha, d.stroke.alpha);
}

TEST_F(ConversionsRecordsTest, TTFConfigFromScript)
{
    // This one configuration runs through all the conversions below, and the later checks rely on
    // the path and size set by the first.
    qf::TTFConfig config;
    // The font size keeps its fraction while the outline size is cut to an integer, 2.9 becoming
    // 2. The value 3 selects the custom collection, which is what lets customGlyphs through.
    ASSERT_TRUE(seval_to_TTFConfig(evalValue("({fontFilePath: 'fonts/a.ttf', fontSize: 20.5, outlineSize: 2.9,"
                                             " glyphs: 3, customGlyphs: 'abc', distanceFieldEnable: true})"),
                                   &config));
    EXPECT_EQ(config.fontFilePath, "fonts/a.ttf");
    EXPECT_EQ(config.fontSize, 20.5f);
    EXPECT_EQ(config.outlineSize, 2);
    EXPECT_EQ(config.glyphs, qf::GlyphCollection::CUSTOM);
    ASSERT_NE(config.customGlyphs, nullptr);
    EXPECT_STREQ(config.customGlyphs, "abc");
    EXPECT_TRUE(config.distanceFieldEnabled);

    // A copy made now keeps its text after later conversions.
    const qf::TTFConfig copy = config;
    ASSERT_TRUE(seval_to_TTFConfig(evalValue("({glyphs: 3, customGlyphs: 'xyz'})"), &config));
    EXPECT_STREQ(config.customGlyphs, "xyz");
    EXPECT_STREQ(copy.customGlyphs, "abc");

    // The script does supply a text here, but with collection 2 it is ignored and the earlier
    // 'xyz' is cleared too. Path and size are absent and keep their values from the first
    // conversion.
    ASSERT_TRUE(seval_to_TTFConfig(evalValue("({glyphs: 2, customGlyphs: 'abc'})"), &config));
    EXPECT_EQ(config.glyphs, qf::GlyphCollection::ASCII_LATIN1);
    EXPECT_STREQ(config.customGlyphs, "") << "custom glyphs only for the custom collection";
    EXPECT_EQ(config.fontFilePath, "fonts/a.ttf") << "missing properties leave their fields";
    EXPECT_EQ(config.fontSize, 20.5f);

    // A property of the wrong type is treated like a missing one: the string '9' leaves 20.5 in
    // place, and the number 0 does not switch the distance field off.
    ASSERT_TRUE(seval_to_TTFConfig(evalValue("({glyphs: 3, fontSize: '9', distanceFieldEnable: 0})"), &config));
    EXPECT_STREQ(config.customGlyphs, "") << "an empty custom text is none";
    EXPECT_EQ(config.fontSize, 20.5f);
    EXPECT_TRUE(config.distanceFieldEnabled);
}

// Quiet: an overload set tries a configuration first, and only its binding reports a call that fails.
TEST_F(ConversionsRecordsTest, TTFConfigOfANonObjectFailsWithoutALogLine)
{
    qf::TTFConfig config;
    bool ok = true;
    // Evaluated outside the capture, so that the output compared below comes from the converter
    // alone.
    const se::Value number = evalValue("12");
    const std::string output = captureOutput([&] { ok = seval_to_TTFConfig(number, &config); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, "");
    EXPECT_EQ(config.fontSize, 12.0f);
}

TEST_F(ConversionsRecordsTest, Acceleration)
{
    qf::Acceleration acceleration;
    ASSERT_TRUE(seval_to_Acceleration(evalValue("({x: 0.5, y: -1, z: 9.81, timestamp: 1234.5})"), &acceleration));
    EXPECT_EQ(acceleration.z, 9.81);
    EXPECT_EQ(acceleration.timestamp, 1234.5);

    se::Value script;
    ASSERT_TRUE(Acceleration_to_seval(acceleration, &script));
    EXPECT_EQ(json(script), "{\"x\":0.5,\"y\":-1,\"z\":9.81,\"timestamp\":1234.5}");

    // In turn: a missing timestamp, a component that is a string, a value that is no object, and
    // an array, which has elements but no x, y, z or timestamp properties.
    const char* const malformed[] = {"({x: 1, y: 2, z: 3})", "({x: 1, y: 2, z: '3', timestamp: 4})", "null", "[1, 2, 3, 4]"};
    for (const char* source : malformed) {
        // Sets each field to 7 first. Untouched fields would add up to 28, so a sum of 0 shows
        // that a failing conversion also resets the components it could have read.
        acceleration.x = acceleration.y = acceleration.z = acceleration.timestamp = 7.0;
        EXPECT_FALSE(seval_to_Acceleration(evalValue(source), &acceleration)) << source;
        EXPECT_EQ(acceleration.x + acceleration.y + acceleration.z + acceleration.timestamp, 0.0) << source;
    }
}

TEST_F(ConversionsRecordsTest, DownloaderHints)
{
    qf::network::DownloaderHints hints;
    ASSERT_TRUE(seval_to_DownloaderHints(
        evalValue("({countOfMaxProcessingTasks: 6, timeoutInSeconds: 45, tempFileNameSuffix: '.tmp'})"), &hints));
    EXPECT_EQ(hints.countOfMaxProcessingTasks, 6u);
    EXPECT_EQ(hints.timeoutInSeconds, 45u);
    EXPECT_EQ(hints.tempFileNameSuffix, ".tmp");

    // Missing keys leave their fields as they were.
    ASSERT_TRUE(seval_to_DownloaderHints(evalValue("({timeoutInSeconds: 30})"), &hints));
    EXPECT_EQ(hints.countOfMaxProcessingTasks, 6u);
    EXPECT_EQ(hints.timeoutInSeconds, 30u);
    EXPECT_EQ(hints.tempFileNameSuffix, ".tmp");

    // The first entry shows that a key present with null is an error, although a key that is
    // missing altogether is accepted above.
    const char* const malformed[] = {
        "({countOfMaxProcessingTasks: 6, timeoutInSeconds: null})",
        "({countOfMaxProcessingTasks: '6', timeoutInSeconds: 45, tempFileNameSuffix: '.tmp'})",
        "({countOfMaxProcessingTasks: 6, timeoutInSeconds: 45, tempFileNameSuffix: 1})",
        "undefined",
    };
    for (const char* source : malformed) {
        // Nonzero starting values again: without the reset the two counts would add up to 3 and
        // the suffix would still be "x".
        hints = {1, 2, "x"};
        EXPECT_FALSE(seval_to_DownloaderHints(evalValue(source), &hints)) << source;
        EXPECT_EQ(hints.countOfMaxProcessingTasks + hints.timeoutInSeconds, 0u) << source;
        EXPECT_EQ(hints.tempFileNameSuffix, "") << source;
    }
}

TEST_F(ConversionsRecordsTest, DownloadTasksManifestAssetsAndUniformsToScript)
{
    qf::network::DownloadTask task;
    task.identifier = "id";
    task.requestURL = "https://example.com/a.zip";
    task.storagePath = "/tmp/a.zip";
    se::Value script;
    ASSERT_TRUE(DownloadTask_to_seval(task, &script));
    EXPECT_TRUE(script.isAutoRooted()) << "the new object is rooted while only native code holds it";
    EXPECT_EQ(json(script),
              "{\"identifier\":\"id\",\"requestURL\":\"https://example.com/a.zip\",\"storagePath\":\"/tmp/a.zip\"}");

    qf::extension::ManifestAsset asset;
    asset.md5 = "d41d8cd9";
    asset.path = "res/a.png";
    asset.compressed = true;
    // The size is a float natively, but script prints the whole number without a decimal point, as
    // 1024.
    asset.size = 1024.0f;
    asset.downloadState = 2;
    ASSERT_TRUE(ManifestAsset_to_seval(asset, &script));
    EXPECT_EQ(json(script),
              "{\"md5\":\"d41d8cd9\",\"path\":\"res/a.png\",\"compressed\":true,\"size\":1024,\"downloadState\":2}");

    qf::Uniform uniform;
    // A negative location must arrive as -1, not as a large unsigned number.
    uniform.location = -1;
    uniform.size = 4;
    // GL_FLOAT_VEC4 is 0x8B52, the 35666 in the expected text: script receives the plain GL enum
    // number.
    uniform.type = GL_FLOAT_VEC4;
    uniform.name = "u_color";
    ASSERT_TRUE(uniform_to_seval(uniform, &script));
    EXPECT_EQ(json(script), "{\"location\":-1,\"size\":4,\"type\":35666,\"name\":\"u_color\"}");
}

} // namespace
} // namespace qf::test
