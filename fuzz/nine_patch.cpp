// Cap insets of any RGBA image and any frame (inside, across or outside the image, rotated or not)
// must come out without reading outside the pixels and with non-negative sizes.
#include "renderer/Image.h"
#include "renderer/NinePatchImageParser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 11;

float frameValue(const uint8_t* bytes)
{
    return static_cast<float>(static_cast<int16_t>(bytes[0] | (bytes[1] << 8))) / 4.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes) {
        return 0;
    }
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    const qf::Rect frame(frameValue(data + 2), frameValue(data + 4), frameValue(data + 6), frameValue(data + 8));
    const bool rotated = (data[10] & 1) != 0;
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 0);
    for (size_t i = kHeaderBytes; i < size && i - kHeaderBytes < pixels.size(); ++i) {
        pixels[i - kHeaderBytes] = data[i];
    }

    auto* image = new qf::Image();
    if (image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false)) {
        qf::NinePatchImageParser parser(image, frame, rotated);
        const qf::Rect insets = parser.computeCapInsets();
        if (insets.size.width < 0 || insets.size.height < 0) {
            std::abort();
        }
    }
    image->release();
    return 0;
}
