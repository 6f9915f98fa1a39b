#include "audio/AudioDecoder.h"

#include "audio/AudioLog.h"

#include <sndfile.h>

#include <cstring>
#include <utility>

namespace qf::experimental {

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder()
{
    close();
}

bool AudioDecoder::open(const char* path)
{
    _openFailure.clear();
    if (path == nullptr || std::strlen(path) == 0) {
        _openFailure = "no path";
        audioLog("E/AudioDecoder (56): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    close();

    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        _openFailure = sf_strerror(nullptr);
        audioLog("E/AudioDecoder (64): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %ld\n",
                 static_cast<long>(sf_error(nullptr)));
        return false;
    }
    if (info.channels > 2) {
        _openFailure = "it has " + std::to_string(info.channels) + " channels, more than stereo";
        audioLog("E/AudioDecoder (72): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported "
                 "Format, channel count is greater than stereo!");
        sf_close(file);
        return false;
    }
    if (info.channels < 1) {
        _openFailure = "it has no channel";
        audioLog("E/AudioDecoder (73): (channelCount < 1) failed, message: Unsupported Format, no channel!");
        sf_close(file);
        return false;
    }
    if (info.samplerate < static_cast<int>(MIN_SAMPLE_RATE) || info.samplerate > static_cast<int>(MAX_SAMPLE_RATE)) {
        _openFailure = "its sample rate of " + std::to_string(info.samplerate) + " Hz is not supported";
        audioLog("E/AudioDecoder (76): (sampleRate out of range) failed, message: Unsupported sample rate %d: %s\n",
                 info.samplerate, path);
        sf_close(file);
        return false;
    }
    std::unique_ptr<Mp3Stream> mp3;
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        mp3 = std::make_unique<Mp3Stream>();
        if (mp3->open(path, static_cast<uint32_t>(info.samplerate), static_cast<uint32_t>(info.channels))) {
            info.frames = static_cast<sf_count_t>(mp3->frames());
        } else {
            mp3.reset();
        }
    }
    if (info.frames <= 0) {
        _openFailure = "it holds no frames";
        audioLog("E/AudioDecoder (98): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid "
                 "audio file: %s\n",
                 path);
        sf_close(file);
        return false;
    }
    if (info.frames >= static_cast<sf_count_t>(INVALID_FRAME_INDEX)) {
        _openFailure = "it announces too many frames";
        audioLog("E/AudioDecoder (99): (totalFrames >= INVALID_FRAME_INDEX) failed, message: Too many frames "
                 "(%lld): %s\n",
                 static_cast<long long>(info.frames), path);
        sf_close(file);
        return false;
    }
    // Floating-point sources (Vorbis, Opus, MP3) may overshoot full scale: clip instead of wrapping.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    if (mp3 != nullptr) {
        sf_close(file);
        file = nullptr;
    }
    _file = file;
    _mp3 = std::move(mp3);
    _channelCount = static_cast<uint32_t>(info.channels);
    _sampleRate = static_cast<uint32_t>(info.samplerate);
    _bytesPerFrame = 2 * _channelCount;
    _totalFrames = static_cast<uint32_t>(info.frames);
    _opened = true;
    return true;
}

void AudioDecoder::close()
{
    if (_file != nullptr || _mp3 != nullptr) {
        if (_file != nullptr) {
            sf_close(_file);
        }
        _file = nullptr;
        _mp3.reset();
        _totalFrames = 0;
        _bytesPerFrame = 0;
        _sampleRate = 0;
        _channelCount = 0;
    }
    _opened = false;
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf)
{
    if (!isOpened()) {
        audioLog("E/AudioDecoder (135): (!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == 0) {
        audioLog("E/AudioDecoder (137): (framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        audioLog("E/AudioDecoder (136): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is "
                 "INVALID_FRAME_INDEX");
        return 0;
    }
    if (pcmBuf == nullptr) {
        audioLog("E/AudioDecoder (138): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    if (_mp3 != nullptr) {
        return _mp3->read(framesToRead, reinterpret_cast<int16_t*>(pcmBuf));
    }
    const sf_count_t framesRead = sf_readf_short(_file, reinterpret_cast<short*>(pcmBuf), framesToRead);
    return framesRead > 0 ? static_cast<uint32_t>(framesRead) : 0;
}

uint32_t AudioDecoder::readFrames(uint32_t framesToRead, char* pcmBuf)
{
    uint32_t framesRead = 0;
    while (framesRead < framesToRead) {
        const uint32_t count =
            read(framesToRead - framesRead, pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame);
        if (count == 0) {
            break;
        }
        framesRead += count;
    }
    if (framesRead < framesToRead && pcmBuf != nullptr) {
        std::memset(pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame, 0,
                    static_cast<size_t>(framesToRead - framesRead) * _bytesPerFrame);
    }
    return framesRead;
}

bool AudioDecoder::seek(uint32_t frameOffset)
{
    if (!isOpened()) {
        audioLog("E/AudioDecoder (178): (!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        audioLog("E/AudioDecoder (179): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is "
                 "INVALID_FRAME_INDEX");
        return false;
    }
    return _mp3 != nullptr ? _mp3->seek(frameOffset) : sf_seek(_file, frameOffset, SEEK_SET) >= 0;
}

} // namespace qf::experimental
