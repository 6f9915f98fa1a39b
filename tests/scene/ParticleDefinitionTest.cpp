/*
 * Builds particle systems from definitions, given as a map of editor keys or as a plist file, and
 * checks the resulting fields, the logged lines and the refusals. gravityDefinition supplies a
 * full map for the tests to alter, and embedded packs image bytes the way textureImageData carries
 * them. A temporary folder on the search path holds images and plists. Tests of log lines capture
 * standard output around create.
 */
#include "ParticleFixture.h"
#include "SheetWriter.h"

#include "core/base/Base64.h"
#include "core/files/FileUtils.h"
#include "scene/particles/ParticleSystemQuad.h"

#include <fstream>
#include <sstream>

namespace qf::test {
namespace {

class ParticleDefinitionTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        FileUtils::getInstance()->addSearchPath(folder.path());
        // dot.png is 2 pixels wide and fire.png 1, so a width of 2 later identifies dot.png. A
        // fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // images.
        ASSERT_TRUE(writePng(folder, "effects/dot.png", 2, 2, texels({kWhite, kRed, kGreen, kBlue})));
        ASSERT_TRUE(writePng(folder, "effects/fire.png", 1, 1, texels({kRed})));
    }

    void TearDown() override
    {
        // The scene goes first, while the file utilities still exist. Destroying that singleton
        // then drops the search path into this test's folder, so it cannot leak into the next
        // test.
        SceneDrawTest::TearDown();
        FileUtils::destroyInstance();
    }

