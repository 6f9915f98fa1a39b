// Texture2D::convertDataToFormat: pixel conversions done on the processor before upload.

#include "renderer/Texture2D.h"

#include "core/base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qf {

namespace {

using F = Texture2D::PixelFormat;

// The weights add up to 1000 and the 500 rounds to nearest, so a grey keeps its value and the
// result never exceeds 255. Pure red gives (76245 + 500) / 1000 = 76.
uint8_t luminance(unsigned r, unsigned g, unsigned b)
{
    return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// 16-bit results are native unsigned shorts.
void store16(uint8_t* out, unsigned value)
{
    const auto pixel = static_cast<uint16_t>(value);
    std::memcpy(out, &pixel, sizeof pixel);
}

// Low bits are cut off, not rounded: 255, 128, 64 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
void storeRGB565(uint8_t* out, unsigned r, unsigned g, unsigned b)
{
    store16(out, ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// alpha4 is merged without a mask, so it must already be 0 to 15; a larger value would spill into
// blue. 0x12, 0x34, 0x56 with alpha 15 gives 0x135F.
void storeRGBA4444(uint8_t* out, unsigned r, unsigned g, unsigned b, unsigned alpha4)
{
    store16(out, ((r & 0xF0) << 8) | ((g & 0xF0) << 4) | (b & 0xF0) | alpha4);
}

// alpha1 must be 0 or 1, as the bits from 1 upward belong to the colour. Magenta (255, 0, 255)
// with alpha 1 gives 0xF83F.
void storeRGB5A1(uint8_t* out, unsigned r, unsigned g, unsigned b, unsigned alpha1)
{
    store16(out, ((r & 0xF8) << 8) | ((g & 0xF8) << 3) | ((b & 0xF8) >> 2) | alpha1);
}

// Each overload writes as many bytes as it takes values, and that number has to equal the
// TargetBytes the converter is listed with in kConversions.
void set(uint8_t* out, uint8_t a) { out[0] = a; }
void set(uint8_t* out, uint8_t a, uint8_t b) { out[0] = a; out[1] = b; }
void set(uint8_t* out, uint8_t a, uint8_t b, uint8_t c) { out[0] = a; out[1] = b; out[2] = c; }
void set(uint8_t* out, uint8_t a, uint8_t b, uint8_t c, uint8_t d) { out[0] = a; out[1] = b; out[2] = c; out[3] = d; }

// One pixel each; `in` is the source pixel, `out` the target pixel.
void i8ToRGBA8888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[0], in[0], 255); }
void i8ToRGB888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[0], in[0]); }
void i8ToRGB565(const uint8_t* in, uint8_t* out) { storeRGB565(out, in[0], in[0], in[0]); }
void i8ToAI88(const uint8_t* in, uint8_t* out) { set(out, in[0], 255); }
// A source without alpha becomes opaque, which is 15 in four bits and 1 in a single bit.
void i8ToRGBA4444(const uint8_t* in, uint8_t* out) { storeRGBA4444(out, in[0], in[0], in[0], 0x0F); }
void i8ToRGB5A1(const uint8_t* in, uint8_t* out) { storeRGB5A1(out, in[0], in[0], in[0], 1); }

void ai88ToRGBA8888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[0], in[0], in[1]); }
// Alpha is dropped without being multiplied into the colour.
void ai88ToRGB888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[0], in[0]); }
void ai88ToRGB565(const uint8_t* in, uint8_t* out) { storeRGB565(out, in[0], in[0], in[0]); }
void ai88ToA8(const uint8_t* in, uint8_t* out) { set(out, in[1]); }
void ai88ToI8(const uint8_t* in, uint8_t* out) { set(out, in[0]); }
void ai88ToRGBA4444(const uint8_t* in, uint8_t* out) { storeRGBA4444(out, in[0], in[0], in[0], in[1] >> 4); }
// One bit of alpha is a threshold at half: 127 becomes 0 and 128 becomes 1.
void ai88ToRGB5A1(const uint8_t* in, uint8_t* out) { storeRGB5A1(out, in[0], in[0], in[0], in[1] >> 7); }

