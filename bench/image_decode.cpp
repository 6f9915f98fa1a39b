// Decoding the same PNG and JPEG files through qf::Image and through the bare library calls that
// it wraps. Compare each Image* time with its Bare* twin: the wrapper's overhead (format
// detection, the PNG premultiplication pass, bookkeeping) should stay within 15 %.

#include "renderer/Image.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Builds a synthetic picture, encodes it in memory as PNG and as JPEG, and times decoding each
// through the wrapper class and through direct library calls. Each encoded file is made on first
// use and then cached, and it is fetched before the timed loop starts, so encoding is never part
// of a measurement. Every iteration decodes the whole file from scratch and frees the result, on
// both sides of the comparison.
constexpr int kSide = 512;

// A smooth gradient with some texture, RGBA with varying alpha: compresses like real artwork.
std::vector<unsigned char> makePixels(int channels)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide * kSide * channels));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            unsigned char* pixel = pixels.data() + (static_cast<size_t>(y) * kSide + x) * channels;
            pixel[0] = static_cast<unsigned char>(x / 2);
            pixel[1] = static_cast<unsigned char>(y / 2);
            // The shift binds tighter than the exclusive or: at x = 100, y = 200 it gives 39, and
            // 39 ^ 4 is 35. Results above 255 wrap in the cast.
            pixel[2] = static_cast<unsigned char>((x * y) >> 9 ^ (x & 7));
            if (channels == 4) {
                // Alpha runs from 128 to 255, so no pixel is fully transparent; x + y = 150 gives
                // 128 + 22 = 150.
                pixel[3] = static_cast<unsigned char>(128 + ((x + y) & 127));
            }
        }
    }
    return pixels;
}

const std::vector<unsigned char>& pngFile()
{
    static const std::vector<unsigned char> file = [] {
        const std::vector<unsigned char> pixels = makePixels(4);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // Without a buffer the call only reports the size needed. The second call writes the file
        // and sets size to the bytes used, to which the vector is then cut.
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
        std::vector<unsigned char> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const std::vector<unsigned char>& jpegFile()
{
    static const std::vector<unsigned char> file = [] {
        const std::vector<unsigned char> pixels = makePixels(3);
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Given a null buffer, libjpeg allocates the output itself and may replace it as it grows.
        // So buffer and size are read only after jpeg_finish_compress(), and freeing the memory is
        // left to the caller.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSide;
        info.image_height = kSide;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Derives its defaults from in_color_space, so the input fields are filled in before it
        // and the quality is set after it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * static_cast<size_t>(kSide) * 3);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<unsigned char> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return file;
}

void decodeThroughImage(benchmark::State& state, const std::vector<unsigned char>& file)
{
    for (auto _ : state) {
        auto* image = new qf::Image();
        if (!image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) {
            state.SkipWithError("decoding failed");
        }
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    // Counts the compressed bytes of the file, not the decoded pixels, just as the bare twins do,
    // so the rates can be compared.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void ImagePng(benchmark::State& state)
{
    decodeThroughImage(state, pngFile());
}

// The same without the premultiplication pass, to show its share.
void ImagePngStraight(benchmark::State& state)
{
    // The switch is static and outlives this function, so it is turned back on for the benchmarks
    // that run afterwards.
    qf::Image::setPNGPremultipliedAlphaEnabled(false);
    decodeThroughImage(state, pngFile());
    qf::Image::setPNGPremultipliedAlphaEnabled(true);
}

void ImageJpeg(benchmark::State& state)
{
    decodeThroughImage(state, jpegFile());
}

struct PngSource {
    const unsigned char* bytes;
    size_t offset;
};

// The read callback for libpng: it copies the next length bytes and moves offset on, so successive
// calls walk through the file. The PngSource is the pointer handed to png_set_read_fn().
void readPng(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->bytes + source->offset, length);
    source->offset += length;
}

// The same library calls for an 8-bit RGBA file, without the wrapper.
void BarePng(benchmark::State& state)
{
    const std::vector<unsigned char>& file = pngFile();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngSource source{file.data(), 0};
        png_set_read_fn(png, &source, readPng);
        png_read_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        png_set_interlace_handling(png);
        // Settles the output layout, so the interlace request comes before it and
        // png_get_rowbytes() after it. A row here takes 512 * 4 = 2048 bytes.
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
        auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
        for (png_uint_32 row = 0; row < height; ++row) {
            rows[row] = pixels + row * rowBytes;
        }
        png_read_image(png, rows);
        png_read_end(png, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BareJpeg(benchmark::State& state)
{
    const std::vector<unsigned char>& file = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header() picks a default output colour space, so this choice has to follow it
        // and precede jpeg_start_decompress().
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const size_t rowBytes = size_t{info.output_width} * static_cast<size_t>(info.output_components);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * info.output_height));
        // jpeg_read_scanlines() advances output_scanline by the rows it delivered, which both
        // picks the next target row and ends the loop.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + info.output_scanline * rowBytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        jpeg_destroy_decompress(&info);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

} // namespace

// The machine may be shared: the fastest of several repetitions is the figure to compare.
void configure(benchmark::internal::Benchmark* benchmark)
{
    // Only aggregates are printed. The added "min" gets one value per repetition, 15 in all, so
    // the list is not empty when the result of min_element is dereferenced.
    benchmark->Unit(benchmark::kMillisecond)
        ->Repetitions(15)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end());
        });
}

BENCHMARK(ImagePng)->Apply(configure);
BENCHMARK(BarePng)->Apply(configure);
BENCHMARK(ImagePngStraight)->Apply(configure);
BENCHMARK(ImageJpeg)->Apply(configure);
BENCHMARK(BareJpeg)->Apply(configure);