    std::string fileBytes(const std::string& relativePath) const
    {
        // Binary mode keeps the PNG bytes unchanged. The relative path is appended directly, so
        // folder.path() has to end with a separator.
        std::ifstream in(folder.path() + relativePath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string embedded(const std::string& bytes, bool gzip) const
    {
        // Compression comes first and Base64 second, so a loader has to decode the text before it
        // inflates. The flag chooses between gzip and zlib framing.
        const std::string packed = deflateBytes(bytes, gzip);
        return base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    }

    // Every key an editor writes, in gravity mode, with distinct values.
    static ValueMap gravityDefinition()
    {
        ValueMap d;
        const std::pair<const char*, float> numbers[] = {
            {"maxParticles", 42}, {"angle", 30}, {"angleVariance", 5}, {"duration", 2.5f},
            {"blendFuncSource", 770}, {"blendFuncDestination", 1}, {"startColorRed", 0.1f},
            {"startColorGreen", 0.2f}, {"startColorBlue", 0.3f}, {"startColorAlpha", 0.4f},
            {"startColorVarianceRed", 0.01f}, {"startColorVarianceGreen", 0.02f},
            {"startColorVarianceBlue", 0.03f}, {"startColorVarianceAlpha", 0.04f}, {"finishColorRed", 0.5f},
            {"finishColorGreen", 0.6f}, {"finishColorBlue", 0.7f}, {"finishColorAlpha", 0.8f},
            {"finishColorVarianceRed", 0.05f}, {"finishColorVarianceGreen", 0.06f},
            {"finishColorVarianceBlue", 0.07f}, {"finishColorVarianceAlpha", 0.08f}, {"startParticleSize", 12},
            {"startParticleSizeVariance", 2}, {"finishParticleSize", -1}, {"finishParticleSizeVariance", 3},
            {"sourcePositionx", 100}, {"sourcePositiony", 200}, {"sourcePositionVariancex", 7},
            {"sourcePositionVariancey", 8}, {"rotationStart", 10}, {"rotationStartVariance", 11},
            {"rotationEnd", 20}, {"rotationEndVariance", 21}, {"emitterType", 0}, {"gravityx", -3},
            {"gravityy", -9}, {"speed", 55}, {"speedVariance", 6}, {"radialAcceleration", 13},
            {"radialAccelVariance", 14}, {"tangentialAcceleration", 15}, {"tangentialAccelVariance", 16},
            {"particleLifespan", 2}, {"particleLifespanVariance", 0.5f}, {"yCoordFlipped", -1}};
        // Whole numbers such as maxParticles and emitterType are stored as floats too, so create
        // has to convert them.
        for (const auto& [key, value] : numbers) {
            d[key] = Value(value);
        }
        d["rotationIsDir"] = Value(true);
        d["textureFileName"] = Value("effects/dot.png");
        return d;
    }

    TempDir folder;
};

TEST_F(ParticleDefinitionTest, EveryKeyReachesItsField)
{
    ParticleSystemQuad* system = ParticleSystemQuad::create(gravityDefinition());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), 42);
    EXPECT_FLOAT_EQ(system->getAngle(), 30);
    EXPECT_FLOAT_EQ(system->getAngleVar(), 5);
    EXPECT_FLOAT_EQ(system->getDuration(), 2.5f);
    EXPECT_EQ(system->getBlendFunc(), (BlendFunc{770, 1}));
    EXPECT_FLOAT_EQ(system->getStartColor().b, 0.3f);
    EXPECT_FLOAT_EQ(system->getStartColorVar().a, 0.04f);
    EXPECT_FLOAT_EQ(system->getEndColor().r, 0.5f);
    EXPECT_FLOAT_EQ(system->getEndColorVar().g, 0.06f);
    EXPECT_FLOAT_EQ(system->getStartSize(), 12);
    EXPECT_FLOAT_EQ(system->getStartSizeVar(), 2);
    EXPECT_FLOAT_EQ(system->getEndSize(), -1);
    EXPECT_FLOAT_EQ(system->getEndSizeVar(), 3);
    EXPECT_EQ(system->getPosition(), Vec2(100, 200)) << "the source position places the node";
    EXPECT_EQ(system->getSourcePosition(), Vec2::ZERO);
    EXPECT_EQ(system->getPosVar(), Vec2(7, 8));
    EXPECT_FLOAT_EQ(system->getStartSpin(), 10);
    EXPECT_FLOAT_EQ(system->getStartSpinVar(), 11);
    EXPECT_FLOAT_EQ(system->getEndSpin(), 20);
    EXPECT_FLOAT_EQ(system->getEndSpinVar(), 21);
    EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
    EXPECT_EQ(system->getGravity(), Vec2(-3, -9));
    EXPECT_FLOAT_EQ(system->getSpeed(), 55);
    EXPECT_FLOAT_EQ(system->getSpeedVar(), 6);
    EXPECT_FLOAT_EQ(system->getRadialAccel(), 13);
    EXPECT_FLOAT_EQ(system->getRadialAccelVar(), 14);
    EXPECT_FLOAT_EQ(system->getTangentialAccel(), 15);
    EXPECT_FLOAT_EQ(system->getTangentialAccelVar(), 16);
    EXPECT_TRUE(system->getRotationIsDir());
    EXPECT_FLOAT_EQ(system->getLife(), 2);
    EXPECT_FLOAT_EQ(system->getLifeVar(), 0.5f);
    // No key sets the rate; it follows from 42 particles over a life of 2 seconds, which is 21.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 21);
    EXPECT_EQ(system->getYCoordFlipped(), -1);
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 2);
}

TEST_F(ParticleDefinitionTest, RadiusKeysReadIntegersWithAConfigName)
{
    for (bool named : {false, true}) {
        ValueMap d = gravityDefinition();
        // Switches to radius mode; the gravity keys stay in the map and do not hinder loading.
        d["emitterType"] = Value(1);
        d["maxRadius"] = Value(100.7f);
        d["maxRadiusVariance"] = Value(4.5f);
        d["minRadius"] = Value(10.5f);
        d["rotatePerSecond"] = Value(33.9f);
        d["rotatePerSecondVariance"] = Value(1.5f);
        if (named) {
            d["configName"] = Value("spark");
        }
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        ASSERT_NE(system, nullptr);
        // With a configName, three keys lose their fraction by truncation, not rounding: 100.7
        // becomes 100, 10.5 becomes 10 and 33.9 becomes 33. The variances keep theirs, so 4.5 and
        // 1.5 are expected in both rounds.
        EXPECT_FLOAT_EQ(system->getStartRadius(), named ? 100.0f : 100.7f);
        EXPECT_FLOAT_EQ(system->getEndRadius(), named ? 10.0f : 10.5f);
        EXPECT_FLOAT_EQ(system->getRotatePerSecond(), named ? 33.0f : 33.9f);
        EXPECT_FLOAT_EQ(system->getStartRadiusVar(), 4.5f);
        EXPECT_FLOAT_EQ(system->getEndRadiusVar(), 0.0f) << "absent minRadiusVariance";
        EXPECT_FLOAT_EQ(system->getRotatePerSecondVar(), 1.5f);
    }
}

