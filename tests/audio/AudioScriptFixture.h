#pragma once

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "bindings/BindingsFixture.h"
#include "platform/ios/PlatformEvents.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qf::test {

// Sound as a game script uses it: the bindings' fixture with the application active, and the audio
// engine ended (its settings restored) after each test.
class AudioScriptFixture : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        PlatformEvents::setApplicationState(ApplicationState::ACTIVE);
    }
    void TearDown() override
    {
        experimental::AudioEngine::end();
        experimental::AudioEngine::setEnabled(true);
        experimental::AudioEngine::setMaxAudioInstance(experimental::AudioEngine::MAX_AUDIOINSTANCES);
        BindingsTest::TearDown();
        PlatformEvents::setApplicationState(ApplicationState::INACTIVE);
    }

    // A 16-bit WAV tone of that length in the documents folder; its full path.
    std::string writeShortTone(const std::string& name, double seconds)
    {
        ToneSpec spec;
        spec.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        spec.seconds = seconds;
        const std::string path = documents.path() + name;
        EXPECT_TRUE(writeTone(path, spec)) << path;
        return path;
    }

    // Director frames, 10 ms apart, until done() holds or that long has passed; returns done().
    bool directorFramesUntil(const std::function<bool()>& done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runFrames(1);
        }
        return done();
    }
};

} // namespace qf::test
