/*
 * Reads a sound file as interleaved 16-bit PCM frames, through Mp3Stream for MPEG audio and
 * libsndfile for the rest. open chooses the reader, checks channels, rate and length, and fills
 * the members once everything has passed. After that exactly one of _file and _mp3 is set, and
 * read and seek go to that one, keeping _position in step. close drops the reader and can be
 * called again. Nothing here locks, so a decoder must be used by one thread at a time.
 */
#include "audio/AudioDecoder.h"

#include "audio/AudioLog.h"

#include <sndfile.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace qf::experimental {

namespace {

// The first bytes of the container formats libsndfile recognises by their header.
constexpr const char* kContainerHeaders[] = {"RIFF", "RIFX", "RF64", "OggS", "fLaC", "FORM", "caff", ".snd", "wvpk"};
// The names libsndfile gives to libmpg123 when no header says otherwise.
constexpr const char* kMpegAudioExtensions[] = {".mp1", ".mp2", ".mp3"};

// The suffix must be in lower case, since only the characters of text are lowered: "Song.MP3"
// matches ".mp3".
bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    if (text.size() < length) {
        return false;
    }
    for (size_t index = 0; index < length; ++index) {
        // The cast matters for names with bytes above 127, because tolower is undefined for
        // negative values.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + index])) != suffix[index]) {
            return false;
        }
    }
    return true;
}

// Whether libsndfile would hand the file to libmpg123, which writes notes on standard error about
// a broken one: a file that begins with an ID3 tag or an MPEG frame sync, or one named as MPEG audio
// that begins with no other format's header. Such files are read through Mp3Stream, quietly.
bool readsAsMpegAudio(const char* path)
{
    unsigned char head[4] = {};
    FILE* file = std::fopen(path, "rb");
    // A file that cannot be opened goes the libsndfile way, where sf_open fails and supplies the
    // reason.
    if (file == nullptr) {
        return false;
    }
    const size_t read = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    if (read >= 3 && std::memcmp(head, "ID3", 3) == 0) {
        return true;
    }
    // A frame sync is eleven set bits: the whole first byte and the top three of the second. FF FB
    // passes, while FF D8 does not, as D8 masked with E0 gives C0.
    if (read >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) {
        return true;
    }
    // A known header outweighs the file name, so a RIFF file called .mp3 goes to libsndfile.
    for (const char* header : kContainerHeaders) {
        if (read == sizeof(head) && std::memcmp(head, header, sizeof(head)) == 0) {
            return false;
        }
    }
    // Reached by files with an unknown start or fewer than four bytes, for which the name decides.
    const std::string name(path);
    for (const char* extension : kMpegAudioExtensions) {
        if (endsWithIgnoringCase(name, extension)) {
            return true;
        }
    }
    return false;
}

// What is wrong with a file that does not open, in words for a log line: what the reader of its
// format found (formatFailure), unless the file is missing or empty.
std::string unreadableReason(const char* path, std::string formatFailure)
{
    // With an error code given, the filesystem calls report trouble through it instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return sf_strerror(nullptr);
    }
    if (std::filesystem::file_size(path, error) == 0 && !error) {
        return "the file is empty";
    }
    return formatFailure;
}

} // namespace

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder()
{
    close();
}

