// IK and transform constraints: they rewrite world transforms computed earlier in the cache.
#include "Internal.h"

using namespace spine_internal;

// Reads the target's world position, so the target must be up to date. Bone counts other than 1
// and 2 do nothing.
void spIkConstraint_apply(spIkConstraint* self) {
    const spBone* target = self->target;
    if (self->bonesCount == 1)
        spIkConstraint_apply1(self->bones[0], target->worldX, target->worldY, self->mix);
    else if (self->bonesCount == 2)
        spIkConstraint_apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                              self->mix);
}

// Rotates one bone so that its x axis points at the target, working in the parent's space. A bone
// without a parent is left unchanged.
void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, float alpha) {
    const spBone* parent = bone->parent;
    if (!parent) return;
    // An earlier constraint may have written the matrix directly, so the applied values are
    // recovered before they are read.
    if (!bone->appliedValid) spBone_updateAppliedTransform(bone);
    float id = 1 / (parent->a * parent->d - parent->b * parent->c);
    float x = targetX - parent->worldX, y = targetY - parent->worldY;
    // Target position in the parent's space, measured from the bone's origin.
    float tx = (x * parent->d - y * parent->b) * id - bone->ax;
    float ty = (y * parent->a - x * parent->c) * id - bone->ay;
    // The x axis points along rotation plus x shear, so both are subtracted to get the turn still
    // needed.
    float rotation = atan2Deg(ty, tx) - bone->ashearX - bone->arotation;
    // With a negative x scale the axis points backwards, so half a turn is added.
    if (bone->ascaleX < 0) rotation += 180;
    // Keeps the turn on the shorter way round, which matters once it is scaled by alpha. A target
    // at 170 with rotation -170 gives 340, which becomes -20; alpha 0.5 then turns the bone by -10
    // and not by 170.
    if (rotation > 180)
        rotation -= 360;
    else if (rotation < -180)
        rotation += 360;
    spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation + rotation * alpha, bone->ascaleX,
                                    bone->ascaleY, bone->ashearX, bone->ashearY);
}

