#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

// An OpenGL ES 2 context on an offscreen pbuffer of Mesa's software renderer: no window and no
// display server needed. Made current on the constructing thread and released on destruction.
// Construction never throws: check isValid() (error() says what failed).
class GlesContext {
public:
    explicit GlesContext(int width = 64, int height = 64);
    ~GlesContext();
    GlesContext(const GlesContext&) = delete;
    GlesContext& operator=(const GlesContext&) = delete;

    bool isValid() const { return _context != nullptr; }
    const std::string& error() const { return _error; }
    int width() const { return _width; }
    int height() const { return _height; }

    // Makes the context current again on the calling thread, e.g. after another context was.
    bool makeCurrent() const;

    // RGBA8 pixels of a rectangle of the surface, rows from the bottom up as GL reads them.
    std::vector<uint8_t> readPixels(int x, int y, int width, int height) const;
    // The whole surface.
    std::vector<uint8_t> readPixels() const { return readPixels(0, 0, _width, _height); }
    // One pixel, RGBA; (0, 0) is the bottom-left corner.
    std::array<uint8_t, 4> pixelAt(int x, int y) const;

private:
    int _width;
    int _height;
    void* _display = nullptr;
    void* _surface = nullptr;
    void* _context = nullptr;
    std::string _error;
};

} // namespace qf::test
