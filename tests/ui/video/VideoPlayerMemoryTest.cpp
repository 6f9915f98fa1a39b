// Players made and removed in rounds, several alive at once as when a game lets the collector take
// them: what stays allocated after every pipeline is gone levels off after the first round, which
// fills the libraries' own caches (GLib's slice allocator keeps what the streaming threads took);
// a pipeline, a picture or a texture kept per player would add its size again in every round. (The
// resident size is the video benchmark's business: the C library keeps memory freed by GStreamer's
// many threads in its per-thread arenas until a teardown trims them.)

#include "ui/video/VideoTestSupport.h"

#include "support/AllocatedBytes.h"

#include "platform/ios/video/MoviePipeline.h"

#include <algorithm>
#include <cstdint>

namespace qf::test {
namespace {

class VideoPlayerMemoryTest : public VideoPlayerTest {
protected:
    // Makes count players at once, plays the clip to its end in each with its pictures drawn,
    // removes and releases them, and waits until every pipeline is torn down; then the bytes
    // allocated.
    int64_t round(const std::string& clipPath, int count)
    {
        std::vector<std::vector<int>> events(static_cast<size_t>(count));
        std::vector<VideoPlayer*> made;
        for (int i = 0; i < count; ++i) {
            VideoPlayer* player = addPlayer(&events[static_cast<size_t>(i)], 10.0f * static_cast<float>(i), 10.0f);
            player->setFileName(clipPath);
            player->play();
            made.push_back(player);
        }
        // The overlay pass draws the pictures, as a presented frame does: each player's texture
        // takes them.
        EXPECT_TRUE(runUntil([&] {
            overlay::OverlayRegistry::getInstance().drawPass(kWidth, kHeight);
            for (const std::vector<int>& heard : events) {
                if (!has(heard, kCompleted)) {
                    return false;
                }
            }
            return true;
        }));
        for (VideoPlayer* player : made) {
            dropPlayer(player);
            player->release();
        }
        players.clear();
        // The scene's script hooks gave the nodes script objects, which hold them until collected.
        collectGarbage();
        runFrames(2);
        EXPECT_TRUE(runUntil([] { return video::MoviePipeline::liveCount() == 0; }));
        runFrames(2);
        // The GL driver frees deleted textures once the frames that used them are done.
        glFinish();
        return allocatedBytes();
    }
};

TEST_F(VideoPlayerMemoryTest, WhatPlayersLeaveAllocatedLevelsOffAfterTheFirstRound)
{
    ClipRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    recipe.seconds = 0.3;
    const std::string path = clip("round.ogv", recipe);
    constexpr int kPlayers = 16;
    constexpr int kRounds = 6;
    std::vector<int64_t> allocated;
    for (int i = 0; i < kRounds; ++i) {
        allocated.push_back(round(path, kPlayers));
    }
    // What each round after the second added; the median passes over a cache that happens to
    // grow in one round.
    std::vector<int64_t> added;
    for (size_t i = 2; i < allocated.size(); ++i) {
        added.push_back(allocated[i] - allocated[i - 1]);
    }
    std::sort(added.begin(), added.end());
    const int64_t perPlayer = (added[added.size() / 2 - 1] + added[added.size() / 2]) / 2 / kPlayers;
    // A picture of the clip (or its texture) is 1.2 MB, a pipeline kept several: a round adds far
    // less than a picture per player (some 10 to 100 KB a player, the libraries' caches still
    // settling and the GL driver's memory coming and going).
    EXPECT_LT(perPlayer, 400 * 1024) << "bytes allocated after each round: " << testing::PrintToString(allocated);
}

} // namespace
} // namespace qf::test
