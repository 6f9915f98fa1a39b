// Path constraint: places and turns bones along the cubic Bézier curves of a path attachment.
#include "Internal.h"

#include <algorithm>

using namespace spine_internal;

namespace {

// Turns a path attachment into one position per bone start and poses the bones from those
// positions. spPathConstraint_apply fills self->spaces with the gaps between positions,
// computeWorldPositions walks them along the path and returns x, y and rotation triples, and apply
// then mixes each bone towards them. Scratch arrays live on the constraint and are reused between
// calls, so results last only until the next apply. The negative constants stand in for a curve
// index in previousCurve and can never equal a real one.
constexpr int NONE = -1, BEFORE = -2, AFTER = -3;

// Extends the path in a straight line before its start. temp holds the first point and its
// outgoing handle, and p is negative: points (0,0) and (10,0) with p = -5 give (-5,0), rotation 0.
void addBeforePosition(float p, const float* temp, int i, float* out, int o) {
    float x1 = temp[i], y1 = temp[i + 1], dx = temp[i + 2] - x1, dy = temp[i + 3] - y1;
    float r = std::atan2(dy, dx);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// Extends the path past its end. Here the handle comes first and the end point second, and p is
// the distance beyond the end: (90,0), (100,0) and p = 5 give (105,0).
void addAfterPosition(float p, const float* temp, int i, float* out, int o) {
    float x1 = temp[i + 2], y1 = temp[i + 3], dx = x1 - temp[i], dy = y1 - temp[i + 1];
    float r = std::atan2(dy, dx);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// Evaluates the cubic at p with Bernstein weights; p = 0.5 weighs the four points 0.125, 0.375,
// 0.375, 0.125. The rotation is the direction from the quadratic through the first three points to
// the result, which is parallel to the tangent. out[o + 2] is left untouched when tangents is
// false.
void addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2,
                      float* out, int o, bool tangents) {
    // At p = 0 the result and the quadratic point coincide, so atan2 would have no direction to
    // work with. NaN comes from dividing 0 by 0 on a curve or path of zero length.
    if (p == 0 || std::isnan(p)) p = 0.0001f;
    float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[o] = x;
    out[o + 1] = y;
    if (tangents)
        out[o + 2] = std::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
}

// Polyline length through the Bézier at parameters 0, 1/n, ..., 1 (accumulated per step into
// `segments` when given).
float curveLength(float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2, int steps,
                  float* segments) {
    // Straight steps cut the corners of a bend, so the sum is at most the true length and gets
    // closer with more steps. segments needs room for `steps` floats.
    float length = 0, previousX = x1, previousY = y1;
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps, u = 1 - t;
        float x = x1 * u * u * u + cx1 * 3 * u * u * t + cx2 * 3 * u * t * t + x2 * t * t * t;
        float y = y1 * u * u * u + cy1 * 3 * u * u * t + cy2 * 3 * u * t * t + y2 * t * t * t;
        float dx = x - previousX, dy = y - previousY;
        length += std::sqrt(dx * dx + dy * dy);
        if (segments) segments[i - 1] = length;
        previousX = x, previousY = y;
    }
    return length;
}

// fmod keeps the sign of value, hence the correction: -30 on a path of length 100 becomes 70. A
// zero modulus gives NaN, which addCurvePosition later replaces.
float positiveModulo(float value, float modulus) {
    value = std::fmod(value, modulus);
    if (value < 0) value += modulus;
    return value;
}

// Fills self->positions (3 floats per space) and returns it.
float* computeWorldPositions(spPathConstraint* self, spPathAttachment* path, int spacesCount, bool tangents,
                             bool percentPosition, bool percentSpacing) {
    spSlot* target = self->target;
    float position = self->position;
    float* spaces = self->spaces;
    // The two extra floats are for tangent mode, where apply reads the x and y of a point after
    // the last bone although only one position per bone is computed.
    self->positions = ensureCapacity(self->positions, &self->positionsCount, spacesCount * 3 + 2);
    float* out = self->positions;
    bool closed = path->closed != 0;
    // Each knot takes six floats: incoming handle, point, outgoing handle. With 18 floats a closed
    // path has 3 curves and an open one 2, because nothing follows its last knot.
    int verticesLength = path->super.worldVerticesLength, curveCount = verticesLength / 6, previousCurve = NONE;
    if (!closed) --curveCount;
    if (curveCount <= 0) {
        for (int i = 0; i < spacesCount * 3; ++i) out[i] = 0;
        return out;
    }

    // Without constant speed the stored running totals in path->lengths pick the curve, and the
    // fraction within it is used directly as the Bézier parameter. Only the curve in use is
    // transformed.
    if (!path->constantSpeed) {
        const float* lengths = path->lengths;
        float pathLength = lengths[curveCount - 1];
        if (percentPosition) position *= pathLength;
        // Scales the caller's array in place, so apply later tests these scaled values for zero.
        if (percentSpacing)
            for (int i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;
        self->world = ensureCapacity(self->world, &self->worldCount, 8);
        float* world = self->world;
        int curve = 0;
        for (int i = 0, o = 0; i < spacesCount; ++i, o += 3) {
            float space = spaces[i];
            position += space;
            float p = position;
            if (closed) {
                p = positiveModulo(p, pathLength);
                // Wrapping can bring p back to an earlier curve, so the search restarts. On an
                // open path it goes on from the curve last used.
                curve = 0;
            } else if (p < 0) {
                // Loads the first point and its outgoing handle, skipping the incoming handle at
                // floats 0 and 1. The marker avoids transforming them again for further positions
                // before the start.
                if (previousCurve != BEFORE) {
                    previousCurve = BEFORE;
                    spVertexAttachment_computeWorldVertices1(&path->super, 2, 4, target, world, 0);
                }
                addBeforePosition(p, world, 0, out, o);
                continue;
            } else if (p > pathLength) {
                // Loads the last incoming handle and the last point; with 18 floats these are
                // floats 12 to 15.
                if (previousCurve != AFTER) {
                    previousCurve = AFTER;
                    spVertexAttachment_computeWorldVertices1(&path->super, verticesLength - 6, 4, target, world, 0);
                }
                addAfterPosition(p - pathLength, world, 0, out, o);
                continue;
            }
            for (;; ++curve) {
                float length = lengths[curve];
                // The last curve takes whatever is left, so rounding cannot run past the array.
                // With lengths 100 and 250, p = 175 lands in curve 1 at (175 - 100) / 150 = 0.5.
                if (p > length && curve < curveCount - 1) continue;
                if (curve == 0)
                    p /= length;
                else {
                    float previous = lengths[curve - 1];
                    p = (p - previous) / (length - previous);
                }
                break;
            }
            if (curve != previousCurve) {
                previousCurve = curve;
                // The closing curve joins the last point and its outgoing handle, at the end of
                // the vertices, to the first incoming handle and first point, at their start.
                if (closed && curve == curveCount - 1) {
                    spVertexAttachment_computeWorldVertices1(&path->super, verticesLength - 4, 4, target, world, 0);
                    spVertexAttachment_computeWorldVertices1(&path->super, 0, 4, target, world, 4);
                } else {
                    spVertexAttachment_computeWorldVertices1(&path->super, curve * 6 + 2, 8, target, world, 0);
                }
            }
            // A zero gap puts two points in the same place, with no direction between them, so the
            // tangent is stored for apply to use instead.
            addCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                             tangents || (i > 0 && space == 0));
        }
        return out;
    }

    // Constant speed: measure the curves of the current world vertices.
    int worldLength = closed ? verticesLength + 2 : verticesLength - 4;
    // The array is shifted to begin at the first point, so curve i starts at float i * 6. For 18
    // floats a closed path needs 20, with the first handle and point repeated at the end, and an
    // open one 14.
    self->world = ensureCapacity(self->world, &self->worldCount, worldLength);
    float* world = self->world;
    if (closed) {
        spVertexAttachment_computeWorldVertices1(&path->super, 2, verticesLength - 2, target, world, 0);
        spVertexAttachment_computeWorldVertices1(&path->super, 0, 2, target, world, verticesLength - 2);
        world[verticesLength] = world[0];
        world[verticesLength + 1] = world[1];
    } else {
        spVertexAttachment_computeWorldVertices1(&path->super, 2, verticesLength - 4, target, world, 0);
    }
    self->curves = ensureCapacity(self->curves, &self->curvesCount, curveCount);
    float* curves = self->curves;
    float pathLength = 0;
    for (int i = 0, w = 0; i < curveCount; ++i, w += 6) {
        // Four steps per curve are enough to choose the curve; the chosen one is measured again
        // more finely below.
        pathLength += curveLength(world[w], world[w + 1], world[w + 2], world[w + 3], world[w + 4], world[w + 5],
                                  world[w + 6], world[w + 7], 4, nullptr);
        curves[i] = pathLength;
    }
    if (percentPosition) position *= pathLength;
    if (percentSpacing)
        for (int i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;

    float* segments = self->segments;
    float currentCurveLength = 0;
    int curve = 0, segment = 0;
    for (int i = 0, o = 0; i < spacesCount; ++i, o += 3) {
        float space = spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = positiveModulo(p, pathLength);
            curve = 0;
        } else if (p < 0) {
            addBeforePosition(p, world, 0, out, o);
            continue;
        } else if (p > pathLength) {
            // The last four floats of the shifted open array: final incoming handle and end point.
            addAfterPosition(p - pathLength, world, verticesLength - 8, out, o);
            continue;
        }
        for (;; ++curve) {
            float length = curves[curve];
            if (p > length && curve < curveCount - 1) continue;
            if (curve == 0)
                p /= length;
            else {
                float previous = curves[curve - 1];
                p = (p - previous) / (length - previous);
            }
            break;
        }
        int w = curve * 6;
        // The ten running lengths in segments belong to one curve, so they are rebuilt only when
        // the curve changes.
        if (curve != previousCurve) {
            previousCurve = curve;
            currentCurveLength = curveLength(world[w], world[w + 1], world[w + 2], world[w + 3], world[w + 4],
                                             world[w + 5], world[w + 6], world[w + 7], 10, segments);
            segment = 0;
        }
        // The fraction is rescaled by the ten-step length, since the four-step total it came from
        // is slightly different.
        p *= currentCurveLength;
        for (;; ++segment) {
            float length = segments[segment];
            if (p > length && segment < 9) continue;
            if (segment == 0)
                p /= length;
            else {
                float previous = segments[segment - 1];
                // p becomes segment index plus fraction: halfway through segment 3 is 3.5, and the
                // factor 0.1 below turns that into parameter 0.35. Equal distances thus give
                // nearly equal movement.
                p = segment + (p - previous) / (length - previous);
            }
            break;
        }
        addCurvePosition(p * 0.1f, world[w], world[w + 1], world[w + 2], world[w + 3], world[w + 4], world[w + 5],
                         world[w + 6], world[w + 7], out, o, tangents || (i > 0 && space == 0));
    }
    return out;
}

}  // namespace

