#include "platform/ios/text/WideOutline.h"

#include "core/base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace qf {

namespace {

// Coverage from this much on counts as inside the glyphs.
constexpr uint8_t kInside = 128;

// Replaces count values of a row by the least of (value at p)² + (p − q)² over every place p: given
// the distances down each column, the squared distance to the nearest pixel inside. The lower envelope
// of the parabolas (Felzenszwalb and Huttenlocher), in time linear in count; the scratch vectors hold
// count + 1 values (bounds count + 2).
void squaredDistances(float* values, size_t count, std::vector<float>& from, std::vector<int>& apexes,
                      std::vector<float>& bounds)
{
    std::transform(values, values + count, from.begin(), [](float value) { return value * value; });
    // Where the parabolas rising from places p and q cross.
    const auto crossing = [&](int p, int q) {
        const auto atP = static_cast<float>(p);
        const auto atQ = static_cast<float>(q);
        const float heightP = from[static_cast<size_t>(p)] + atP * atP;
        const float heightQ = from[static_cast<size_t>(q)] + atQ * atQ;
        return (heightQ - heightP) / (2.0f * (atQ - atP));
    };
    size_t k = 0;
    apexes[0] = 0;
    bounds[0] = -std::numeric_limits<float>::infinity();
    bounds[1] = std::numeric_limits<float>::infinity();
    for (int q = 1; q < static_cast<int>(count); ++q) {
        float s = crossing(apexes[k], q);
        while (s <= bounds[k]) {
            --k;
            s = crossing(apexes[k], q);
        }
        ++k;
        apexes[k] = q;
        bounds[k] = s;
        bounds[k + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    for (size_t q = 0; q < count; ++q) {
        while (bounds[k + 1] < static_cast<float>(q)) {
            ++k;
        }
        const float offset = static_cast<float>(q) - static_cast<float>(apexes[k]);
        values[q] = offset * offset + from[static_cast<size_t>(apexes[k])];
    }
}

} // namespace

bool paintWideOutline(cairo_t* cairo, const DeviceTextLayout& layout, float x, float y, float boxWidth,
                      TextHorizontalAlign align, float outlineWidth, int left, int top, int width, int height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<float[]> distances(new (std::nothrow) float[pixels]);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (!distances || cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        log("Device: no memory for the outline of a %d x %d text bitmap", width, height);
        cairo_surface_destroy(mask);
        return false;
    }
    // The glyphs' coverage, as the fill draws it.
    cairo_t* glyphs = cairo_create(mask);
    cairo_set_operator(glyphs, CAIRO_OPERATOR_CLEAR);
    cairo_paint(glyphs);
    cairo_set_operator(glyphs, CAIRO_OPERATOR_OVER);
    cairo_translate(glyphs, -left, -top);
    layout.draw(glyphs, x, y, boxWidth, align, TextColor{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    cairo_destroy(glyphs);
    cairo_surface_flush(mask);
    unsigned char* coverage = cairo_image_surface_get_data(mask);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(mask));
    const auto columns = static_cast<size_t>(width);
    const auto rows = static_cast<size_t>(height);

    // Distances down each column to its nearest pixel inside, in two sweeps along the rows, then
    // squared distances along each row (exact up to reach: past the outline is nothing).
    const float reach = outlineWidth + 2.0f;
    for (size_t row = 0; row < rows; ++row) {
        const float* above = row > 0 ? &distances[(row - 1) * columns] : nullptr;
        for (size_t column = 0; column < columns; ++column) {
            const bool inside = coverage[row * stride + column] >= kInside;
            distances[row * columns + column] = inside ? 0.0f : above ? std::min(reach, above[column] + 1.0f) : reach;
        }
    }
    for (size_t row = rows; row-- > 0;) {
        const float* below = row + 1 < rows ? &distances[(row + 1) * columns] : nullptr;
        for (size_t column = 0; column < columns; ++column) {
            float& distance = distances[row * columns + column];
            distance = below ? std::min(distance, below[column] + 1.0f) : distance;
        }
    }
    std::vector<float> from(columns + 1);
    std::vector<int> apexes(columns + 1);
    std::vector<float> bounds(columns + 2);
    // Antialiased over the last pixel, and never less than the glyph's own edge. A row with nothing
    // inside within reach of it has no outline.
    const float outside = (outlineWidth + 0.5f) * (outlineWidth + 0.5f);
    const float covered = outlineWidth > 0.5f ? (outlineWidth - 0.5f) * (outlineWidth - 0.5f) : 0.0f;
    for (size_t row = 0; row < rows; ++row) {
        float* values = &distances[row * columns];
        if (std::all_of(values, values + columns, [reach](float value) { return value >= reach; })) {
            continue;
        }
        squaredDistances(values, columns, from, apexes, bounds);
        for (size_t column = 0; column < columns; ++column) {
            const float squared = values[column];
            const float cover = squared >= outside    ? 0.0f
                                : squared <= covered ? 1.0f
                                                     : outlineWidth + 0.5f - std::sqrt(squared);
            unsigned char& pixel = coverage[row * stride + column];
            pixel = std::max(pixel, static_cast<unsigned char>(cover * 255.0f + 0.5f));
        }
    }
    cairo_surface_mark_dirty(mask);
    cairo_mask_surface(cairo, mask, left, top);
    cairo_surface_destroy(mask);
    return true;
}

} // namespace qf