void rgb888ToRGBA8888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[1], in[2], 255); }
void rgb888ToRGB565(const uint8_t* in, uint8_t* out) { storeRGB565(out, in[0], in[1], in[2]); }
// There is no alpha to take, so brightness stands in for it; rgba8888ToA8 uses the real alpha and
// ignores the colour.
void rgb888ToA8(const uint8_t* in, uint8_t* out) { set(out, luminance(in[0], in[1], in[2])); }
void rgb888ToI8(const uint8_t* in, uint8_t* out) { set(out, luminance(in[0], in[1], in[2])); }
void rgb888ToAI88(const uint8_t* in, uint8_t* out) { set(out, luminance(in[0], in[1], in[2]), 255); }
void rgb888ToRGBA4444(const uint8_t* in, uint8_t* out) { storeRGBA4444(out, in[0], in[1], in[2], 0x0F); }
void rgb888ToRGB5A1(const uint8_t* in, uint8_t* out) { storeRGB5A1(out, in[0], in[1], in[2], 1); }

void rgba8888ToRGB888(const uint8_t* in, uint8_t* out) { set(out, in[0], in[1], in[2]); }
void rgba8888ToRGB565(const uint8_t* in, uint8_t* out) { storeRGB565(out, in[0], in[1], in[2]); }
void rgba8888ToA8(const uint8_t* in, uint8_t* out) { set(out, in[3]); }
void rgba8888ToI8(const uint8_t* in, uint8_t* out) { set(out, luminance(in[0], in[1], in[2])); }
void rgba8888ToAI88(const uint8_t* in, uint8_t* out) { set(out, luminance(in[0], in[1], in[2]), in[3]); }
void rgba8888ToRGBA4444(const uint8_t* in, uint8_t* out) { storeRGBA4444(out, in[0], in[1], in[2], in[3] >> 4); }
void rgba8888ToRGB5A1(const uint8_t* in, uint8_t* out) { storeRGB5A1(out, in[0], in[1], in[2], in[3] >> 7); }

using PixelConverter = void (*)(const uint8_t* in, uint8_t* out);
// Converts every whole source pixel into a new malloc'd buffer; null when it cannot be allocated.
using BufferConverter = unsigned char* (*)(const unsigned char* data, ssize_t length, ssize_t* outLength);

// The converter and pixel sizes are template arguments, so each pair in the table gets a loop of
// its own behind one common function type.
template <PixelConverter Convert, ssize_t SourceBytes, ssize_t TargetBytes>
unsigned char* convertEach(const unsigned char* data, ssize_t length, ssize_t* outLength)
{
    // The division drops an incomplete pixel at the end: 10 bytes of RGB888 give 3 pixels, and the
    // tenth byte is not read.
    const ssize_t pixels = length / SourceBytes;
    const ssize_t size = pixels * TargetBytes;
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    auto* out = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!out) {
        return nullptr;
    }
    for (ssize_t i = 0; i < pixels; ++i) {
        Convert(data + i * SourceBytes, out + i * TargetBytes);
    }
    *outLength = size;
    return out;
}

struct Conversion {
    F source;
    F target;
    BufferConverter convert;
};

