// A game killed at a random moment while it writes every kind of file the script API writes (text,
// bytes, the three property lists, a render texture's PNG and JPEG) leaves each file whole, the old
// version or the new one, never empty or cut short, and nothing else that a listing shows; the next
// start of the game removes what the kills left in the folder.

#include "core/files/FileUtils.h"
#include "platform/GameProcess.h"
#include "platform/ios/PropertyList.h"
#include "renderer/Image.h"
#include "support/TempDir.h"

#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

// These sizes reach the script through game() and the checks below use them too, so what is
// written and what is expected change together. kTextSize is the filler's length in string.txt and
// the whole length of data.bin.
constexpr int kTextSize = 1500000;
constexpr int kListTextSize = 200000;
constexpr int kPictureSide = 256;

// Writes every file each frame, a new version each time, and says when a round is done.
const char* const kWritingGame = R"JS(
var files = qf.FileUtils.getInstance(), dir = files.getWritablePath();
var filler = new Array(TEXT_SIZE + 1).join('x'), listText = filler.substring(0, LIST_TEXT_SIZE);
var bytes = new Uint8Array(TEXT_SIZE);
var scene = new qf.Scene(); scene.init();
var rt = qf.RenderTexture.create(SIDE, SIDE);
var dots = qf.DrawNode.create();
var version = 0;
function writeAll() {
  var v = ++version;
  files.writeStringToFile('version ' + v + '\n' + filler + '\nend ' + v, dir + 'string.txt');
  bytes.fill(v & 255); bytes[0] = v & 255; bytes[1] = (v >> 8) & 255; bytes[2] = (v >> 16) & 255; bytes[3] = 0;
  files.writeDataToFile(bytes, dir + 'data.bin');
  files.writeValueMapToFile({version: v, text: listText, end: v}, dir + 'map.plist');
  files.writeToFile({version: v, text: listText, end: v}, dir + 'dict.plist');
  files.writeValueVectorToFile([v, listText, v], dir + 'list.plist');
  dots.clear();
  for (var i = 0; i < 300; ++i) {
    var x = Math.random() * SIDE, y = Math.random() * SIDE;
    dots.drawSolidRect({x: x, y: y}, {x: x + 9, y: y + 9}, {r: Math.random(), g: Math.random(), b: Math.random(), a: 1});
  }
  rt.beginWithClear(0, 0, 0, 0.5); dots.visit(); rt.end();
  rt.saveToFile('picture.png'); rt.saveToFile('picture.jpg');
  log('round ' + v);
  if (ONCE) close();
}
scene.schedule(writeAll, 0);
qf.Director.getInstance().runWithScene(scene);
)JS";

// Puts the sizes in front of the script as global variables, which the script's first lines
// already read. With once true the game closes itself after one round; otherwise it writes until
// something ends it.
std::string game(bool once)
{
    return "var TEXT_SIZE = " + std::to_string(kTextSize) + ", LIST_TEXT_SIZE = " + std::to_string(kListTextSize) +
           ", SIDE = " + std::to_string(kPictureSide) + ", ONCE = " + (once ? "true" : "false") + ";\n" + kWritingGame;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so textProblem
// and dataProblem report a missing file too.
std::string bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Why the file is not one whole version; empty when it is.
std::string textProblem(const std::string& bytes)
{
    int version = 0;
    // sscanf returns EOF, not 0, for an empty string, so the test is for exactly one number read.
    if (std::sscanf(bytes.c_str(), "version %d\n", &version) != 1) {
        return "no version line (" + std::to_string(bytes.size()) + " bytes)";
    }
    const std::string head = "version " + std::to_string(version) + "\n";
    const std::string tail = "\nend " + std::to_string(version);
    // For version 7 the head takes 10 bytes and the tail 6, so a whole file has 1,500,016. The
    // size is compared first, which keeps the subtraction for the tail's position from wrapping on
    // a short file. The tail must repeat the head's version, so a new start on an old end fails as
    // well.
    if (bytes.size() != head.size() + kTextSize + tail.size() || bytes.compare(bytes.size() - tail.size(),
                                                                               tail.size(), tail) != 0) {
        return "cut short at " + std::to_string(bytes.size()) + " bytes";
    }
    return "";
}

std::string dataProblem(const std::string& bytes)
{
    // This must come before the reads below: with the full size known, the first byte and the
    // range from the fifth one exist.
    if (bytes.size() != static_cast<size_t>(kTextSize)) {
        return std::to_string(bytes.size()) + " bytes";
    }
    const auto fill = static_cast<char>(bytes[0]);
    // The first four bytes are the version, low byte first, and the rest repeat its low byte.
    // Version 300 starts with 44, 1, 0, 0 and goes on with 44s, so the comparison skips the first
    // four.
    if (std::any_of(bytes.begin() + 4, bytes.end(), [fill](char byte) { return byte != fill; })) {
        return "bytes of two versions";
    }
    return "";
}

// Each list holds its version twice and a long text. A list that parses still has to have both
// versions equal and the text at full length.
std::string propertyListProblem(const std::string& bytes, bool isMap)
{
    Value root;
    if (!PropertyList::parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &root)) {
        return "not a property list (" + std::to_string(bytes.size()) + " bytes)";
    }
    if (isMap) {
        if (root.getType() != Value::Type::MAP) {
            return "no dictionary";
        }
        ValueMap& map = root.asValueMap();
        // The script counts from 1, so two zeros that agree are not taken for a version.
        const bool whole = map["version"].asInt() > 0 && map["version"].asInt() == map["end"].asInt() &&
                           map["text"].asString().size() == static_cast<size_t>(kListTextSize);
        return whole ? "" : "a dictionary of two versions";
    }
    // The type is tested before the value is used as an array, and the size before the elements
    // are indexed.
    if (root.getType() != Value::Type::VECTOR || root.asValueVector().size() != 3) {
        return "no array of three";
    }
    const ValueVector& list = root.asValueVector();
    const bool whole = list[0].asInt() > 0 && list[0].asInt() == list[2].asInt() &&
                       list[1].asString().size() == static_cast<size_t>(kListTextSize);
    return whole ? "" : "an array of two versions";
}

