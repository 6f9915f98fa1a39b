/*
 * Checks the process-wide configuration store through its three sources of values: built-in keys,
 * the current GL context and plist files. Values set from code replace what is there, while a
 * loaded file only fills in keys that are still absent. GPU values need a current context before
 * they are gathered, so those tests create one first. One check needs a differently configured
 * driver and therefore runs in a child process, and the event test borrows the shared director and
 * shuts it down again.
 */
#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "support/GlesContext.h"
#include "support/TempDir.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test starts from a fresh store and leaves none behind.
class ConfigurationTest : public testing::Test {
protected:
    void SetUp() override { qf::Configuration::destroyInstance(); }
    void TearDown() override { qf::Configuration::destroyInstance(); }

    // The reference is good only until destroyInstance runs. A test that destroys the store must
    // call this again, which builds a new one, instead of keeping the old reference.
    static qf::Configuration& configuration()
    {
        qf::Configuration* shared = qf::Configuration::getInstance();
        EXPECT_NE(shared, nullptr);
        return *shared;
    }

    // Wraps the given entries in a plist root dictionary and returns what the temporary
    // directory's write gives back, which the tests pass on as the path to load. The entries are
    // inserted as they are, so the caller must supply well-formed XML with key and value elements
    // in pairs.
    std::string writePlist(const std::string& name, const std::string& rootEntries)
    {
        return _dir.write(name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\"><dict>" +
                                    rootEntries + "</dict></plist>\n");
    }

    qf::test::TempDir _dir;
};

// The metadata a file needs before its data is taken. It is a plain C string, so joining it to a
// literal needs a std::string on one side; two character pointers cannot be added.
const char* const kFormatOne = "<key>metadata</key><dict><key>format</key><integer>1</integer></dict>";

TEST_F(ConfigurationTest, NewStoreHoldsTheBuiltInKeysOnly)
{
    qf::Configuration& config = configuration();
    EXPECT_EQ(config.getValue("qf.x.version").asString(), "1.7.0");
    EXPECT_EQ(std::string(qf::qfVersion()), "1.7.0");
    EXPECT_EQ(config.getValue("qf.x.compiled_with_profiler").getType(), qf::Value::Type::BOOLEAN);
    EXPECT_FALSE(config.getValue("qf.x.compiled_with_profiler").asBool());
    EXPECT_TRUE(config.getValue("qf.x.compiled_with_gl_state_cache").asBool());
    EXPECT_EQ(config.getValue("qf.x.build_type").asString(), "RELEASE");

    // Nothing has been gathered from GL yet, so the GPU keys are absent and the getters fall back
    // to zero or false instead of querying a context that may not exist.
    EXPECT_TRUE(config.getValue("gl.vendor").isNull());
    EXPECT_FALSE(config.checkForGLExtension("GL_OES_depth24"));
    EXPECT_FALSE(config.checkForGLExtension(""));
    EXPECT_EQ(config.getMaxTextureSize(), 0);
    EXPECT_FALSE(config.supportsNPOT());
    // The light limits are 1 before any file is loaded, although their keys are not in the store
    // yet; loading a qualifying file is what records them.
    EXPECT_EQ(config.getMaxSupportDirLightInShader(), 1);
    EXPECT_EQ(config.getMaxSupportPointLightInShader(), 1);
    EXPECT_EQ(config.getMaxSupportSpotLightInShader(), 1);
}

TEST_F(ConfigurationTest, ValuesAreStoredReplacedAndDefaulted)
{
    qf::Configuration& config = configuration();
    // The second argument is the answer for an absent key. Once the key is set the default is
    // ignored, as the later read with the same default of 7 shows.
    EXPECT_EQ(config.getValue("game.level", qf::Value(7)).asInt(), 7);
    config.setValue("game.level", qf::Value(3));
    // Replacing a value may change its type too: the integer 3 gives way to a string.
    config.setValue("game.level", qf::Value("five"));
    EXPECT_EQ(config.getValue("game.level", qf::Value(7)).asString(), "five");
    // Built-in keys are not protected from setValue, unlike in a file load, which leaves them
    // alone.
    config.setValue("qf.x.version", qf::Value("9"));
    EXPECT_EQ(config.getValue("qf.x.version").asString(), "9");
    EXPECT_NE(config.getInfo().find("\tgame.level: five\n"), std::string::npos);
}

TEST_F(ConfigurationTest, DestroyingTheInstanceStartsAFreshStore)
{
    configuration().setValue("game.level", qf::Value(3));
    qf::Configuration::destroyInstance();
    EXPECT_TRUE(configuration().getValue("game.level").isNull());
    EXPECT_EQ(configuration().getValue("qf.x.build_type").asString(), "RELEASE");
}