// A new pair needs a converter and both byte counts, which the compiler cannot check against the
// formats: a wrong count would misplace the pixels or run past a buffer. Pairs not listed, such as
// those from A8 or between equal formats, are left unconverted.
constexpr Conversion kConversions[] = {
    {F::I8, F::RGBA8888, convertEach<i8ToRGBA8888, 1, 4>},
    {F::I8, F::RGB888, convertEach<i8ToRGB888, 1, 3>},
    {F::I8, F::RGB565, convertEach<i8ToRGB565, 1, 2>},
    {F::I8, F::AI88, convertEach<i8ToAI88, 1, 2>},
    {F::I8, F::RGBA4444, convertEach<i8ToRGBA4444, 1, 2>},
    {F::I8, F::RGB5A1, convertEach<i8ToRGB5A1, 1, 2>},

    {F::AI88, F::RGBA8888, convertEach<ai88ToRGBA8888, 2, 4>},
    {F::AI88, F::RGB888, convertEach<ai88ToRGB888, 2, 3>},
    {F::AI88, F::RGB565, convertEach<ai88ToRGB565, 2, 2>},
    {F::AI88, F::A8, convertEach<ai88ToA8, 2, 1>},
    {F::AI88, F::I8, convertEach<ai88ToI8, 2, 1>},
    {F::AI88, F::RGBA4444, convertEach<ai88ToRGBA4444, 2, 2>},
    {F::AI88, F::RGB5A1, convertEach<ai88ToRGB5A1, 2, 2>},

    {F::RGB888, F::RGBA8888, convertEach<rgb888ToRGBA8888, 3, 4>},
    {F::RGB888, F::RGB565, convertEach<rgb888ToRGB565, 3, 2>},
    {F::RGB888, F::A8, convertEach<rgb888ToA8, 3, 1>},
    {F::RGB888, F::I8, convertEach<rgb888ToI8, 3, 1>},
    {F::RGB888, F::AI88, convertEach<rgb888ToAI88, 3, 2>},
    {F::RGB888, F::RGBA4444, convertEach<rgb888ToRGBA4444, 3, 2>},
    {F::RGB888, F::RGB5A1, convertEach<rgb888ToRGB5A1, 3, 2>},

    {F::RGBA8888, F::RGB888, convertEach<rgba8888ToRGB888, 4, 3>},
    {F::RGBA8888, F::RGB565, convertEach<rgba8888ToRGB565, 4, 2>},
    {F::RGBA8888, F::A8, convertEach<rgba8888ToA8, 4, 1>},
    {F::RGBA8888, F::I8, convertEach<rgba8888ToI8, 4, 1>},
    {F::RGBA8888, F::AI88, convertEach<rgba8888ToAI88, 4, 2>},
    {F::RGBA8888, F::RGBA4444, convertEach<rgba8888ToRGBA4444, 4, 2>},
    {F::RGBA8888, F::RGB5A1, convertEach<rgba8888ToRGB5A1, 4, 2>},
};

// The linear search runs once per buffer, not per pixel. Null means that the pair is not
// supported.
const Conversion* findConversion(F source, F target)
{
    for (const Conversion& conversion : kConversions) {
        if (conversion.source == source && conversion.target == target) {
            return &conversion;
        }
    }
    return nullptr;
}

} // namespace

// The returned format tells what outData holds. After a conversion outData is a new malloc'd
// buffer that the caller has to free; otherwise it is data itself with the const cast away, and
// its ownership has not changed. Comparing outData with data tells the two cases apart, even when
// the source and target formats are equal.
Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t length,
                                                      PixelFormat sourceFormat, PixelFormat targetFormat,
                                                      unsigned char** outData, ssize_t* outLength)
{
    *outData = const_cast<unsigned char*>(data);
    *outLength = length;
    const Conversion* conversion = findConversion(sourceFormat, targetFormat);
    if (!conversion || !data || length <= 0) {
        // Equal formats end here too, since the table has no such pair; the outputs set above
        // already pass the input through.
        return sourceFormat;
    }
    unsigned char* converted = conversion->convert(data, length, outLength);
    if (!converted) {
        // Uploading the pixels as they are still shows the right image.
        log("Texture2D: no memory to convert %zd bytes of pixels; they keep their format", length);
        *outLength = length;
        return sourceFormat;
    }
    *outData = converted;
    return targetFormat;
}

} // namespace qf
