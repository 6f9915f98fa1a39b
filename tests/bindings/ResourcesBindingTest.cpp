// Files, configuration values, images, textures and the task pool from script.

#include "bindings/BindingsFixture.h"

#include "core/base/AsyncTaskPool.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace qf::test {
namespace {

using ResourcesBindingTest = BindingsTest;

// One round trip through the script-facing FileUtils: what one call writes into the documents
// folder, another reads back. The steps depend on their order, as the size and byte checks need
// note.txt from the first write, and the rename comes after them because it takes that name away.
TEST_F(ResourcesBindingTest, FileUtilsResolvesReadsAndWrites)
{
    // The path is spliced into a single-quoted script literal and later joined as dir +
    // 'note.txt', so the script counts on it ending in a separator and holding no quote or
    // backslash.
    eval("var fu = qf.FileUtils.getInstance(); var dir = '" + documents.path() + "';");
    EXPECT_TRUE(eval("fu === qf.FileUtils.getInstance()").toBoolean());
    // The extension comes back in lower case and runs from the dot to the end of the whole string,
    // even across a folder separator: 'dir.d/file' gives '.d/file'. An absolute path is returned
    // as given though nothing exists there, and an empty name stays empty.
    EXPECT_EQ(json("[fu.getFileExtension('a/B.PNG'), fu.getFileExtension('dir.d/file'), fu.getFileExtension('none'),"
                   " fu.fullPathForFilename(''), fu.fullPathForFilename('/no/such/file'), fu.isAbsolutePath('/x')]"),
              "[\".png\",\".d/file\",\"\",\"\",\"/no/such/file\",true]");
    EXPECT_TRUE(eval("fu.writeStringToFile('hello', dir + 'note.txt')").toBoolean());
    // The two kinds of missing file differ in size: an absolute path with no file gives -1, a
    // relative name that resolves to nothing gives 0.
    EXPECT_EQ(json("[fu.getStringFromFile(dir + 'note.txt'), fu.getFileSize(dir + 'note.txt'), "
                   " fu.getFileSize(dir + 'gone.txt'), fu.getFileSize('no-such-relative-name')]"),
              "[\"hello\",5,-1,0]");
    // Array.from makes a plain array, as a typed array would print as an object keyed by index.
    // The numbers are the ASCII codes of "hello".
    EXPECT_EQ(json("Array.from(fu.getDataFromFile(dir + 'note.txt'))"), "[104,101,108,108,111]");
    // The null entry does not survive the round trip: only n is there when the map is read back.
    EXPECT_TRUE(eval("fu.writeValueMapToFile({n: 3, gone: null}, dir + 'map.plist')").toBoolean());
    EXPECT_EQ(json("fu.getValueMapFromFile(dir + 'map.plist')"), "{\"n\":3}");
    EXPECT_TRUE(eval("fu.renameFile(dir, 'note.txt', 'renamed.txt') && fu.isFileExist(dir + 'renamed.txt')").toBoolean());
    const std::string text = printed("fu.renameFile('a');");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 1\n")) << text;
    const std::string add = printed("fu.addSearchPath();");
    EXPECT_TRUE(contains(add, "wrong number of arguments: 0, was expecting 2")) << add;
}

// A file script reads itself that is not there, or cannot be read, gives no bytes as before, and
// its line names it, as an engine load's does; an empty file is no failure. The engine's own load
// through FileUtils keeps its one line.
TEST_F(ResourcesBindingTest, AFileScriptCannotReadIsNamedInOneLine)
{
    // ASSERT stops the test here on failure, since without the folder its row below would report a
    // path that is not found instead of one that is unreadable.
    ASSERT_EQ(::mkdir((documents.path() + "folder").c_str(), 0755), 0);
    // Opening and closing the stream is enough to leave a file of 0 bytes, the row that must give
    // "" and print nothing.
    std::ofstream(documents.path() + "empty.json").close();
    eval("var fu = qf.FileUtils.getInstance(); var dir = '" + documents.path() + "';");
    // A relative name is reported as missing from the search paths, an absolute one just as not
    // found, and a folder as unreadable because it does exist.
    const struct {
        const char* read;
        const char* result;
        // An owning string, unlike its neighbours: some lines are built from documents.path() at
        // run time, and a pointer into such a temporary would dangle once the table is made.
        std::string line; // "" for none
    } cases[] = {
        {"fu.getStringFromFile('res/armature.json')", "\"\"",
         "File: cannot load \"res/armature.json\": not found in the search paths\n"},
        {"fu.getDataFromFile('res/armature.dat').length", "0",
         "File: cannot load \"res/armature.dat\": not found in the search paths\n"},
        {"fu.getStringFromFile(dir + 'gone.json')", "\"\"",
         "File: cannot load \"" + documents.path() + "gone.json\": not found\n"},
        {"fu.getDataFromFile(dir + 'folder').length", "0",
         "File: cannot load \"" + documents.path() + "folder\": unreadable (it is a folder)\n"},
        {"fu.getStringFromFile(dir + 'empty.json')", "\"\"", ""},
    };
    for (const auto& c : cases) {
        // The result goes into a global so that one read supplies both the printed text and the
        // value.
        const std::string text = printed(std::string("globalThis.answer = ") + c.read + ";");
        EXPECT_EQ(text, c.line) << c.read;
        EXPECT_EQ(json("answer"), c.result) << c.read;
    }
    // Compared whole, not with contains, so an extra "File:" line from the layer below would fail
    // here.
    const std::string engineLoad = printed("new qf.Sprite().initWithFile('res/missing.png');");
    EXPECT_EQ(engineLoad, "Image: cannot load \"res/missing.png\": not found in the search paths\n");
}

// A text file with bytes that are not UTF-8 (a Latin-1 letter, a cut sequence) keeps all its text:
// each such byte reads as U+FFFD, and a line names the file and the first of them.
TEST_F(ResourcesBindingTest, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    eval("var fu = qf.FileUtils.getInstance(); var dir = '" + documents.path() + "';");
    const struct {
        std::string bytes;
        // Spliced into JSON.parse('...') below, so a line feed is escaped twice over: four
        // backslashes in C++ are two in the script and one in the JSON text, which then parses as
        // the line feed.
        const char* read; // as JSON
        const char* from; // the place the line names, or null for no line
    } cases[] = {
        {"caf\xe9 au lait", "\"caf\uFFFD au lait\"", "line 1, byte 4"},
        {"ok \xe2\x82 cut", "\"ok \uFFFD\uFFFD cut\"", "line 1, byte 4"},
        {"\xff", "\"\uFFFD\"", "line 1, byte 1"},
        {"\xed\xa0\x80 lone surrogate", "\"\uFFFD\uFFFD\uFFFD lone surrogate\"", "line 1, byte 1"},
        {"line one\nline two \xe9", "\"line one\\\\nline two \uFFFD\"", "line 2, byte 10"},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\u00e9 \u20ac\"", nullptr},
    };
    for (const auto& c : cases) {
        // Binary mode keeps the bytes exactly as listed. The stream is a temporary, closed at the
        // end of this statement, so the file is complete before the script reads it, and each case
        // replaces the text of the last.
        std::ofstream(documents.path() + "text.txt", std::ios::binary) << c.bytes;
        const std::string text = printed("globalThis.answer = fu.getStringFromFile(dir + 'text.txt');");
        // Both sides pass through json(), so they are compared after the same escaping, however it
        // writes characters outside ASCII.
        EXPECT_EQ(json("answer"), json(std::string("JSON.parse('") + c.read + "')")) << c.read;
        if (c.from) {
            EXPECT_EQ(text, "File: \"" + documents.path() + "text.txt\" is not UTF-8 at " + c.from +
                                "; what is not reads as U+FFFD\n");
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

TEST_F(ResourcesBindingTest, PropertyListDataIsReadWithinItsText)
{
    eval("var fu = qf.FileUtils.getInstance();"
         "var text = '<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>';");
    // text.length counts UTF-16 units, which equals the number of bytes here because the text is
    // all ASCII.
    EXPECT_EQ(json("fu.getValueMapFromData(text, text.length)"), "{\"a\":1}");
    // Sizes beyond the text, or below 0, are kept within it.
    EXPECT_EQ(json("fu.getValueMapFromData(text, 1 << 30)"), "{\"a\":1}");
    EXPECT_EQ(json("fu.getValueMapFromData(text, -5)"), "{}");
    // A size within the text still cuts it: 20 characters end one short of the XML declaration's
    // closing bracket, so no dict is reached and the map is empty.
    EXPECT_EQ(json("fu.getValueMapFromData(text, 20)"), "{}");
}

// The refusal is tried first, while fu still has its native object, and the call after it shows
// that the refused argument changed nothing. Null then cuts the old wrapper off for good, while
// getInstance() goes on to give a working one.
TEST_F(ResourcesBindingTest, TheFileUtilsDelegateIsOnlyEverReplacedByNull)
{
    eval("var fu = qf.FileUtils.getInstance();");
    const std::string self = printed("qf.FileUtils.setDelegate(fu);");
    EXPECT_TRUE(contains(self, "js_qf_FileUtils_setDelegate : Error processing arguments")) << self;
    EXPECT_TRUE(eval("fu.isAbsolutePath('/')").toBoolean());
    eval("qf.FileUtils.setDelegate(null);");
    const std::string stale = printed("fu.isAbsolutePath('/');");
    EXPECT_TRUE(contains(stale, "js_qf_FileUtils_isAbsolutePath : Invalid Native Object")) << stale;
    EXPECT_TRUE(eval("qf.FileUtils.getInstance().isAbsolutePath('/')").toBoolean());
}

TEST_F(ResourcesBindingTest, ConfigurationValuesAndTheRootedSingleton)
{
    eval("var c = qf.Configuration.getInstance();");
    // An absent key gives null unless a second argument supplies the value to fall back on.
    EXPECT_EQ(json("[c.getValue('qf.x.version'), c.getValue('qf.x.build_type'), c.getValue('absent'),"
                   " c.getValue('absent', 5), c.supportsETC(), c.getMaxModelviewStackDepth()]"),
              "[\"1.7.0\",\"RELEASE\",null,5,false,0]");
    eval("c.setValue('mine', {a: [1, 'b']});");
    EXPECT_EQ(json("c.getValue('mine')"), "{\"a\":[1,\"b\"]}");
    // marker lives on the script object alone, so finding it again through getInstance() after a
    // collection shows that the same object is handed out.
    eval("c.marker = 1;");
    collectGarbage();
    EXPECT_EQ(json("qf.Configuration.getInstance().marker"), "1");
    const std::string text = printed("c.getValue();");
    EXPECT_TRUE(contains(text, "wrong number of arguments: 0, was expecting 2")) << text;
}

// A typed array given for a value is the array of numbers it is; given where a map is required it is
// refused (it once became a map of "0", "1", ..., at about 10 µs per element).
TEST_F(ResourcesBindingTest, TypedArraysAreArraysOfNumbersAndNeverMaps)
{
    eval("var c = qf.Configuration.getInstance(); var fu = qf.FileUtils.getInstance(); var dir = '" + documents.path()
         + "'; c.setValue('floats', new Float32Array([1.5, -2]));");
    // 1.5 and -2 have exact 32-bit forms, so the text matches without rounding; 0.1 would come
    // back as 0.10000000149011612.
    EXPECT_EQ(json("c.getValue('floats')"), "[1.5,-2]");
    eval("c.setValue('halves', new Float16Array([0.5, 3]));");
    EXPECT_EQ(json("c.getValue('halves')"), "[0.5,3]");
    // 65535 is the top of the 16-bit range and would come back as -1 if the elements were read as
    // signed.
    EXPECT_EQ(json("[fu.writeValueVectorToFile(new Uint16Array([1, 65535]), dir + 'vector.plist'),"
                   " fu.getValueVectorFromFile(dir + 'vector.plist')]"),
              "[true,[1,65535]]");
    // Each refusal names its own binding function, so an error raised by some other call cannot
    // satisfy the row.
    const struct {
        const char* call;
        const char* refusal;
    } refused[] = {
        {"fu.writeToFile(new Float32Array([1, 2, 3]), dir + 'map.plist')",
         "js_qf_FileUtils_writeToFile : Error processing arguments"},
        {"fu.writeValueMapToFile(new Uint8Array(3), dir + 'map.plist')",
         "js_qf_FileUtils_writeValueMapToFile : Error processing arguments"},
        {"fu.writeValueMapToFile(new Float16Array(3), dir + 'map.plist')",
         "js_qf_FileUtils_writeValueMapToFile : Error processing arguments"},
        {"new qf.TMXObjectGroupInfo().setProperties(new Float32Array(2))",
         "js_qf_TMXObjectGroupInfo_setProperties : Error processing arguments"},
        {"qf.ParticleSystem.createWithTotalParticles(10).initWithDictionary(new Float64Array(4))",
         "[ERROR] Failed to invoke js_qf_ParticleSystem_initWithDictionary"},
    };
    for (const auto& r : refused) {
        const std::string text = printed(std::string(r.call) + ";");
        EXPECT_TRUE(contains(text, r.refusal)) << r.call << ":\n" << text;
    }
    // The three file rows all aim at map.plist, so its absence shows that the argument is refused
    // before anything is written.
    EXPECT_EQ(json("fu.isFileExist(dir + 'map.plist')"), "false");
}

TEST_F(ResourcesBindingTest, ImagesDecodeAndTexturesDescribeThemselves)
{
    const std::string path = writePng("red.png", 4, 3);
    eval("var fresh = new qf.Image(); var image = new qf.Image(); var ok = image.initWithImageFile('" + path + "');");
    // An image that has loaded nothing reports no size, path or alpha, yet hasPremultipliedAlpha()
    // is already true, so that flag does not tell whether an image was loaded.
    EXPECT_EQ(json("[fresh.getWidth(), fresh.getFileType(), fresh.getRenderFormat(), fresh.hasPremultipliedAlpha(),"
                   " fresh.getFilePath(), fresh.getBitPerPixel(), fresh.hasAlpha()]"),
              "[0,8,-1,true,\"\",0,false]");
    EXPECT_EQ(json("[ok, image.getWidth(), image.getHeight(), image.getFileType(), image.getBitPerPixel(),"
                   " image.hasAlpha(), image.isCompressed(), new qf.Image().initWithImageFile('missing.png')]"),
              "[true,4,3,1,32,true,false,false]");
    eval("var texture = new qf.Texture2D();");
    EXPECT_EQ(json("texture.getDescription()"),
              "\"<Texture2D | Name = 0 | Dimensions = 0 x 0 | Coordinates = (0.00, 0.00)>\"");
    // Array elements are evaluated left to right, so the width of 4 is read after the image went
    // in. A null image and an empty string are answered with false, not with an error.
    EXPECT_EQ(json("[texture.initWithImage(image), texture.getPixelsWide(), texture.initWithImage(null),"
                   " texture.initWithString('', 'Arial', 12), texture.getShaderProgram() instanceof qf.GLProgram]"),
              "[true,4,false,false,true]");
    // The third call has a count that is accepted above, with 12 in place of 'big': an argument of
    // the wrong type is reported as a wrong count too. None of these lines says which count was
    // expected.
    for (const char* call : {"texture.initWithString('a')", "texture.initWithString(1,2,3,4,5,6,7,8,9)",
                             "texture.initWithString('a', 'Arial', 'big')"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "): wrong number of arguments: ")) << call;
        EXPECT_FALSE(contains(text, "was expecting")) << call;
    }
    const std::string save = printed("image.saveToFile();");
    EXPECT_TRUE(contains(save, "wrong number of arguments: 0, was expecting 2")) << save;
    eval("qf.Texture2D.setDefaultAlphaPixelFormat(8);");
    EXPECT_EQ(json("qf.Texture2D.getDefaultAlphaPixelFormat()"), "8");
    // The format is set on the class, not on one texture, so 8 would stay in force after this
    // check.
    eval("qf.Texture2D.setDefaultAlphaPixelFormat(2);");
}

TEST_F(ResourcesBindingTest, TheTaskPoolTakesOnlyItsThreeQueuesAndForgetsADestroyedPool)
{
    eval("var pool = qf.AsyncTaskPool.getInstance();");
    EXPECT_TRUE(eval("pool === qf.AsyncTaskPool.getInstance()").toBoolean());
    // 0 and 2 are the ends of the accepted range, and the loop below tries the first number beyond
    // each.
    EXPECT_EQ(printed("pool.stopTasks(0); pool.stopTasks(2);"), "");
    for (const char* call : {"pool.stopTasks(3)", "pool.stopTasks(-1)"}) {
        const std::string text = printed(std::string(call) + ";");
        EXPECT_TRUE(contains(text, "js_qf_AsyncTaskPool_stopTasks : Error processing arguments")) << call;
    }
    // The script's pool variable outlives the native pool, so its next call must find the object
    // gone instead of reaching freed memory.
    eval("qf.AsyncTaskPool.destroyInstance();");
    EXPECT_EQ(AsyncTaskPool::getExistingInstance(), nullptr);
    const std::string stale = printed("pool.stopTasks(0);");
    EXPECT_TRUE(contains(stale, "js_qf_AsyncTaskPool_stopTasks : Invalid Native Object")) << stale;
    // With no pool left, destroying again does nothing and prints nothing.
    EXPECT_EQ(printed("qf.AsyncTaskPool.destroyInstance();"), "");
}

} // namespace
} // namespace qf::test