TEST_F(ParticleDefinitionTest, MissingKeysReadAsZeroAndAreNotInserted)
{
    ValueMap d;
    d["maxParticles"] = Value(5);
    d["textureFileName"] = Value("effects/dot.png");
    ParticleSystemQuad* system = ParticleSystemQuad::create(d);
    ASSERT_NE(system, nullptr);
    // Lookups must not add absent keys to the caller's map, as operator[] would.
    EXPECT_EQ(d.size(), 2u);
    // This key is the exception to reading as 0: absent it gives 1, while an explicit 0, tried
    // below, stays 0.
    EXPECT_EQ(system->getYCoordFlipped(), 1);
    EXPECT_EQ(system->getLife(), 0.0f);
    // The rate is 5 particles divided by a life of 0, which is infinite in floating point. The
    // update that follows still has to end.
    EXPECT_TRUE(std::isinf(system->getEmissionRate()));
    system->update(0.1f);
    EXPECT_EQ(system->getParticleCount(), 0) << "every slot filled and emptied in the same update";

    d["yCoordFlipped"] = Value(0);
    EXPECT_EQ(ParticleSystemQuad::create(d)->getYCoordFlipped(), 0);

    // A count whose buffers would overflow is capped.
    d["maxParticles"] = Value(2000000000);
    // Two billion itself fits a 32-bit int; it is the buffer sizes derived from it that would not.
    EXPECT_EQ(ParticleSystemQuad::create(d)->getTotalParticles(), ParticleSystem::kMaxTotalParticles);
}

TEST_F(ParticleDefinitionTest, EmbeddedImagesInflateFromZlibAndGzip)
{
    const std::string png = fileBytes("effects/dot.png");
    for (bool gzip : {false, true}) {
        ValueMap d = gravityDefinition();
        // dot.png exists on disk with the same width, so leaving its name in would let the test
        // pass without the embedded data being read.
        d.erase("textureFileName");
        d["textureImageData"] = Value(embedded(png, gzip));
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        ASSERT_NE(system, nullptr) << gzip;
        ASSERT_NE(system->getTexture(), nullptr);
        EXPECT_EQ(system->getTexture()->getPixelsWide(), 2);
    }
}

TEST_F(ParticleDefinitionTest, DefinitionsWithoutAUsableTextureFail)
{
    const std::string png = fileBytes("effects/dot.png");
    struct Case {
        const char* name;
        const char* fileName;
        std::string imageData;
    };
    // The rows fail at successive stages: no source at all, a file that is not found with nothing
    // to fall back on, Base64 decoding, inflating, and finally reading the inflated bytes as an
    // image.
    const Case cases[] = {
        {"no texture at all", nullptr, ""},
        {"a missing file, no image", "effects/none.png", ""},
        {"not Base64", nullptr, "%%%%"},
        {"not compressed", nullptr, base64Encode(reinterpret_cast<const unsigned char*>(png.data()), png.size())},
        {"no image inside", nullptr, embedded("just words", true)},
    };
    for (const Case& c : cases) {
        ValueMap d = gravityDefinition();
        d.erase("textureFileName");
        // A null name leaves the key out, which is a different input from a name that finds no
        // file.
        if (c.fileName) {
            d["textureFileName"] = Value(c.fileName);
        }
        if (!c.imageData.empty()) {
            d["textureImageData"] = Value(c.imageData);
        }
        EXPECT_EQ(ParticleSystemQuad::create(d), nullptr) << c.name;
    }

    ValueMap unknownMode = gravityDefinition();
    // The texture here is usable, so the refusal can come only from the mode, which is neither 0
    // (gravity) nor 1 (radius).
    unknownMode["emitterType"] = Value(2);
    EXPECT_EQ(ParticleSystemQuad::create(unknownMode), nullptr);
}

