/*
 * Keeps the queued file spans in an array, oldest at index 0, and walks it to turn a sample offset
 * into seconds. Both clear and unqueued save the end of a span they drop, so a time can be given
 * while the array is empty.
 */
#include "audio/StreamClock.h"

namespace qf::experimental {

void StreamClock::clear()
{
    // Clearing an empty queue keeps the end saved earlier.
    if (_count > 0) {
        const Span& last = _spans[_count - 1];
        _lastEnd = static_cast<uint64_t>(last.firstFrame) + last.frames;
    }
    _count = 0;
}

void StreamClock::queued(uint32_t firstFrame, uint32_t frames)
{
    if (_count == MAX_SPANS) {
        // The source holds no more buffers than this; a span too many replaces the oldest.
        unqueued();
    }
    _spans[_count++] = Span{firstFrame, frames};
}

void StreamClock::unqueued()
{
    if (_count == 0) {
        return;
    }
    _lastEnd = static_cast<uint64_t>(_spans[0].firstFrame) + _spans[0].frames;
    for (int index = 1; index < _count; ++index) {
        _spans[index - 1] = _spans[index];
    }
    --_count;
}

float StreamClock::timeAt(int64_t sampleOffset) const
{
    // A negative offset counts as 0. With spans of 500 frames from 1000 and 500 from 0 (a loop's
    // wrap), offset 600 passes the first and gives frame 100 of the file.
    uint64_t offset = sampleOffset > 0 ? static_cast<uint64_t>(sampleOffset) : 0;
    for (int index = 0; index < _count; ++index) {
        if (offset < _spans[index].frames) {
            return seconds(_spans[index].firstFrame + offset);
        }
        offset -= _spans[index].frames;
    }
    return timeAtEnd();
}

float StreamClock::timeAtEnd() const
{
    if (_count == 0) {
        return seconds(_lastEnd);
    }
    const Span& last = _spans[_count - 1];
    return seconds(static_cast<uint64_t>(last.firstFrame) + last.frames);
}

float StreamClock::seconds(uint64_t frame) const
{
    // Divides in double because a float holds whole numbers exactly only up to 16777216. A rate of
    // 0 gives time 0.
    return _sampleRate > 0 ? static_cast<float>(static_cast<double>(frame) / _sampleRate) : 0.0f;
}

} // namespace qf::experimental
