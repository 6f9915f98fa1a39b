#include "scene/label/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qf {

namespace {

// The distance of a pixel that no edge has reached yet.
constexpr double kUnreached = 1e6;
constexpr double kSqrt2 = 1.4142136;
// A candidate must shorten a distance by more than this to replace it; the sweeps stop when none does.
constexpr double kImprovement = 1e-3;

struct Step {
    int dx;
    int dy;
};

// The neighbours each sweep looks at: down the image the ones already visited above and to the left
// (then a return pass from the right), up the image their mirror images.
constexpr Step kForwardSteps[] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr Step kForwardReturn[] = {{1, 0}};
constexpr Step kBackwardSteps[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
constexpr Step kBackwardReturn[] = {{-1, 0}};

// Coverage in [0, 1] with, for every pixel, its distance to the shape's edge and the offset from the
// pixel holding that edge (its "closest pixel") to this one.
class DistanceTransform {
public:
    DistanceTransform(const std::vector<double>& coverage, int width, int height)
        : _coverage(coverage), _width(width), _height(height), _gradientX(coverage.size(), 0.0),
          _gradientY(coverage.size(), 0.0), _distance(coverage.size(), 0.0), _offsetX(coverage.size(), 0),
          _offsetY(coverage.size(), 0)
    {
    }

    // The distance of every pixel outside the shape to its edge (negative inside, where 0 would do).
    std::vector<double> run()
    {
        computeGradients();
        for (size_t k = 0; k < _coverage.size(); ++k) {
            const double a = _coverage[k];
            _distance[k] = a <= 0.0 ? kUnreached : a < 1.0 ? edgeDistance(_gradientX[k], _gradientY[k], a) : 0.0;
        }
        bool changed = true;
        while (changed) {
            changed = false;
            for (int y = 0; y < _height; ++y) {
                for (int x = 0; x < _width; ++x) {
                    changed |= relax(x, y, kForwardSteps);
                }
                for (int x = _width - 1; x >= 0; --x) {
                    changed |= relax(x, y, kForwardReturn);
                }
            }
            for (int y = _height - 1; y >= 0; --y) {
                for (int x = _width - 1; x >= 0; --x) {
                    changed |= relax(x, y, kBackwardSteps);
                }
                for (int x = 0; x < _width; ++x) {
                    changed |= relax(x, y, kBackwardReturn);
                }
            }
        }
        return std::move(_distance);
    }

private:
    // The direction across the edge at partly covered pixels: a 3 × 3 difference with √2 weights on the
    // axes, normalised. Pixels on the border and fully covered or empty ones keep (0, 0).
    void computeGradients()
    {
        for (int y = 1; y < _height - 1; ++y) {
            for (int x = 1; x < _width - 1; ++x) {
                const int k = y * _width + x;
                if (_coverage[k] <= 0.0 || _coverage[k] >= 1.0) {
                    continue;
                }
                const auto at = [&](int dx, int dy) { return _coverage[k + dy * _width + dx]; };
                double gx = at(1, -1) + kSqrt2 * at(1, 0) + at(1, 1) - at(-1, -1) - kSqrt2 * at(-1, 0) - at(-1, 1);
                double gy = at(-1, 1) + kSqrt2 * at(0, 1) + at(1, 1) - at(-1, -1) - kSqrt2 * at(0, -1) - at(1, -1);
                const double length = std::sqrt(gx * gx + gy * gy);
                if (length > 0.0) {
                    gx /= length;
                    gy /= length;
                }
                _gradientX[k] = gx;
                _gradientY[k] = gy;
            }
        }
    }

    // The distance from a pixel's centre to the edge crossing it, for coverage a and an edge whose
    // normal points along (gx, gy): the edge is taken as a straight line cutting off area a.
    static double edgeDistance(double gx, double gy, double a)
    {
        if (gx == 0.0 || gy == 0.0) {
            return 0.5 - a;
        }
        const double length = std::sqrt(gx * gx + gy * gy);
        gx = std::fabs(gx / length);
        gy = std::fabs(gy / length);
        if (gx < gy) {
            std::swap(gx, gy);
        }
        const double cornerArea = 0.5 * gy / gx;
        if (a < cornerArea) {
            return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
        }
        if (a < 1.0 - cornerArea) {
            return (0.5 - a) * gx;
        }
        return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
    }

    // The distance to the edge inside the closest pixel, seen from offset (dx, dy) of it: the length of
    // the offset plus the edge's distance from that pixel's centre along the offset's direction (its
    // own gradient when the offset is 0). An empty closest pixel holds no edge.
    double distanceThrough(int closest, int dx, int dy) const
    {
        const double a = std::clamp(_coverage[closest], 0.0, 1.0);
        if (a == 0.0) {
            return kUnreached;
        }
        if (dx == 0 && dy == 0) {
            return edgeDistance(_gradientX[closest], _gradientY[closest], a);
        }
        return std::sqrt(double(dx) * dx + double(dy) * dy) + edgeDistance(dx, dy, a);
    }

    // Takes a neighbour's closest pixel for (x, y) when it is nearer than the current one.
    template <size_t N>
    bool relax(int x, int y, const Step (&steps)[N])
    {
        const int k = y * _width + x;
        if (_distance[k] <= 0.0) {
            return false;
        }
        bool changed = false;
        for (const Step& step : steps) {
            const int nx = x + step.dx;
            const int ny = y + step.dy;
            if (nx < 0 || ny < 0 || nx >= _width || ny >= _height) {
                continue;
            }
            const int neighbour = ny * _width + nx;
            const int offsetX = _offsetX[neighbour] - step.dx;
            const int offsetY = _offsetY[neighbour] - step.dy;
            const int closest = (y - offsetY) * _width + (x - offsetX);
            const double candidate = distanceThrough(closest, offsetX, offsetY);
            if (candidate < _distance[k] - kImprovement) {
                _distance[k] = candidate;
                _offsetX[k] = static_cast<int16_t>(offsetX);
                _offsetY[k] = static_cast<int16_t>(offsetY);
                changed = true;
            }
        }
        return changed;
    }

    const std::vector<double>& _coverage;
    int _width;
    int _height;
    std::vector<double> _gradientX;
    std::vector<double> _gradientY;
    std::vector<double> _distance;
    std::vector<int16_t> _offsetX;
    std::vector<int16_t> _offsetY;
};

} // namespace

std::vector<unsigned char> makeDistanceField(const unsigned char* coverage, int width, int height, int spread)
{
    const int fieldWidth = width + 2 * spread;
    const int fieldHeight = height + 2 * spread;
    const size_t count = static_cast<size_t>(fieldWidth) * fieldHeight;
    std::vector<double> data(count, 0.0);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            data[static_cast<size_t>(row) * fieldWidth + spread + column] =
                coverage[static_cast<size_t>(row) * width + column] / 255.0;
        }
    }
    const std::vector<double> outside = DistanceTransform(data, fieldWidth, fieldHeight).run();
    for (double& value : data) {
        value = 1.0 - value;
    }
    const std::vector<double> inside = DistanceTransform(data, fieldWidth, fieldHeight).run();

    std::vector<unsigned char> field(count);
    for (size_t k = 0; k < count; ++k) {
        const double signedDistance = std::max(outside[k], 0.0) - std::max(inside[k], 0.0);
        field[k] = static_cast<unsigned char>(std::clamp(128.0 - 16.0 * signedDistance, 0.0, 255.0));
    }
    return field;
}

} // namespace qf
