#pragma once

// Affine 2D matrix mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty); y grows downwards.
namespace dragonBones {

class Matrix {
public:
    float a = 1.f;
    float b = 0.f;
    float c = 0.f;
    float d = 1.f;
    float tx = 0.f;
    float ty = 0.f;

    void identity() { *this = Matrix(); }
    // this = this · value (value is applied first).
    void concat(const Matrix& value)
    {
        const float na = a * value.a + c * value.b;
        const float nb = b * value.a + d * value.b;
        const float nc = a * value.c + c * value.d;
        const float nd = b * value.c + d * value.d;
        const float ntx = a * value.tx + c * value.ty + tx;
        const float nty = b * value.tx + d * value.ty + ty;
        a = na;
        b = nb;
        c = nc;
        d = nd;
        tx = ntx;
        ty = nty;
    }
    // Ordinary affine inverse; a singular matrix becomes the identity.
    void invert()
    {
        const double determinant = double(a) * d - double(b) * c;
        if (determinant == 0.0) {
            identity();
            return;
        }
        const double ia = d / determinant, ib = -b / determinant;
        const double ic = -c / determinant, id = a / determinant;
        const double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
        a = float(ia);
        b = float(ib);
        c = float(ic);
        d = float(id);
        tx = float(itx);
        ty = float(ity);
    }
    void transformPoint(float x, float y, float& outX, float& outY, bool delta = false) const
    {
        outX = a * x + c * y + (delta ? 0.f : tx);
        outY = b * x + d * y + (delta ? 0.f : ty);
    }
};

} // namespace dragonBones
