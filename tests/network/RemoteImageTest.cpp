/*
 * Checks how images become textures, from a URL through RemoteImage and from a local path through
 * TextureAsyncInit. Each test starts a load whose callback writes into local variables, then pumps
 * frames until an answer is there; whether the answer comes inside the call or on a later frame is
 * part of what is checked. The fixture serves and stores small PNG files made on the spot, and
 * owns the textures it hands out. The director's texture cache and event dispatcher are shared
 * between tests, so what a test changes there is undone.
 */
#include "DownloadTestSupport.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "core/files/FileUtils.h"
#include "network/RemoteImage.h"
#include "renderer/GLContextFixture.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAsyncInit.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <optional>

namespace qf::test {
namespace {

using network::RemoteImage;

// Images served by a download server and lying in a scratch folder, and textures to put them in.
class RemoteImageTest : public GLContextFixture {
protected:
    void SetUp() override
    {
        GLContextFixture::SetUp();
        Configuration::getInstance()->gatherGPUInfo(); // the texture size limit
        ASSERT_NE(server.port(), 0);
        // The sizes 4 × 2 and 3 × 5 differ from each other and from the 1 × 1 of makeTexture, so a
        // texture's size tells which image it holds, and a swap of width and height would show.
        server.put("image.png", pngBytes(4, 2));
        server.put("text.txt", "not an image");
        scratch.write("local.png", pngBytes(3, 5));
        scratch.write("text.txt", "not an image");
    }

    void TearDown() override
    {
        // Textures and the cache entry go before the base class takes down the GL context they
        // belong to.
        for (Texture2D* texture : textures) {
            texture->release();
        }
        if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
            // Without this the image cached by one test would stay in the shared cache after it.
            cache->removeTextureForKey(server.url("files", "image.png"));
        }
        GLContextFixture::TearDown();
    }

    // The bytes of a PNG file of the given size.
    std::string pngBytes(int width, int height) const
    {
        // Four bytes per pixel: a 4 × 2 image takes 32 bytes. Each call overwrites the same
        // made.png, so the bytes are read back at once.
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 200);
        Image image;
        image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8);
        const std::string path = scratch.path() + "made.png";
        EXPECT_TRUE(image.saveToFile(path, false));
        return readFile(path);
    }

    // A 1 × 1 texture the fixture releases at the end.
    Texture2D* makeTexture()
    {
        auto* texture = new Texture2D();
        const unsigned char pixel[4] = {0, 0, 0, 255};
        texture->initWithData(pixel, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1));
        // The list takes over the reference that new gave; TearDown releases it.
        textures.push_back(texture);
        return texture;
    }

    // Records the answer of a callback; optional, since "not yet" matters.
    struct Answer {
        std::optional<bool> result;
        Texture2D* texture = nullptr;
    };

    DownloadServer server;
    TempDir scratch;
    std::vector<Texture2D*> textures;
};

TEST_F(RemoteImageTest, ALoadedImageIsCachedUnderItsURLAndComesFromTheCacheAfterwards)
{
    const std::string url = server.url("files", "image.png");
    Answer first;
    RemoteImage::loadRemoteImage(url, [&](bool loaded, Texture2D* texture) {
        first.result = loaded;
        first.texture = texture;
    });
    // No frame has run yet, so an answer here would mean that the callback was called inside
    // loadRemoteImage.
    EXPECT_FALSE(first.result.has_value()) << "a download answers later";
    ASSERT_TRUE(pumpUntil([&] { return first.result.has_value(); }));
    ASSERT_TRUE(*first.result);
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.texture->getPixelsWide(), 4);
    EXPECT_EQ(first.texture->getPixelsHigh(), 2);
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey(url), first.texture);

    Answer second;
    RemoteImage::loadRemoteImage(url, [&](bool loaded, Texture2D* texture) {
        second.result = loaded;
        second.texture = texture;
    });
    // There is no pump between the call and this check, which is what shows that the cache
    // answered.
    ASSERT_TRUE(second.result.has_value()) << "the cache answers inside the call";
    EXPECT_EQ(second.texture, first.texture);
    // One request for two loads: the second did not reach the server.
    EXPECT_EQ(server.requestLog().size(), 1u);
}

