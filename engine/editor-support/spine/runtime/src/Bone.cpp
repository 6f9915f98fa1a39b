// Bone world transforms per transform mode, and the recovery of applied values from them.
#include "Internal.h"

using namespace spine_internal;

// Feeds the local pose in as the applied pose. Constraints call the longer variant with adjusted
// values instead, which leaves x, y, rotation and the other local fields as the animation set
// them.
void spBone_updateWorldTransform(spBone* self) {
    spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                    self->shearY);
}

// Stores the values it was given as the applied pose, then builds the world matrix from them and
// the parent's current matrix, so the parent must be updated first. The column (a, c) is the
// bone's x axis and (b, d) its y axis.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
    self->ax = x, self->ay = y, self->arotation = rotation;
    self->ascaleX = scaleX, self->ascaleY = scaleY;
    self->ashearX = shearX, self->ashearY = shearY;
    // The applied fields now hold the very inputs of the matrix built below. Code that edits a, b,
    // c or d directly has to clear this flag again.
    self->appliedValid = 1;

    const spSkeleton* skeleton = self->skeleton;
    const bool flipX = skeleton->flipX != 0, flipY = skeleton->flipY != 0;
    const spBone* parent = self->parent;
    // Skeleton position and flips enter at the root and reach most descendants through the parent
    // matrix, so they must not be added again for a normal child.
    if (!parent) {
        // The y axis stands 90 degrees ahead of the x axis before shear. With rotation 0, no shear
        // and scale 1 this gives a=1, b=0, c=0, d=1.
        float rotationY = rotation + 90 + shearY;
        float la = cosDeg(rotation + shearX) * scaleX, lb = cosDeg(rotationY) * scaleY;
        float lc = sinDeg(rotation + shearX) * scaleX, ld = sinDeg(rotationY) * scaleY;
        if (flipX) x = -x, la = -la, lb = -lb;
        if (flipY) y = -y, lc = -lc, ld = -ld;
        self->a = la, self->b = lb, self->c = lc, self->d = ld;
        self->worldX = x + skeleton->x;
        self->worldY = y + skeleton->y;
        return;
    }

    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the full parent matrix in each transform mode; the switch below
    // decides only how the axes inherit.
    self->worldX = pa * x + pb * y + parent->worldX;
    self->worldY = pc * x + pd * y + parent->worldY;

    switch (self->data->transformMode) {
    case SP_TRANSFORMMODE_NORMAL: {
        float rotationY = rotation + 90 + shearY;
        float la = cosDeg(rotation + shearX) * scaleX, lb = cosDeg(rotationY) * scaleY;
        float lc = sinDeg(rotation + shearX) * scaleX, ld = sinDeg(rotationY) * scaleY;
        self->a = pa * la + pb * lc;
        self->b = pa * lb + pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        // Returns past the flips at the end, because the parent's matrix already carries them.
        return;
    }
    case SP_TRANSFORMMODE_ONLYTRANSLATION: {
        float rotationY = rotation + 90 + shearY;
        self->a = cosDeg(rotation + shearX) * scaleX;
        self->b = cosDeg(rotationY) * scaleY;
        self->c = sinDeg(rotation + shearX) * scaleX;
        self->d = sinDeg(rotationY) * scaleY;
        break;
    }
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        float s = pa * pa + pc * pc, parentRotation;
        if (s > 0.0001f) {
            // Replaces the parent's y axis with one perpendicular to its x axis, of length
            // |determinant| / x length. Taking the absolute value removes a mirror: pa=2, pd=-3
            // with pb=pc=0 gives s = 6/4 = 1.5 and pd = 3.
            s = std::fabs(pa * pd - pb * pc) / s;
            pb = pc * s;
            pd = pa * s;
            parentRotation = atan2Deg(pc, pa);
        } else {
            pa = 0;
            pc = 0;
            parentRotation = 90 - atan2Deg(pd, pb);
        }
        float rotationX = rotation + shearX - parentRotation;
        float rotationY = rotation + shearY - parentRotation + 90;
        float la = cosDeg(rotationX) * scaleX, lb = cosDeg(rotationY) * scaleY;
        float lc = sinDeg(rotationX) * scaleX, ld = sinDeg(rotationY) * scaleY;
        self->a = pa * la - pb * lc;
        self->b = pa * lb - pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        float cosine = cosDeg(rotation), sine = sinDeg(rotation);
        // Sends only the rotated x direction through the parent matrix, then normalises it. That
        // keeps the parent's turn but drops its scale; the bone's own scale and shear are applied
        // afterwards.
        float za = pa * cosine + pb * sine, zc = pc * cosine + pd * sine;
        float s = std::sqrt(za * za + zc * zc);
        // An axis that is almost zero is not inverted, which avoids a division by zero.
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // The y axis is rebuilt 90 degrees from the x axis, so at this point any mirroring is lost
        // and has to be put back by the reflect step.
        float theta = PI / 2 + std::atan2(zc, za);
        float zb = std::cos(theta) * s, zd = std::sin(theta) * s;
        float la = cosDeg(shearX) * scaleX, lb = cosDeg(90 + shearY) * scaleY;
        float lc = sinDeg(shearX) * scaleX, ld = sinDeg(90 + shearY) * scaleY;
        self->a = za * la + zb * lc;
        self->b = za * lb + zb * ld;
        self->c = zc * la + zd * lc;
        self->d = zc * lb + zd * ld;
        // A negative parent determinant means the parent is mirrored, and the no-scale mode keeps
        // that. The other mode looks only at the skeleton flips, where two flips together are a
        // half turn and not a mirror.
        bool reflect = self->data->transformMode == SP_TRANSFORMMODE_NOSCALE ? (pa * pd - pb * pc < 0)
                                                                                : (flipX != flipY);
        if (reflect) self->b = -self->b, self->d = -self->d;
        return;
    }
    }
    // Modes that left the switch with break built their axes without the skeleton flips, so these
    // are applied here.
    if (flipX) self->a = -self->a, self->b = -self->b;
    if (flipY) self->c = -self->c, self->d = -self->d;
}