// Definitions as the effect editors write them load without a line: keys an editor leaves out whose 0
// is what it means (spin in files written before editors had it, turning to the direction, which
// most never write, the end radius variance) are not missing. A key whose absence changes the effect
// (its end alpha) is still named.
TEST_F(ParticleDefinitionTest, DefinitionsAsEditorsWriteThemLoadWithoutALine)
{
    // The keys of a Particle Designer 2 file, every mode's: what gravityDefinition holds, less
    // rotationIsDir, and the radius keys, its config name and its texture.
    const auto designer2 = [](int emitterType) {
        std::string body;
        // The two skipped entries hold a bool and a text; the others are numbers that can be
        // written as reals. emitterType is replaced by the argument, so one map serves both modes.
        for (const auto& [key, value] : gravityDefinition()) {
            if (key != "rotationIsDir" && key != "textureFileName") {
                body += plist::real(key, key == "emitterType" ? static_cast<float>(emitterType) : value.asFloat());
            }
        }
        for (const char* key : {"maxRadius", "maxRadiusVariance", "minRadius", "minRadiusVariance", "rotatePerSecond",
                                "rotatePerSecondVariance"}) {
            body += plist::real(key, 4.0f);
        }
        // The texture name has no folder because the plist is written to effects/, next to
        // dot.png.
        return body + plist::string("configName", "spark") + plist::string("textureFileName", "dot.png");
    };
    // The body without the entries of keys (a key and the value after it).
    const auto without = [](std::string body, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            // Each listed key must occur in the body.
            const size_t at = body.find(plist::key(key));
            // The search starts behind the whole key element, so the key's own closing tag is not
            // taken for the value's. The inner find reaches the value's closing tag and the outer
            // one its final bracket; the + 1 below erases that bracket too. This suits values that
            // have a closing tag, as the reals and strings removed here do.
            const size_t valueEnd = body.find('>', body.find("</", at + plist::key(key).size()));
            body.erase(at, valueEnd + 1 - at);
        }
        return body;
    };
    const struct {
        const char* editor;
        std::string body;
        const char* missing; // null: no line
    } files[] = {
        {"Particle Designer 2, gravity", designer2(0), nullptr},
        {"Particle Designer 2, radius", designer2(1), nullptr},
        {"Particle Designer 1 (no spin, config name, flip or end radius variance)",
         without(designer2(0), {"rotationStart", "rotationStartVariance", "rotationEnd", "rotationEndVariance",
                                "configName", "yCoordFlipped", "minRadiusVariance"}),
         nullptr},
        {"an editor that writes the turn to the direction", designer2(0) + plist::boolean("rotationIsDir", true),
         nullptr},
        {"a file without its end alpha", without(designer2(0), {"finishColorAlpha"}), "finishColorAlpha"},
    };
    for (const auto& file : files) {
        // The rows share one path, so create has to read the file anew in each round.
        folder.write("effects/editor.plist", plist::document(file.body));
        // gtest allows one stdout capture at a time. It is opened just before create and ended
        // just after, ahead of any check, so only create's output is judged and no capture stays
        // open.
        testing::internal::CaptureStdout();
        ParticleSystemQuad* system = ParticleSystemQuad::create("effects/editor.plist");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(system, nullptr) << file.editor << ": " << output;
        if (file.missing) {
            // The key must stand directly between "lacks" and the semicolon, which proves that it
            // is the only one named.
            EXPECT_NE(output.find(std::string("lacks ") + file.missing + "; each reads as 0"), std::string::npos)
                << file.editor << ": " << output;
        } else {
            EXPECT_EQ(output, "") << file.editor;
        }
    }
}