TEST_F(ConfigurationTest, GathersTheGPUInformationFromTheCurrentContext)
{
    // The context must exist before gatherGPUInfo runs and must outlive the direct GL queries
    // below, which supply the expected values.
    qf::test::GlesContext gl;
    ASSERT_TRUE(gl.isValid()) << gl.error();
    qf::Configuration& config = configuration();
    config.gatherGPUInfo();
    // glGetError also clears the error it returns, so this has to be the first GL check after
    // gathering; an error left pending would otherwise be blamed on a later, unrelated call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(config.getValue("gl.vendor").asString(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(config.getValue("gl.renderer").asString(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(config.getValue("gl.version").asString(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_GT(maxTextureSize, 0);
    EXPECT_EQ(config.getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(config.getValue("gl.max_texture_size").asInt(), maxTextureSize);
    EXPECT_GT(config.getMaxTextureUnits(), 0);
    EXPECT_EQ(config.getValue("gl.max_texture_units").asInt(), config.getMaxTextureUnits());
    // Only the type is checked, because the number of samples depends on the driver.
    EXPECT_EQ(config.getValue("gl.max_samples_allowed").getType(), qf::Value::Type::INTEGER);

    // Ties together three views of each feature: the getter, the extension search and the stored
    // key. The getter results are read while the table is built, so the table has to come after
    // gatherGPUInfo. The vertex array entry has no vendor prefix because the search matches
    // substrings, so a name such as GL_OES_vertex_array_object satisfies it.
    const struct {
        const char* key;
        const char* extension;
        bool reported;
    } flags[] = {
        {"gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc", config.supportsPVRTC()},
        {"gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888", config.supportsBGRA8888()},
        {"gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer", config.supportsDiscardFramebuffer()},
        {"gl.supports_vertex_array_object", "vertex_array_object", config.supportsShareableVAO()},
        {"gl.supports_OES_map_buffer", "GL_OES_mapbuffer", config.supportsMapBuffer()},
        {"gl.supports_OES_depth24", "GL_OES_depth24", config.supportsOESDepth24()},
        {"gl.supports_OES_packed_depth_stencil", "GL_OES_packed_depth_stencil",
         config.supportsOESPackedDepthStencil()},
    };
    for (const auto& flag : flags) {
        const bool present = config.checkForGLExtension(flag.extension);
        EXPECT_EQ(flag.reported, present) << flag.key;
        EXPECT_EQ(config.getValue(flag.key).asBool(), present) << flag.key;
    }
    // Mesa's GLES 2 offers these; the test would prove nothing if it did not.
    EXPECT_TRUE(config.supportsShareableVAO());
    EXPECT_TRUE(config.supportsOESDepth24());

    EXPECT_TRUE(config.supportsNPOT());
    EXPECT_TRUE(config.getValue("gl.supports_NPOT").asBool());
    // The stored ETC1 key follows the extension list, while supportsETC is expected to be false
    // whatever that key holds, so the two must not be treated as interchangeable.
    EXPECT_EQ(config.getValue("gl.supports_ETC1").asBool(),
              config.checkForGLExtension("GL_OES_compressed_ETC1_RGB8_texture"));
    EXPECT_FALSE(config.supportsETC());
    EXPECT_EQ(config.getMaxModelviewStackDepth(), 0);
}

TEST_F(ConfigurationTest, ExtensionTestIsASubstringSearch)
{
    qf::test::GlesContext gl;
    ASSERT_TRUE(gl.isValid()) << gl.error();
    qf::Configuration& config = configuration();
    config.gatherGPUInfo();
    // A fragment such as depth24 matches inside GL_OES_depth24. Callers should pass the full name,
    // since a short one can also match a longer, different extension.
    EXPECT_TRUE(config.checkForGLExtension("GL_OES_depth24"));
    EXPECT_TRUE(config.checkForGLExtension("depth24"));
    EXPECT_FALSE(config.checkForGLExtension("GL_QUILLFEN_no_such_extension"));
}

// A GPU without GL_OES_mapbuffer that also rejects the GL_MAX_SAMPLES_APPLE query: Mesa takes
// these overrides only before its first context in the process, so the check runs in a fresh
// process and reports through its exit status.
void gatherOnRestrictedGPU()
{
    // Must come before the context is created, because that is when Mesa reads it. A leading minus
    // removes an extension; the last argument of 1 replaces any value inherited from the
    // environment.
    setenv("MESA_EXTENSION_OVERRIDE",
           "-GL_OES_mapbuffer -GL_EXT_framebuffer_multisample -GL_ARB_framebuffer_object "
           "-GL_EXT_multisampled_render_to_texture",
           1);
    qf::test::GlesContext gl;
    if (!gl.isValid()) {
        std::fprintf(stderr, "no context: %s\n", gl.error().c_str());
        // The exit status tells the outcomes apart: 2 for no context, 3 for a driver that does not
        // reject the query, 1 for failed checks and 0 for success. _Exit ends the process without
        // running destructors or exit handlers, so nothing later can alter the status.
        std::_Exit(2);
    }
    GLint samples = -1;
    glGetIntegerv(0x8D57, &samples);
    // Confirms that the driver really rejects the query, without which the later checks would
    // prove nothing. Reading the error also clears it, so an error found after gatherGPUInfo comes
    // from gathering and not from this probe.
    if (glGetError() == GL_NO_ERROR) {
        std::fprintf(stderr, "the driver accepted the samples query\n");
        std::_Exit(3);
    }
    qf::Configuration* config = qf::Configuration::getInstance();
    config->gatherGPUInfo();
    const GLenum pending = glGetError();
    // Failures are counted instead of ending the process at the first one, so a single run prints
    // each problem to stderr.
    int failures = 0;
    if (pending != GL_NO_ERROR) {
        std::fprintf(stderr, "GL error 0x%04X left pending\n", pending);
        ++failures;
    }
    if (config->checkForGLExtension("GL_OES_mapbuffer") || config->supportsMapBuffer() ||
        config->getValue("gl.supports_OES_map_buffer").asBool()) {
        std::fprintf(stderr, "buffer mapping reported without the extension\n");
        ++failures;
    }
    // A rejected query must end up as 0 samples in the store.
    if (config->getValue("gl.max_samples_allowed").asInt() != 0) {
        std::fprintf(stderr, "rejected samples query stored %d\n", config->getValue("gl.max_samples_allowed").asInt());
        ++failures;
    }
    // Shows that handling the rejected query did not cost the other limits their values.
    if (config->getMaxTextureSize() <= 0) {
        std::fprintf(stderr, "texture size lost\n");
        ++failures;
    }
    std::_Exit(failures == 0 ? 0 : 1);
}

TEST_F(ConfigurationTest, RestrictedGPUReportsNoMappingAndLeavesNoGLError)
{
    // "threadsafe" runs the check in a newly started process, not a fork of this one.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program again and runs this test up to the death
    // check, so SetUp runs there too. Neither it nor the lines above may create a GL context, or
    // the override would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(gatherOnRestrictedGPU(), testing::ExitedWithCode(0), "");
    // The flag is global to the test program, so it is put back for the tests that follow.
    // EXPECT_EXIT does not return on failure, so this line is reached either way.
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST_F(ConfigurationTest, LoadedEventIsSentOnlyForAFileThatQualifies)
{
    qf::Director* director = qf::Director::getInstance();
    qf::EventDispatcher* dispatcher = director->getEventDispatcher();
    // The director enables its dispatcher when it gets a GL view; this test gives it none.
    dispatcher->setEnabled(true);
    // The listener captures this vector by reference, so it has to be removed before the vector
    // goes out of scope.
    std::vector<std::string> received;
    qf::EventListenerCustom* listener = dispatcher->addCustomEventListener(
        "config_file_loaded", [&](qf::EventCustom* event) { received.push_back(event->getEventName()); });

    qf::Configuration& config = configuration();
    config.loadConfigFile(writePlist("empty-data.plist", std::string(kFormatOne) + "<key>data</key><dict><key>game.x</key><true/></dict>"));
    EXPECT_EQ(received, std::vector<std::string>{"config_file_loaded"});
    // Neither a file without data nor a missing file sends the event, so the count stays at the
    // one from the first load.
    config.loadConfigFile(writePlist("no-data.plist", kFormatOne));
    config.loadConfigFile(_dir.path() + "missing.plist");
    EXPECT_EQ(received.size(), 1u);

    dispatcher->removeEventListener(listener);
    // Ending the director takes a call to end followed by one pass of the main loop. Clearing the
    // pool afterwards releases autoreleased objects that would otherwise linger into later tests.
    director->end();
    director->mainLoop();
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(ConfigurationTest, ConfigFileAddsOnlyNewKeys)
{
    qf::Configuration& config = configuration();
    // Set before either file is loaded, so the file's value for the same key has to lose.
    config.setValue("game.set_by_script", qf::Value("script"));
    const std::string first = writePlist("first.plist", std::string(kFormatOne) +
                                                            "<key>data</key><dict>"
                                                            "<key>qf.x.version</key><string>0.0.1</string>"
                                                            "<key>game.set_by_script</key><string>file</string>"
                                                            "<key>game.shared</key><string>first</string>"
                                                            "<key>game.speed</key><real>2.5</real>"
                                                            "<key>game.list</key><array><integer>4</integer></array>"
                                                            "</dict>");
    const std::string second = writePlist("second.plist", std::string(kFormatOne) +
                                                              "<key>data</key><dict>"
                                                              "<key>game.shared</key><string>second</string>"
                                                              "<key>game.only_second</key><true/>"
                                                              "</dict>");
    // Load order decides: game.shared keeps "first" because the key already exists when the second
    // file arrives, yet that file still adds game.only_second. Conflicts are settled key by key,
    // not by refusing the whole file.
    config.loadConfigFile(first);
    config.loadConfigFile(second);
    EXPECT_EQ(config.getValue("qf.x.version").asString(), "1.7.0");
    EXPECT_EQ(config.getValue("game.set_by_script").asString(), "script");
    EXPECT_EQ(config.getValue("game.shared").asString(), "first");
    EXPECT_DOUBLE_EQ(config.getValue("game.speed").asDouble(), 2.5);
    EXPECT_EQ(config.getValue("game.list").getType(), qf::Value::Type::VECTOR);
    EXPECT_TRUE(config.getValue("game.only_second").asBool());
}

TEST_F(ConfigurationTest, ConfigFileSetsOrRecordsTheLightLimits)
{
    qf::Configuration& config = configuration();
    // Covers three cases at once: an integer limit of 4, a limit given as the text "3" that is
    // read as a number, and a point light limit left out. The missing one keeps its value of 1,
    // and the load writes that 1 into the store as an integer.
    const std::string file = writePlist("lights.plist", std::string(kFormatOne) +
                                                            "<key>data</key><dict>"
                                                            "<key>qf.x.3d.max_dir_light_in_shader</key><integer>4</integer>"
                                                            "<key>qf.x.3d.max_spot_light_in_shader</key><string>3</string>"
                                                            "</dict>");
    config.loadConfigFile(file);
    EXPECT_EQ(config.getMaxSupportDirLightInShader(), 4);
    EXPECT_EQ(config.getMaxSupportSpotLightInShader(), 3);
    EXPECT_EQ(config.getMaxSupportPointLightInShader(), 1);
    EXPECT_EQ(config.getValue("qf.x.3d.max_point_light_in_shader").getType(), qf::Value::Type::INTEGER);
    EXPECT_EQ(config.getValue("qf.x.3d.max_point_light_in_shader").asInt(), 1);
}

TEST_F(ConfigurationTest, FormatGivenAsTextIsAccepted)
{
    qf::Configuration& config = configuration();
    // The text "1" counts as format 1, so the check goes by the numeric value and not by the plist
    // type. The text "one" is turned down in the next test.
    config.loadConfigFile(writePlist("text-format.plist",
                                     "<key>metadata</key><dict><key>format</key><string>1</string></dict>"
                                     "<key>data</key><dict><key>game.mode</key><string>hard</string></dict>"));
    EXPECT_EQ(config.getValue("game.mode").asString(), "hard");
}

TEST_F(ConfigurationTest, FilesThatDoNotQualifyChangeNothing)
{
    // Valid data goes with each metadata fault, so a load that wrongly passed the metadata check
    // would add game.mode and show up in the comparison.
    const std::string data = "<key>data</key><dict><key>game.mode</key><string>hard</string></dict>";
    const struct {
        const char* name;
        std::string entries;
    } cases[] = {
        {"no metadata", data},
        {"metadata not a dictionary", "<key>metadata</key><string>format 1</string>" + data},
        {"no format", "<key>metadata</key><dict><key>version</key><integer>1</integer></dict>" + data},
        {"format 2", "<key>metadata</key><dict><key>format</key><integer>2</integer></dict>" + data},
        {"format text", "<key>metadata</key><dict><key>format</key><string>one</string></dict>" + data},
        {"no data", kFormatOne},
        {"data not a dictionary", std::string(kFormatOne) + "<key>data</key><array><string>x</string></array>"},
    };
    for (const auto& c : cases) {
        qf::Configuration& config = configuration();
        // The cases share one store, with no reset between them. That works because each must
        // leave the store as it was, and comparing the full listing catches an added or changed
        // key of whatever name.
        const std::string before = config.getInfo();
        config.loadConfigFile(writePlist("bad.plist", c.entries));
        EXPECT_EQ(config.getInfo(), before) << c.name;
        // A load that qualifies records the light limits even when the file does not mention them,
        // so an absent key shows that the load stopped before that step.
        EXPECT_TRUE(config.getValue("qf.x.3d.max_dir_light_in_shader").isNull()) << c.name;
    }
    qf::Configuration& config = configuration();
    const std::string before = config.getInfo();
    config.loadConfigFile(_dir.path() + "missing.plist");
    config.loadConfigFile(_dir.write("broken.plist", "<plist><dict><key>metadata"));
    EXPECT_EQ(config.getInfo(), before);
}

} // namespace