std::string pictureProblem(const std::string& path)
{
    // Decoding is the test of wholeness. The pixels are not compared, since the script draws its
    // squares at random places in random colours.
    Image image;
    if (!image.initWithImageFile(path)) {
        return "not a whole picture";
    }
    return image.getWidth() == kPictureSide && image.getHeight() == kPictureSide ? "" : "the wrong size";
}

// The names in the folder as the file system holds them, hidden ones included.
std::vector<std::string> namesOnDisk(const std::string& folder)
{
    // Reads the folder with readdir instead of FileUtils, so nothing the engine's listing leaves
    // out is missed. The order of readdir is unspecified, hence the sort; a folder that cannot be
    // opened gives an empty list.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Kept in sorted order, because both lists compared with it are sorted first. A file added to the
// script needs its name here, in its place.
const std::vector<std::string> kWritten = {"data.bin",    "dict.plist",  "list.plist", "map.plist",
                                           "picture.jpg", "picture.png", "string.txt"};

// All kills hit the same folder, so each new game starts on what the earlier ones left. After each
// kill the contents and the engine's listing are checked; the raw folder is checked only after a
// last game that ends by itself.
TEST(FileWritesKillTest, AKillAtAnyMomentLeavesEveryFileWholeAndNothingElseListed)
{
    TempDir folder;
    writeBootScripts(folder, "bundle");
    folder.write("bundle/main.js", game(false));
    const std::string documents = folder.path() + "Documents/";
    // The trace prints the seed with a failure. It repeats the sequence of waits, though not the
    // exact point in a write that each kill hits.
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kKills = 12;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        {
            GameProcess running(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"});
            // A round is logged after its last write, so by now this process has written each file
            // twice and a missing one cannot be blamed on a slow start.
            ASSERT_TRUE(running.waitForOutput("JS: round 2\n", std::chrono::seconds(60))) << running.output();
            // Anywhere in the next few rounds, each of which writes every file.
            std::uniform_int_distribution<int> moment(0, 400);
            std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
            // SIGKILL cannot be caught, so the game gets no chance to finish or tidy up a write.
            // Waiting for the exit keeps the checks from reading files that are still being
            // written.
            running.sendSignal(SIGKILL);
            running.waitForExit(std::chrono::seconds(10));
        }
        const struct {
            const char* file;
            std::string problem;
        } checks[] = {
            {"string.txt", textProblem(bytesOf(documents + "string.txt"))},
            {"data.bin", dataProblem(bytesOf(documents + "data.bin"))},
            {"map.plist", propertyListProblem(bytesOf(documents + "map.plist"), true)},
            {"dict.plist", propertyListProblem(bytesOf(documents + "dict.plist"), true)},
            {"list.plist", propertyListProblem(bytesOf(documents + "list.plist"), false)},
            {"picture.png", pictureProblem(documents + "picture.png")},
            {"picture.jpg", pictureProblem(documents + "picture.jpg")},
        };
        for (const auto& check : checks) {
            // EXPECT rather than ASSERT, so one broken file does not hide the state of the others
            // or stop the remaining kills.
            EXPECT_EQ(check.problem, "") << check.file;
        }
        std::vector<std::string> listed;
        for (const std::string& path : FileUtils::getInstance()->listFiles(documents)) {
            // Cutting off the folder relies on the listed paths starting with the same string,
            // final slash included. The store is matched by prefix, which also covers files SQLite
            // puts beside it, such as a journal.
            const std::string name = path.substr(documents.size());
            // The game's local store is no file of this test's.
            if (name != "./" && name != "../" && name.rfind("jsb.sqlite", 0) != 0) {
                listed.push_back(name);
            }
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, kWritten) << "what a listing shows";
    }

    // The next start's writes take away what the kills left.
    folder.write("bundle/main.js", game(true));
    const GameRun last = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"});
    EXPECT_EQ(last.exitStatus, 0) << last.output;
    std::vector<std::string> left;
    // Unlike the listing in the loop, this one would show hidden leftovers. The dot entries come
    // without a slash here.
    for (const std::string& name : namesOnDisk(documents)) {
        if (name != "." && name != ".." && name.rfind("jsb.sqlite", 0) != 0) {
            left.push_back(name);
        }
    }
    EXPECT_EQ(left, kWritten);
}

} // namespace
} // namespace qf::test