// Returns false with the reason in _openFailure and leaves the decoder closed, except that a null
// or empty path is refused before close, so a file opened earlier stays open.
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
    SNDFILE* file = nullptr;
    long formatError = SF_ERR_NO_ERROR;
    bool formatFound = true;
    if (readsAsMpegAudio(path)) {
        // The probe yields rate and channels but no length; info.frames stays 0 until Mp3Stream
        // opens the file below.
        Mp3Stream::Format format;
        std::string failure;
        if (Mp3Stream::probe(path, &format, &failure)) {
            info.format = SF_FORMAT_MPEG;
            info.samplerate = static_cast<int>(format.sampleRate);
            info.channels = static_cast<int>(format.channels);
        } else {
            formatFound = false;
            formatError = SF_ERR_UNRECOGNISED_FORMAT;
            _openFailure = unreadableReason(path, std::move(failure));
        }
    } else {
        file = sf_open(path, SFM_READ, &info);
        if (file == nullptr) {
            formatFound = false;
            formatError = sf_error(nullptr);
            _openFailure = unreadableReason(path, sf_strerror(nullptr));
        }
    }
    if (!formatFound) {
        audioLog("E/AudioDecoder (64): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %ld\n",
                 formatError);
        return false;
    }
    // Closes the libsndfile handle, if there is one, on each refusal after a successful open. The
    // members are not set yet, so the handle would otherwise leak.
    const auto refuse = [&file](std::string* failure, std::string reason) {
        *failure = std::move(reason);
        if (file != nullptr) {
            sf_close(file);
        }
        return false;
    };
    if (info.channels > 2) {
        audioLog("E/AudioDecoder (72): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported "
                 "Format, channel count is greater than stereo!");
        return refuse(&_openFailure, "it has " + std::to_string(info.channels) + " channels, more than stereo");
    }
    if (info.channels < 1) {
        audioLog("E/AudioDecoder (73): (channelCount < 1) failed, message: Unsupported Format, no channel!");
        return refuse(&_openFailure, "it has no channel");
    }
    if (info.samplerate < static_cast<int>(MIN_SAMPLE_RATE) || info.samplerate > static_cast<int>(MAX_SAMPLE_RATE)) {
        audioLog("E/AudioDecoder (76): (sampleRate out of range) failed, message: Unsupported sample rate %d: %s\n",
                 info.samplerate, path);
        return refuse(&_openFailure, "its sample rate of " + std::to_string(info.samplerate) + " Hz is not supported");
    }
    std::unique_ptr<Mp3Stream> mp3;
    // libsndfile may also report MPEG for a file that readsAsMpegAudio did not pick, and then both
    // readers are open for a moment. If Mp3Stream cannot open that file, libsndfile keeps it with
    // its own frame count.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        mp3 = std::make_unique<Mp3Stream>();
        if (mp3->open(path, static_cast<uint32_t>(info.samplerate), static_cast<uint32_t>(info.channels))) {
            info.frames = static_cast<sf_count_t>(mp3->frames());
        } else {
            mp3.reset();
        }
    }
    // Also stops a probed MPEG file that Mp3Stream then could not open, whose count is still 0.
    // With no handle and no stream, it must not reach the code below.
    if (info.frames <= 0) {
        audioLog("E/AudioDecoder (98): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid "
                 "audio file: %s\n",
                 path);
        return refuse(&_openFailure, "it holds no frames");
    }
    // Keeps INVALID_FRAME_INDEX from being a real position, since read and seek treat it as a
    // marker.
    if (info.frames >= static_cast<sf_count_t>(INVALID_FRAME_INDEX)) {
        audioLog("E/AudioDecoder (99): (totalFrames >= INVALID_FRAME_INDEX) failed, message: Too many frames "
                 "(%lld): %s\n",
                 static_cast<long long>(info.frames), path);
        return refuse(&_openFailure, "it announces too many frames");
    }
    // Mp3Stream takes over, so a handle opened beside it is closed and a single reader remains.
    if (mp3 != nullptr) {
        if (file != nullptr) {
            sf_close(file);
            file = nullptr;
        }
    } else {
        // Floating-point sources (Vorbis, Opus) may overshoot full scale: clip instead of wrapping.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    _file = file;
    _mp3 = std::move(mp3);
    _channelCount = static_cast<uint32_t>(info.channels);
    _sampleRate = static_cast<uint32_t>(info.samplerate);
    // Two bytes for each channel's sample: 2 for mono, 4 for stereo.
    _bytesPerFrame = 2 * _channelCount;
    _totalFrames = static_cast<uint32_t>(info.frames);
    _position = 0;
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

// May return fewer frames than asked before the end; 0 means the end, an error or a refused
// argument. pcmBuf needs room for framesToRead times _bytesPerFrame bytes, aligned for 16-bit
// samples.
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
    uint32_t framesRead = 0;
    if (_mp3 != nullptr) {
        framesRead = _mp3->read(framesToRead, reinterpret_cast<int16_t*>(pcmBuf));
    } else {
        // Counts frames, not samples, so a stereo frame is two shorts for one unit of the count.
        // libsndfile converts other sample formats to 16 bits.
        const sf_count_t count = sf_readf_short(_file, reinterpret_cast<short*>(pcmBuf), framesToRead);
        framesRead = count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    _position += framesRead;
    return framesRead;
}

// Repeats read until the request is met or read returns 0, then fills the remainder with silence.
// The result counts real frames alone: with 5000 stereo frames left and 13230 asked, it returns
// 5000 and zeroes 32920 bytes.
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
    // read refuses a null buffer and returns 0, so the loop ends at once and this check keeps
    // memset away from it.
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
    // sf_seek returns -1 on failure, and _position then keeps its old value. AudioCache relies on
    // seeking to the total frame count, one past the last announced frame, to look for extra ones.
    const bool sought = _mp3 != nullptr ? _mp3->seek(frameOffset) : sf_seek(_file, frameOffset, SEEK_SET) >= 0;
    if (sought) {
        _position = frameOffset;
    }
    return sought;
}

} // namespace qf::experimental
