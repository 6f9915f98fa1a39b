#pragma once

// The default OpenAL device and a context on it, current while the object lives: the set-up of the
// bare OpenAL programs the audio benchmarks compare the engine with.

#include <AL/alc.h>

class BareOpenALContext {
public:
    BareOpenALContext()
        : _device(alcOpenDevice(nullptr))
        , _context(_device ? alcCreateContext(_device, nullptr) : nullptr)
    {
        if (_context) {
            alcMakeContextCurrent(_context);
        }
    }
    ~BareOpenALContext()
    {
        if (_context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(_context);
        }
        if (_device) {
            alcCloseDevice(_device);
        }
    }
    BareOpenALContext(const BareOpenALContext&) = delete;
    BareOpenALContext& operator=(const BareOpenALContext&) = delete;

    bool isOpen() const { return _context != nullptr; }

private:
    ALCdevice* _device;
    ALCcontext* _context;
};