// Solves both joint angles in the grandparent's space. Equal parent scales allow the law of
// cosines; otherwise the child's tip moves on an ellipse and the solver looks for where that meets
// the target distance. The parent is updated before the child, which is composed from the parent's
// new matrix.
void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection,
                           float alpha) {
    if (alpha == 0) {
        spBone_updateWorldTransform(child);
        return;
    }
    const spBone* grandparent = parent->parent;
    if (!grandparent) return;
    if (!parent->appliedValid) spBone_updateAppliedTransform(parent);
    if (!child->appliedValid) spBone_updateAppliedTransform(child);
    float px = parent->ax, py = parent->ay, psx = parent->ascaleX, psy = parent->ascaleY, csx = child->ascaleX;
    int os1, os2, s2;
    // The solver works with positive scales. The signs are kept aside: os1 and os2 restore the
    // half turns, and s2 is -1 when exactly one of the parent's scales is negative, which reverses
    // the child's direction of rotation.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    float cx = child->ax, cy, cwx, cwy;
    float a = parent->a, b = parent->b, c = parent->c, d = parent->d;
    // With unequal scales the child's y offset is dropped to 0, and the final child update uses
    // that 0 too.
    bool uniform = std::fabs(psx - psy) <= 0.0001f;
    if (uniform) {
        cy = child->ay;
        cwx = a * cx + b * cy + parent->worldX;
        cwy = c * cx + d * cy + parent->worldY;
    } else {
        cy = 0;
        cwx = a * cx + parent->worldX;
        cwy = c * cx + parent->worldY;
    }
    a = grandparent->a, b = grandparent->b, c = grandparent->c, d = grandparent->d;
    float id = 1 / (a * d - b * c);
    float x = targetX - grandparent->worldX, y = targetY - grandparent->worldY;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    x = cwx - grandparent->worldX;
    y = cwy - grandparent->worldY;
    float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    // l1 is the distance from the parent's origin to the child's origin, l2 the child's scaled
    // length.
    float l1 = std::sqrt(dx * dx + dy * dy), l2 = child->data->length * csx, a1, a2;
    if (uniform) {
        l2 *= psx;
        float cosine = (tx * tx + ty * ty - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        // A target out of reach gives a value outside -1 to 1, for which acos returns NaN. With l1
        // = l2 = 10 and a target 30 away it is (900 - 200) / 200 = 3.5, clamped to 1, so the child
        // angle is 0 and the limb is straight.
        if (cosine < -1)
            cosine = -1;
        else if (cosine > 1)
            cosine = 1;
        a2 = std::acos(cosine) * bendDirection;
        // (ea, eb) is the child's tip as seen from the parent before it turns; a1 is the angle
        // that brings it onto the target's direction.
        float ea = l1 + l2 * cosine, eb = l2 * std::sin(a2);
        a1 = std::atan2(ty * ea - tx * eb, tx * ea + ty * eb);
    } else {
        // The tip's ellipse has half axes ea and eb and is centred at l1 on the x axis. Combining
        // it with the circle of squared radius dd gives a quadratic in x with coefficients c2, c1
        // and c0.
        float ea = psx * l2, eb = psy * l2, aa = ea * ea, bb = eb * eb, dd = tx * tx + ty * ty;
        float ta = std::atan2(ty, tx);
        float c0 = bb * l1 * l1 + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        float discriminant = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (discriminant >= 0) {
            float q = std::sqrt(discriminant);
            // Giving the root the sign of c1 avoids subtracting two nearly equal numbers; the
            // second solution then comes from c0 / q.
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            float r0 = q / c2, r1 = c0 / q;
            float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            // An x beyond the circle has no real y, so it falls through to the search below.
            if (r * r <= dd) {
                y = std::sqrt(dd - r * r) * bendDirection;
                a1 = ta - std::atan2(y, r);
                // Dividing by the parent's scales turns the point on the ellipse back into the
                // child's own angle.
                a2 = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        // With no crossing, collects the points of the ellipse nearest to and furthest from the
        // parent's origin and uses whichever suits the target's distance better.
        if (!solved) {
            float minAngle = 0, minDist = 3.4028235e38f, minX = 0, minY = 0;
            float maxAngle = 0, maxDist = 0, maxX = 0, maxY = 0;
            x = l1 + ea;
            float distance = x * x;
            if (distance > maxDist) maxAngle = 0, maxDist = distance, maxX = x;
            x = l1 - ea;
            distance = x * x;
            if (distance < minDist) minAngle = PI, minDist = distance, minX = x;
            // Outside the range of acos the angle is NaN; the comparisons that follow are then
            // false and the end points on the axis stand.
            float angle = std::acos(-ea * l1 / (aa - bb));
            x = ea * std::cos(angle) + l1;
            y = eb * std::sin(angle);
            distance = x * x + y * y;
            if (distance < minDist) minAngle = angle, minDist = distance, minX = x, minY = y;
            if (distance > maxDist) maxAngle = angle, maxDist = distance, maxX = x, maxY = y;
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - std::atan2(minY * bendDirection, minX);
                a2 = minAngle * bendDirection;
            } else {
                a1 = ta - std::atan2(maxY * bendDirection, maxX);
                a2 = maxAngle * bendDirection;
            }
        }
    }
    // Angle of the child's origin off the parent's x axis. It is taken from the parent's angle and
    // given back to the child's.
    float offset = std::atan2(cy, cx) * s2;
    float rotation = parent->arotation;
    a1 = (a1 - offset) * RAD_DEG + os1 - rotation;
    if (a1 > 180)
        a1 -= 360;
    else if (a1 < -180)
        a1 += 360;
    // Passes zero shear, so any applied shear on the parent is lost here.
    spBone_updateWorldTransformWith(parent, px, py, rotation + a1 * alpha, parent->ascaleX, parent->ascaleY, 0, 0);
    rotation = child->arotation;
    a2 = ((a2 + offset) * RAD_DEG - child->ashearX) * s2 + os2 - rotation;
    if (a2 > 180)
        a2 -= 360;
    else if (a2 < -180)
        a2 += 360;
    spBone_updateWorldTransformWith(child, cx, cy, rotation + a2 * alpha, child->ascaleX, child->ascaleY,
                                    child->ashearX, child->ashearY);
}

// Blends each bone towards the target in the order rotate, translate, scale, shear, each step
// working on the matrix the previous one left. Bones computed from these earlier are not refreshed
// here.
void spTransformConstraint_apply(spTransformConstraint* self) {
    const float rotateMix = self->rotateMix, translateMix = self->translateMix;
    const float scaleMix = self->scaleMix, shearMix = self->shearMix;
    const spBone* target = self->target;
    const spTransformConstraintData* data = self->data;
    float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    // Converts the offsets from degrees to radians and reverses them for a mirrored target, so
    // they turn the same way relative to its axes.
    float reflect = ta * td - tb * tc > 0 ? DEG_RAD : -DEG_RAD;
    float offsetRotation = data->offsetRotation * reflect, offsetShearY = data->offsetShearY * reflect;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* bone = self->bones[i];
        bool modified = false;
        if (rotateMix != 0) {
            float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            float r = std::atan2(tc, ta) - std::atan2(c, a) + offsetRotation;
            if (r > PI)
                r -= PI2;
            else if (r < -PI)
                r += PI2;
            r *= rotateMix;
            float cosine = std::cos(r), sine = std::sin(r);
            bone->a = cosine * a - sine * c;
            bone->b = cosine * b - sine * d;
            bone->c = sine * a + cosine * c;
            bone->d = sine * b + cosine * d;
            modified = true;
        }
        if (translateMix != 0) {
            float x, y;
            // The offset is a point in the target's own space, so it turns and scales with the
            // target.
            spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            bone->worldX += (x - bone->worldX) * translateMix;
            bone->worldY += (y - bone->worldY) * translateMix;
            modified = true;
        }
        // Unlike rotation and translation, scale and shear ignore a negative mix.
        if (scaleMix > 0) {
            float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            float ts = std::sqrt(ta * ta + tc * tc);
            // Computes a factor for the axis, not a length. With length 2, target 4, no offset and
            // mix 0.5 it is (2 + 1) / 2 = 1.5, so the axis becomes 3 long.
            if (s > 0.00001f) s = (s + (ts - s + data->offsetScaleX) * scaleMix) / s;
            bone->a *= s;
            bone->c *= s;
            s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            ts = std::sqrt(tb * tb + td * td);
            if (s > 0.00001f) s = (s + (ts - s + data->offsetScaleY) * scaleMix) / s;
            bone->b *= s;
            bone->d *= s;
            modified = true;
        }
        if (shearMix > 0) {
            float b = bone->b, d = bone->d;
            float by = std::atan2(d, b);
            // Difference between the target's angle from x axis to y axis and the bone's own. Only
            // the y axis is turned by it, and its length is kept.
            float r = std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a));
            if (r > PI)
                r -= PI2;
            else if (r < -PI)
                r += PI2;
            r = by + (r + offsetShearY) * shearMix;
            float s = std::sqrt(b * b + d * d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
            modified = true;
        }
        // The matrix was edited directly, so the applied values are stale until they are
        // recovered.
        if (modified) bone->appliedValid = 0;
    }
}
