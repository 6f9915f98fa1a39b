#pragma once

#include "TextureFixture.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Scheduler.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qf::test {

// What the cache's hooks were called with, in order: 'a' for added, 'r' for removed.
using HookCalls = std::vector<std::pair<char, Texture2D*>>;

inline HookCalls& hookCalls()
{
    static HookCalls calls;
    return calls;
}

inline void recordAdded(TextureCache* /*cache*/, Texture2D* texture)
{
    hookCalls().emplace_back('a', texture);
}

inline void recordRemoved(TextureCache* /*cache*/, Texture2D* texture)
{
    hookCalls().emplace_back('r', texture);
}

// A cache of its own with both hooks recording, next to image files in a temporary folder.
class TextureCacheTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        hookCalls().clear();
        cache = new TextureCache();
        cache->setTextureAddedHook(recordAdded);
        cache->setTextureRemovedHook(recordRemoved);
    }

    void TearDown() override
    {
        releaseCache();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        TextureTest::TearDown();
    }

    void releaseCache()
    {
        if (cache) {
            cache->release();
            cache = nullptr;
        }
    }

    // A PNG of one RGBA colour; returns its full path.
    std::string writePng(const std::string& name, int width, int height, std::array<uint8_t, 4> rgba = {1, 2, 3, 255})
    {
        Bytes pixels;
        for (int i = 0; i < width * height; ++i) {
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
        return folder.write(name, asString(encodePngPixels(width, height, 4, pixels)));
    }

    // Runs frames until done() holds; false when it does not within a generous bound (the loading
    // thread only has to decode a few tiny files).
    bool runFramesUntil(const std::function<bool()>& done)
    {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            director->getScheduler()->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    void runFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            director->getScheduler()->update(0.0f);
        }
    }

    TempDir folder;
    TextureCache* cache = nullptr;
};

} // namespace qf::test