// Works on world transforms, so the target's and the bones' own updates must have run first; the
// update cache provides that order. Without a path attachment in the target slot, or with both
// mixes at zero or below, the bones stay as they are.
void spPathConstraint_apply(spPathConstraint* self) {
    spAttachment* attachment = self->target->attachment;
    if (!attachment || attachment->type != SP_ATTACHMENT_PATH) return;
    float rotateMix = self->rotateMix, translateMix = self->translateMix;
    bool translate = translateMix > 0, rotate = rotateMix > 0;
    if (!translate && !rotate) return;

    const spPathConstraintData* data = self->data;
    spSpacingMode spacingMode = data->spacingMode;
    bool lengthSpacing = spacingMode == SP_SPACING_MODE_LENGTH;
    spRotateMode rotateMode = data->rotateMode;
    bool tangents = rotateMode == SP_ROTATE_MODE_TANGENT, scale = rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
    // In the chain modes bone i runs from point i to point i + 1, so 3 bones need 4 points.
    // Tangent mode needs only the start points.
    int boneCount = self->bonesCount, spacesCount = tangents ? boneCount : boneCount + 1;
    spBone** bones = self->bones;
    self->spaces = ensureCapacity(self->spaces, &self->spacesCount, spacesCount);
    float* spaces = self->spaces;
    float* lengths = nullptr;
    float spacing = self->spacing;
    spaces[0] = 0;
    if (scale || lengthSpacing) {
        if (scale) {
            self->lengths = ensureCapacity(self->lengths, &self->lengthsCount, boneCount);
            lengths = self->lengths;
        }
        for (int i = 0, n = spacesCount - 1; i < n; ++i) {
            const spBone* bone = bones[i];
            // (a, c) is the bone's x axis in world space, so this gives its length including
            // inherited scale.
            float length = bone->data->length, x = length * bone->a, y = length * bone->c;
            length = std::sqrt(x * x + y * y);
            if (scale) lengths[i] = length;
            // Clamped so that a negative spacing larger than the bone cannot step backwards:
            // length 50 and spacing -60 give 0.
            spaces[i + 1] = lengthSpacing ? std::max(0.0f, length + spacing) : spacing;
        }
    } else {
        for (int i = 1; i < spacesCount; ++i) spaces[i] = spacing;
    }

    float* positions = computeWorldPositions(self, reinterpret_cast<spPathAttachment*>(attachment), spacesCount,
                                             tangents, data->positionMode == SP_POSITION_MODE_PERCENT,
                                             spacingMode == SP_SPACING_MODE_PERCENT);
    float boneX = positions[0], boneY = positions[1], offsetRotation = data->offsetRotation;
    bool tip;
    if (offsetRotation == 0) {
        tip = rotateMode == SP_ROTATE_MODE_CHAIN;
    } else {
        tip = false;
        const spBone* slotBone = self->target->bone;
        // A mirrored slot bone has a negative determinant, which reverses the sense of rotation,
        // so the offset changes sign as it is converted to radians.
        offsetRotation *= slotBone->a * slotBone->d - slotBone->b * slotBone->c > 0 ? DEG_RAD : -DEG_RAD;
    }
    // p points at the position after bone i, so positions[p - 1] is the rotation stored for the
    // bone's own start.
    for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
        spBone* bone = bones[i];
        bone->worldX += (boneX - bone->worldX) * translateMix;
        bone->worldY += (boneY - bone->worldY) * translateMix;
        float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && lengths[i] != 0) {
            // Stretches the bone's x axis to reach the next point, weighted by the mix: length 50,
            // distance 75 and mix 0.5 give 1.25. Zero-length bones are skipped to avoid the
            // division.
            float s = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1) * rotateMix + 1;
            bone->a *= s;
            bone->c *= s;
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            float a = bone->a, b = bone->b, c = bone->c, d = bone->d, r;
            if (tangents)
                r = positions[p - 1];
            else if (spaces[i + 1] == 0)
                r = positions[p + 2];
            else
                r = std::atan2(dy, dx);
            r -= std::atan2(c, a);
            if (tip) {
                // Moves the next bone's start from the path point towards where this bone's tip
                // really lands, so at full mix the chain stays joined even if the bone is shorter
                // or longer than the gap.
                float cosine = std::cos(r), sine = std::sin(r), length = bone->data->length;
                boneX += (length * (cosine * a - sine * c) - dx) * rotateMix;
                boneY += (length * (sine * a + cosine * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            // Takes the short way round before mixing: 3.5 becomes about -2.78. Otherwise a
            // partial mix would swing the bone the long way.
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
        }
        // The world matrix was changed directly, so the applied local values (ax, ay and so on) no
        // longer match it.
        bone->appliedValid = 0;
    }
}