TEST_F(RemoteImageTest, WhatCannotBeMadeIntoATextureAnswersFalse)
{
    Answer empty;
    RemoteImage::loadRemoteImage("", [&](bool loaded, Texture2D* texture) {
        empty.result = loaded;
        empty.texture = texture;
    });
    ASSERT_TRUE(empty.result.has_value()) << "an empty URL answers inside the call";
    EXPECT_FALSE(*empty.result);
    // The first file is unknown to the server, the second arrives but cannot be decoded; both must
    // end in the same answer.
    for (const std::string& url : {server.url("files", "missing.png"), server.url("files", "text.txt")}) {
        Answer answer;
        // Starts as a real texture, so the null found afterwards must have come from the callback.
        answer.texture = makeTexture();
        RemoteImage::loadRemoteImage(url, [&](bool loaded, Texture2D* texture) {
            answer.result = loaded;
            answer.texture = texture;
        });
        ASSERT_TRUE(pumpUntil([&] { return answer.result.has_value(); })) << url;
        EXPECT_FALSE(*answer.result) << url;
        EXPECT_EQ(answer.texture, nullptr) << url;
    }
}

TEST_F(RemoteImageTest, ARemoteImageReinitialisesAGivenTextureOnly)
{
    Texture2D* texture = makeTexture();
    const std::string url = server.url("files", "image.png");
    std::optional<bool> result;
    RemoteImage::initRemoteImage(texture, url, [&](bool initialised) { result = initialised; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    // The image went into the given texture only; loadRemoteImage, by contrast, caches under the
    // URL.
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey(url), nullptr);

    // Cleared before each new request, or pumpUntil would return at once on the old answer.
    result.reset();
    RemoteImage::initRemoteImage(texture, server.url("files", "missing.png"), [&](bool initialised) { result = initialised; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // 4 is the width from the first, successful request, so the failed one did not touch the
    // texture.
    EXPECT_EQ(texture->getPixelsWide(), 4) << "left as it was";

    result.reset();
    RemoteImage::initRemoteImage(nullptr, url, [&](bool initialised) { result = initialised; });
    // A null texture is refused inside the call, without a frame and although the URL is good.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
}

TEST_F(RemoteImageTest, ALocalImageIsDecodedAwayFromTheMainThreadAndAnswersOnALaterFrame)
{
    struct Case {
        std::string path;
        bool withTexture;
        bool initialised;
    };
    // Covers a good file, a missing one, one that is no image, and a good file without a texture
    // to put it in.
    const Case cases[] = {
        {scratch.path() + "local.png", true, true},
        {scratch.path() + "missing.png", true, false},
        {scratch.path() + "text.txt", true, false},
        {scratch.path() + "local.png", false, false},
    };
    for (const Case& test : cases) {
        Texture2D* texture = test.withTexture ? makeTexture() : nullptr;
        std::optional<bool> result;
        TextureAsyncInit::initTextureAsync(texture, test.path, [&](bool initialised) { result = initialised; });
        // Holds for the failing cases as well: even a null texture is answered on a later frame
        // here, unlike in initRemoteImage.
        EXPECT_FALSE(result.has_value()) << test.path;
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); })) << test.path;
        EXPECT_EQ(*result, test.initialised) << test.path;
        if (test.initialised) {
            EXPECT_EQ(texture->getPixelsWide(), 3);
            EXPECT_EQ(texture->getPixelsHigh(), 5);
        }
    }
}

TEST_F(RemoteImageTest, AResetDropsTheRequestsInFlightAndTheNextCallStartsAfresh)
{
    Texture2D* texture = makeTexture();
    int calls = 0;
    TextureAsyncInit::initTextureAsync(texture, scratch.path() + "local.png", [&](bool) { ++calls; });
    // A reset sent by anyone: the results already queued find nothing to deliver.
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    // Sent before any frame has run, so the request is still undelivered at this point. The
    // dispatcher has to be enabled for the event to reach its listeners.
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(Director::EVENT_RESET);
    // That a callback does not come cannot be waited for, so frames run for a fixed time in which
    // it would have arrived.
    pumpFor(0.2);
    EXPECT_EQ(calls, 0);
    // Still the 1 × 1 pixel of makeTexture: the dropped result did not reach the texture either.
    EXPECT_EQ(texture->getPixelsWide(), 1);

    std::optional<bool> result;
    TextureAsyncInit::initTextureAsync(texture, scratch.path() + "local.png", [&](bool initialised) { result = initialised; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // The dispatcher is shared, so it is switched off again for the tests that follow.
    Director::getInstance()->getEventDispatcher()->setEnabled(false);
}

} // namespace
} // namespace qf::test
