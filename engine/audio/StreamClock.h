#pragma once

#include <cstdint>

namespace qf::experimental {

// Where in its file a streamed sound is heard. It mirrors the queue of a streaming source: which
// span of the file each buffer queued holds, in queue order. A source's sample offset counts from
// the start of the first buffer still queued (played ones not yet unqueued included), so the time
// heard follows that offset through the spans: it moves with every mixing period, not with every
// buffer, and stays right across a loop's wrap and a seek.
// Not locked: its owner changes it together with the source's queue, and reads the source's offset
// and state with it, under one mutex.
class StreamClock {
public:
    // As many spans as the source may hold buffers.
    static constexpr int MAX_SPANS = 3;

    explicit StreamClock(uint32_t sampleRate = 0) : _sampleRate(sampleRate) {}

    // Forgets every span (the source's queue was emptied); the clock stays where it was heard last.
    void clear();
    // A buffer holding frames of the file from firstFrame on was queued behind the others.
    void queued(uint32_t firstFrame, uint32_t frames);
    // The first buffer of the queue was unqueued.
    void unqueued();

    // Seconds into the file at sampleOffset frames into the queue of a playing, paused or not yet
    // started source. An offset past every span is the end of the last one.
    float timeAt(int64_t sampleOffset) const;
    // Seconds into the file at the end of the last buffer queued: where a source that played all it
    // had stands (one that ran dry, or came to the end of a stream).
    float timeAtEnd() const;

private:
    struct Span {
        uint32_t firstFrame = 0;
        uint32_t frames = 0;
    };

    float seconds(uint64_t frame) const;

    Span _spans[MAX_SPANS];
    int _count = 0;
    uint32_t _sampleRate;
    // Where the last span forgotten or unqueued ended: the time while none is queued.
    uint64_t _lastEnd = 0;
};

} // namespace qf::experimental