// A definition that lacks keys an editor writes still loads as before (each missing key reads as
// 0), and one line names what is missing; a complete one says nothing.
TEST_F(ParticleDefinitionTest, MissingKeysAreNamedInOneLine)
{
    ValueMap sparse;
    sparse["maxParticles"] = Value(5);
    sparse["textureFileName"] = Value("effects/dot.png");
    // minRadiusVariance is absent as well, yet the expected line leaves it out because its 0 is a
    // normal value. The complete gravity map lacks all radius keys without a line, so only the
    // keys of the mode in use are asked for.
    ValueMap radius = gravityDefinition();
    radius["emitterType"] = Value(1);
    radius["maxRadius"] = Value(50);
    radius["minRadius"] = Value(10);
    const struct {
        const char* what;
        ValueMap definition;
        const char* line; // null: no line
    } cases[] = {
        {"complete", gravityDefinition(), nullptr},
        {"sparse", sparse,
         "ParticleSystem: the definition lacks angle, angleVariance, duration, blendFuncSource, "
         "blendFuncDestination, startColorRed, "},
        {"radius mode without its variances", radius,
         "ParticleSystem: the definition lacks maxRadiusVariance, rotatePerSecond, rotatePerSecondVariance; each "
         "reads as 0\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        ParticleSystemQuad* system = ParticleSystemQuad::create(c.definition);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(system, nullptr) << c.what;
        EXPECT_EQ(output.find("lacks") != std::string::npos, c.line != nullptr) << c.what << ": " << output;
        if (c.line) {
            // The sparse text stops after a few names and pins the order in which they begin; the
            // radius text runs to the line break and so pins the whole list.
            EXPECT_NE(output.find(c.line), std::string::npos) << c.what << ": " << output;
        }
    }
    testing::internal::CaptureStdout();
    folder.write("effects/sparse.plist", plist::document(plist::integer("maxParticles", 3) +
                                                         plist::string("textureFileName", "dot.png")));
    EXPECT_NE(ParticleSystemQuad::create("effects/sparse.plist"), nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ParticleSystem: the definition \"" + folder.path() + "effects/sparse.plist\" lacks angle"),
              std::string::npos)
        << output;
    // With no emitterType the mode reads as 0, gravity, which is why gravityx is among the missing
    // keys.
    EXPECT_NE(output.find("particleLifespan, particleLifespanVariance, gravityx"), std::string::npos) << output;
}

// A blend factor GL refuses would make every draw fail: the default blend's factor takes its place,
// with a line; GL's own factors are kept as they are.
TEST_F(ParticleDefinitionTest, BlendFactorsGlRefusesGiveWayToTheDefaultsWithALine)
{
    // The factors are judged one by one: 12345 gives way to GL_ONE while the valid destination
    // next to it stays. GL_SRC_ALPHA_SATURATE is kept as a source but replaced as a destination.
    // With -1 and 7 both give way, which leaves GL_ONE and GL_ONE_MINUS_SRC_ALPHA.
    const struct {
        int source;
        int destination;
        BlendFunc used;
        bool line;
    } cases[] = {
        {GL_SRC_ALPHA, GL_ONE, {GL_SRC_ALPHA, GL_ONE}, false},
        {GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_CONSTANT_ALPHA, {GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_CONSTANT_ALPHA},
         false},
        {12345, GL_ONE, {GL_ONE, GL_ONE}, true},
        {GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, true},
        {-1, 7, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, true},
    };
    for (const auto& c : cases) {
        ValueMap d = gravityDefinition();
        d["blendFuncSource"] = Value(c.source);
        d["blendFuncDestination"] = Value(c.destination);
        testing::internal::CaptureStdout();
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_NE(system, nullptr) << c.source << ", " << c.destination;
        EXPECT_EQ(system->getBlendFunc(), c.used) << c.source << ", " << c.destination;
        EXPECT_EQ(output.find("is no pair of GL blend factors") != std::string::npos, c.line)
            << c.source << ", " << c.destination << ": " << output;
    }
}

// A definition whose texture file is missing draws with its embedded image; when that image is
// corrupt, the line says so, not that the file is missing.
TEST_F(ParticleDefinitionTest, ACorruptEmbeddedImageIsReportedAsSuch)
{
    const std::string png = fileBytes("effects/dot.png");
    const struct {
        const char* what;
        std::string imageData;
        const char* reason; // null: it loads
    } cases[] = {
        {"a usable image", embedded(png, true), nullptr},
        {"not Base64", "%%%%", "the embedded image is no Base64 text"},
        {"not compressed", base64Encode(reinterpret_cast<const unsigned char*>(png.data()), png.size()),
         "the embedded image does not inflate"},
        {"no image inside", embedded("just words", true), "unknown image format"},
    };
    for (const auto& c : cases) {
        // missing.png is never written, so the load depends on the embedded image alone.
        folder.write("effects/embedded.plist",
                     plist::document(plist::integer("maxParticles", 3) + plist::real("particleLifespan", 1) +
                                     plist::string("textureFileName", "missing.png") +
                                     plist::string("textureImageData", c.imageData)));
        // A texture cached by the usable first row could otherwise satisfy a later row and hide
        // its corrupt image.
        director->getTextureCache()->removeAllTextures();
        testing::internal::CaptureStdout();
        ParticleSystemQuad* system = ParticleSystemQuad::create("effects/embedded.plist");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(system != nullptr, c.reason == nullptr) << c.what;
        EXPECT_EQ(output.find("missing.png"), std::string::npos) << c.what << ": " << output;
        if (c.reason) {
            EXPECT_NE(output.find(std::string("Particles: cannot load \"effects/embedded.plist\": not decodable (") +
                                  c.reason + ")"),
                      std::string::npos)
                << c.what << ": " << output;
        }
    }
}

