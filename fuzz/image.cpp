// Decoding arbitrary bytes as an image (every format, bare or wrapped) must fail cleanly or give an
// image whose pixels and levels can be read in full, as texture creation reads them.
#include "core/files/ZipUtils.h"
#include "renderer/Image.h"

#include <cstdint>
#include <cstdlib>

namespace {

volatile unsigned char g_sink;

void readAll(const unsigned char* bytes, int64_t length)
{
    unsigned char sum = 0;
    for (int64_t i = 0; i < length; ++i) {
        sum = static_cast<unsigned char>(sum + bytes[i]);
    }
    g_sink = sum;
}

void checkDecodedImage(const qf::Image& image)
{
    if (!image.getData() || image.getDataLen() <= 0 || image.getWidth() <= 0 || image.getHeight() <= 0) {
        std::abort();
    }
    readAll(image.getData(), image.getDataLen());
    const int64_t levelZeroBytes = int64_t{image.getWidth()} * image.getHeight() * image.getBitPerPixel() / 8;
    if (image.getNumberOfMipmaps() == 0) {
        if (!image.isCompressed() && image.getDataLen() < levelZeroBytes) {
            std::abort();
        }
        return;
    }
    if (image.getNumberOfMipmaps() > qf::Image::kMaxMipmaps) {
        std::abort();
    }
    for (int level = 0; level < image.getNumberOfMipmaps(); ++level) {
        const auto& info = image.getMipmaps()[level];
        if (!info.address || info.len <= 0) {
            std::abort();
        }
        readAll(info.address, info.len);
    }
    if (!image.isCompressed() && image.getMipmaps()[0].len < levelZeroBytes) {
        std::abort();
    }
}

} // namespace

// Lower inflation and decoding limits keep hostile size fields cheap under the sanitizers; the
// limits' checks run all the same.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    qf::ZipUtils::setMaxInflatedSize(16 * 1024 * 1024);
    qf::Image::setMaxDecodedSize(16 * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* image = new qf::Image();
    if (image->initWithImageData(data, static_cast<ssize_t>(size))) {
        checkDecodedImage(*image);
    }
    image->release();
    return 0;
}
