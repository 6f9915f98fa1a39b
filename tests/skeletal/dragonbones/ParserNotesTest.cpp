// Values a skeleton file holds that the runtime cannot take as written (a frame rate of 0, a
// negative duration, a number that is no finite double, a display index far outside the slot's
// displays) load in a sane form, each with a line (a note, apart from the errors that fail a read)
// naming the skeleton and the value; a file without them loads with no line at all.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/parser/JSONDataParser.h"

#include <string>

namespace {

// A one-armature skeleton with the values under test written in.
std::string skeleton(const std::string& frameRate, const std::string& duration, const std::string& frameDuration,
                     const std::string& slotIndex, const std::string& frameIndex, const std::string& x)
{
    // The arguments go in as raw JSON text, so a caller can write a quoted value by passing the
    // quotes too. The slot has two displays, which makes 0 and 1 the indices in range.
    return R"({"name":"S","version":"4.5","frameRate":)" + frameRate + R"(,"armature":[
      {"name":"A","bone":[{"name":"b","transform":{"x":)" + x + R"(}}],
       "slot":[{"name":"s","parent":"b","displayIndex":)" + slotIndex + R"(}],
       "skin":[{"slot":[{"name":"s","display":[{"name":"one"},{"name":"two"}]}]}],
       "animation":[{"name":"walk","duration":)" + duration + R"(,
         "slot":[{"name":"s","frame":[{"duration":)" + frameDuration + R"(,"displayIndex":)" + frameIndex + R"(}]}]}]}]})";
}

// Keeps the two message channels apart: notes go to logged, errors to errors. One parser reads
// file after file within a test, so notes left over from one read would show up in the next.
class DragonBonesParserNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dragonBones::setNoteHandler([this](const std::string& message) { logged.push_back(message); });
        dragonBones::setLogHandler([this](const std::string& message) { errors.push_back(message); });
    }
    void TearDown() override
    {
        // Runs after each test, so a read that logs an error fails the test even if its other
        // checks pass. The message is evaluated only on failure, when errors has a front element.
        EXPECT_TRUE(errors.empty()) << errors.front();
        // Both handlers capture this fixture, so they have to be cleared before it is destroyed.
        dragonBones::setNoteHandler(nullptr);
        dragonBones::setLogHandler(nullptr);
    }

    dragonBones::JSONDataParser parser;
    std::vector<std::string> logged;
    std::vector<std::string> errors;
};

TEST_F(DragonBonesParserNotes, EachValueTakenInASaneFormHasItsLine)
{
    // Each row spoils at most one value, so one line is the most it may cause. frameRate and
    // slotIndex are what the loaded data must hold: an index of 1000000 is noted but kept, while
    // -7 is changed to -1. The keyframe index 2 is the first one out of range for two displays.
    const struct {
        const char* what;
        std::string text;
        const char* line; // null: no line
        unsigned frameRate;
        int slotIndex;
    } cases[] = {
        {"a valid file", skeleton("30", "10", "10", "1", "-1", "5"), nullptr, 30, 1},
        {"frame rate 0", skeleton("0", "10", "10", "1", "0", "5"),
         "skeleton \"S\": the skeleton: the frame rate 0 is not positive; 24 is used", 24, 1},
        {"a negative frame rate", skeleton("-5", "10", "10", "1", "0", "5"),
         "skeleton \"S\": the skeleton: the frame rate -5 is not positive; 24 is used", 24, 1},
        {"a negative animation duration", skeleton("30", "-4", "10", "1", "0", "5"),
         "skeleton \"S\": animation \"walk\": the duration -4 is negative; 1 frame is used", 30, 1},
        {"a negative keyframe duration", skeleton("30", "10", "-3", "1", "0", "5"),
         "skeleton \"S\": a keyframe's duration -3 is negative; 0 is used", 30, 1},
        {"a slot's far display index", skeleton("30", "10", "10", "1000000", "0", "5"),
         "skeleton \"S\": slot \"s\": the display index 1000000 is beyond its 2 displays; it shows none", 30,
         1000000},
        {"a slot's display index below -1", skeleton("30", "10", "10", "-7", "0", "5"),
         "skeleton \"S\": slot \"s\": the display index -7 is below -1; -1 (none) is used", 30, -1},
        {"a keyframe's far display index", skeleton("30", "10", "10", "1", "2", "5"),
         "skeleton \"S\": animation \"walk\", slot \"s\": the display index 2 is beyond its 2 displays; it shows "
         "none",
         30, 1},
        {"a number beyond a double", skeleton("30", "10", "10", "1", "0", "\"1e999\""),
         "skeleton \"S\": the number 1e999 is not finite; 0 is used", 30, 1},
        {"NaN as no value", skeleton("30", "10", "10", "1", "0", "\"NaN\""), nullptr, 30, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        dragonBones::DragonBonesData* data = parser.parseDragonBonesData(c.text.c_str(), 1.f);
        ASSERT_NE(data, nullptr);
        if (c.line) {
            // Exactly one line: a value that is corrected must not be reported again by a later
            // step.
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], c.line);
        } else {
            EXPECT_TRUE(logged.empty()) << logged.front();
        }
        const dragonBones::ArmatureData* armature = data->getArmature("A");
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->frameRate, c.frameRate);
        EXPECT_EQ(armature->getSlot("s")->displayIndex, c.slotIndex);
        // A duration of -4 becomes 1 frame, so no case may leave an animation with a frame count
        // of 0.
        EXPECT_GE(armature->getAnimation("walk")->frameCount, 1u);
        data->returnToPool();
    }
}

TEST_F(DragonBonesParserNotes, AFileFullOfBadValuesTellsAFewAndCountsTheRest)
{
    std::string bones;
    // Each of the 40 bones has one number that is not finite, so there are 40 values to report.
    for (int i = 0; i < 40; ++i) {
        bones += std::string(i ? "," : "") + R"({"name":"b)" + std::to_string(i) + R"(","transform":{"x":"1e999"}})";
    }
    const std::string text = R"({"name":"S","version":"4.5","armature":[{"name":"A","bone":[)" + bones + "]}]}";
    dragonBones::DragonBonesData* data = parser.parseDragonBonesData(text.c_str(), 1.f);
    ASSERT_NE(data, nullptr);
    // 16 values get a line each and the 17th line counts the others: 40 - 16 = 24. The absent
    // frameRate adds no line.
    ASSERT_EQ(logged.size(), 17u);
    EXPECT_EQ(logged.back(), "skeleton \"S\": and 24 more such values");
    data->returnToPool();
    // The next file starts with no notes of its own.
    logged.clear();
    data = parser.parseDragonBonesData(skeleton("30", "10", "10", "1", "0", "5").c_str(), 1.f);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(logged.empty());
    data->returnToPool();
}

} // namespace