// An uncompressed 32-bit TGA file of side × side transparent pixels.
std::string tgaFile(int side)
{
    // A TGA header has 18 bytes. Byte 2 is the image type, with 2 for uncompressed true color;
    // bytes 12 to 15 hold width and height, low byte first; byte 16 is the bits per pixel and byte
    // 17 gives 8 alpha bits. A side of 1024 is stored as 0 and 4.
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = static_cast<char>(side & 0xFF);
    header[13] = static_cast<char>(side >> 8);
    header[14] = header[12];
    header[15] = header[13];
    header[16] = 32;
    header[17] = 8;
    // The cast comes first so that the whole product is computed in size_t rather than int.
    return header + std::string(static_cast<size_t>(side) * side * 4, '\0');
}

TEST_F(ParticleDefinitionTest, EmbeddedImagesInflateOnlyUpToTheirCap)
{
    // The two sides lie on either side of the cap: 1024 inflates to 4194304 bytes of pixels plus
    // the header, 2048 to 16777216. All-zero pixels compress to very little, so the limit has to
    // act on the inflated size, not on the length of the text.
    for (const auto& [side, accepted] : {std::pair{1024, true}, std::pair{2048, false}}) {
        ValueMap d = gravityDefinition();
        d.erase("textureFileName");
        d["textureImageData"] = Value(embedded(tgaFile(side), false));
        ParticleSystemQuad* system = ParticleSystemQuad::create(d);
        EXPECT_EQ(system != nullptr, accepted) << side << " pixels a side";
    }
}

TEST_F(ParticleDefinitionTest, TextureNamesAreTakenFromTheDefinitionsFolder)
{
    struct Case {
        const char* textureName;
        const char* loads;
    };
    // Whatever folder the name carries, the texture comes from the folder of the plist: the other/
    // in the second row is dropped, and the effects/ in the third is not doubled.
    const Case cases[] = {{"fire.png", "effects/fire.png"},
                          {"other/fire.png", "effects/fire.png"},
                          {"effects/fire.png", "effects/fire.png"}};
    for (const Case& c : cases) {
        folder.write("effects/fire.plist", plist::document(plist::integer("maxParticles", 3) +
                                                           plist::real("particleLifespan", 1) +
                                                           plist::string("textureFileName", c.textureName)));
        // Every row ends with the same texture key, so without this a row could pass on the
        // texture loaded by the one before.
        director->getTextureCache()->removeAllTextures();
        ParticleSystemQuad* system = ParticleSystemQuad::create("effects/fire.plist");
        ASSERT_NE(system, nullptr) << c.textureName;
        EXPECT_EQ(system->getResourceFile(), folder.path() + "effects/fire.plist");
        EXPECT_EQ(system->getTexture(),
                  director->getTextureCache()->getTextureForKey(folder.path() + c.loads))
            << c.textureName;
    }
    EXPECT_EQ(ParticleSystemQuad::create("effects/missing.plist"), nullptr);
}

TEST_F(ParticleDefinitionTest, TheTextureAdjustsTheBlendFunctionAfterIt)
{
    ValueMap d = gravityDefinition();
    d["blendFuncSource"] = Value(1);
    d["blendFuncDestination"] = Value(771);
    ParticleSystemQuad* system = ParticleSystemQuad::create(d);
    ASSERT_NE(system, nullptr);
    // Whether the loaded texture has premultiplied alpha decides the outcome, so the test asks it
    // instead of assuming one. The same pair from the definition must end as the premultiplied
    // blend in one case and as the non-premultiplied one in the other.
    if (system->getTexture()->hasPremultipliedAlpha()) {
        EXPECT_TRUE(system->isOpacityModifyRGB());
        EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    } else {
        EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    }
}

} // namespace
} // namespace qf::test