// Resets the local pose only. The world matrix and the applied values stay as they were until the
// next world transform update.
void spBone_setToSetupPose(spBone* self) {
    const spBoneData* data = self->data;
    self->x = data->x, self->y = data->y, self->rotation = data->rotation;
    self->scaleX = data->scaleX, self->scaleY = data->scaleY;
    self->shearX = data->shearX, self->shearY = data->shearY;
}

// Works back from the world matrix to applied values, for use after something wrote the matrix
// directly. Different rotation and shear pairs can describe the same matrix, so the x shear is
// fixed at 0 and its turn ends up in the rotation.
void spBone_updateAppliedTransform(spBone* self) {
    self->appliedValid = 1;
    const spBone* parent = self->parent;
    if (!parent) {
        self->ax = self->worldX, self->ay = self->worldY;
        self->arotation = atan2Deg(self->c, self->a);
        self->ascaleX = std::sqrt(self->a * self->a + self->c * self->c);
        self->ascaleY = std::sqrt(self->b * self->b + self->d * self->d);
        self->ashearX = 0;
        // The y scale above is a plain length, so a mirror appears as shear: a=1, b=0, c=0, d=-1
        // gives scale 1 and shear Y atan2(0, -1) = 180.
        self->ashearY = atan2Deg(self->a * self->b + self->c * self->d, self->a * self->d - self->b * self->c);
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // Needs a parent whose axes are not parallel or zero, since the determinant is the divisor.
    float pid = 1 / (pa * pd - pb * pc);
    float dx = self->worldX - parent->worldX, dy = self->worldY - parent->worldY;
    self->ax = (dx * pd - dy * pb) * pid;
    self->ay = (dy * pa - dx * pc) * pid;
    float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    // Multiplies the inverse parent matrix by the bone's matrix, giving the bone's axes in the
    // parent's space.
    float ra = ia * self->a - ib * self->c, rb = ia * self->b - ib * self->d;
    float rc = id * self->c - ic * self->a, rd = id * self->d - ic * self->b;
    self->ashearX = 0;
    self->ascaleX = std::sqrt(ra * ra + rc * rc);
    if (self->ascaleX > 0.0001f) {
        float det = ra * rd - rb * rc;
        self->ascaleY = det / self->ascaleX;
        self->ashearY = atan2Deg(ra * rb + rc * rd, det);
        self->arotation = atan2Deg(rc, ra);
    } else {
        self->ascaleX = 0;
        self->ascaleY = std::sqrt(rb * rb + rd * rd);
        self->ashearY = 0;
        self->arotation = 90 - atan2Deg(rd, rb);
    }
}

// These four getters read the world matrix and not the applied fields, so they include whatever
// constraints wrote. The scales are axis lengths and never negative.
float spBone_getWorldRotationX(const spBone* self) { return atan2Deg(self->c, self->a); }
float spBone_getWorldRotationY(const spBone* self) { return atan2Deg(self->d, self->b); }
float spBone_getWorldScaleX(const spBone* self) { return std::sqrt(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(const spBone* self) { return std::sqrt(self->b * self->b + self->d * self->d); }

// Undoes spBone_localToWorld by inverting the 2x2 matrix, so the bone's determinant must not be
// zero.
void spBone_worldToLocal(const spBone* self, float worldX, float worldY, float* localX, float* localY) {
    float inverse = 1 / (self->a * self->d - self->b * self->c);
    float x = worldX - self->worldX, y = worldY - self->worldY;
    *localX = (x * self->d - y * self->b) * inverse;
    *localY = (y * self->a - x * self->c) * inverse;
}

void spBone_localToWorld(const spBone* self, float localX, float localY, float* worldX, float* worldY) {
    *worldX = localX * self->a + localY * self->b + self->worldX;
    *worldY = localX * self->c + localY * self->d + self->worldY;
}

// Angle of the bone's x axis in the parent's space. The division by the parent's determinant is
// left out because a common positive factor does not change an atan2 result.
float spBone_worldToLocalRotationX(const spBone* self) {
    const spBone* parent = self->parent;
    if (!parent) return self->arotation;
    return atan2Deg(parent->a * self->c - parent->c * self->a, parent->d * self->a - parent->b * self->c);
}

float spBone_worldToLocalRotationY(const spBone* self) {
    const spBone* parent = self->parent;
    if (!parent) return self->arotation;
    return atan2Deg(parent->a * self->d - parent->c * self->b, parent->d * self->b - parent->b * self->d);
}

// Turns both axes in world space and leaves the bone's position alone.
void spBone_rotateWorld(spBone* self, float degrees) {
    float a = self->a, b = self->b, c = self->c, d = self->d;
    float cosine = cosDeg(degrees), sine = sinDeg(degrees);
    self->a = cosine * a - sine * c;
    self->b = cosine * b - sine * d;
    self->c = sine * a + cosine * c;
    self->d = sine * b + cosine * d;
    // The applied rotation no longer matches the matrix; spIkConstraint_apply1 and
    // spIkConstraint_apply2 check this flag and recompute before reading applied values.
    self->appliedValid = 0;
}
