#pragma once

#include <cstring>

namespace qf {

// Smallest length or determinant still treated as non-zero (normalisation, inversion).
constexpr float kMathTolerance = 2e-37f;
// Single-precision machine epsilon: the approximate equality of points, sizes and rectangles.
constexpr float kFloatEpsilon = 1.1920929e-7f;
// Tolerance of the perspective field-of-view test.
constexpr float kFloatSmall = 1e-6f;
constexpr float kDegreesToRadians = 0.017453292f;

// Kernels behind every matrix product and vector transform. Matrices are 16 floats in
// column-major order, vectors 4 floats; a source may be the destination array.
class MathUtil {
public:
    static void multiplyMatrix(const float* matrix, float scalar, float* destination);
    // destination = m1 × m2 (column j of the result is m1 × column j of m2).
    static void multiplyMatrix(const float* m1, const float* m2, float* destination);
    static void transposeMatrix(const float* matrix, float* destination);
    // matrix × (x, y, z, w); only the first three results are written.
    static void transformVec4(const float* matrix, float x, float y, float z, float w,
                              float* destination);
    static void transformVec4(const float* matrix, const float* vector, float* destination);
    static void crossVec3(const float* a, const float* b, float* destination);

private:
    // Four floats in one SIMD register (SSE on x86, NEON on ARM); products and sums are
    // separate single-precision operations, so results equal the plain scalar arithmetic.
    typedef float Float4 __attribute__((vector_size(16)));

    static Float4 load(const float* source)
    {
        Float4 value;
        std::memcpy(&value, source, sizeof(value));
        return value;
    }
    static void store(Float4 value, float* destination)
    {
        std::memcpy(destination, &value, sizeof(value));
    }
};

inline void MathUtil::multiplyMatrix(const float* matrix, float scalar, float* destination)
{
    for (int i = 0; i < 16; i += 4)
        store(load(matrix + i) * scalar, destination + i);
}

inline void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* destination)
{
    const Float4 column0 = load(m1);
    const Float4 column1 = load(m1 + 4);
    const Float4 column2 = load(m1 + 8);
    const Float4 column3 = load(m1 + 12);
    // Column j of m2 is read whole before column j of the result is written, so m2 may
    // also be the destination.
    for (int j = 0; j < 16; j += 4) {
        const float x = m2[j], y = m2[j + 1], z = m2[j + 2], w = m2[j + 3];
        store(column0 * x + column1 * y + column2 * z + column3 * w, destination + j);
    }
}

inline void MathUtil::transposeMatrix(const float* matrix, float* destination)
{
    float result[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result[4 * row + column] = matrix[4 * column + row];
    std::memcpy(destination, result, sizeof(result));
}

inline void MathUtil::transformVec4(const float* matrix, float x, float y, float z, float w,
                                    float* destination)
{
    float result[4];
    store(load(matrix) * x + load(matrix + 4) * y + load(matrix + 8) * z + load(matrix + 12) * w,
          result);
    destination[0] = result[0];
    destination[1] = result[1];
    destination[2] = result[2];
}

inline void MathUtil::transformVec4(const float* matrix, const float* vector, float* destination)
{
    const float x = vector[0], y = vector[1], z = vector[2], w = vector[3];
    store(load(matrix) * x + load(matrix + 4) * y + load(matrix + 8) * z + load(matrix + 12) * w,
          destination);
}

inline void MathUtil::crossVec3(const float* a, const float* b, float* destination)
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    destination[0] = x;
    destination[1] = y;
    destination[2] = z;
}

} // namespace qf
