// Expansion of the current batch of paths into anti-aliased triangles: strokes with joins and caps,
// fills with a fan or ear clipping and a fringe.
#include "editor/GraphicsNode.h"

#include "core/base/Log.h"
#include "editor/PolygonTriangulation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace editor {

namespace {

// Turns the paths from _pathOffset up to _pathCount into triangles in _currentBuffer. stroke() and
// fill() share one sequence: prepareSegments sets directions, computeJoins sets miter vectors,
// flags and bevel counts, a vertex budget is summed from these and reserved at once, then the emit
// functions write vertices that are indexed as strips, fans or ears and passed to pushDrawRecord.
// Emitting checks no bounds, so the budget must cover the largest output of the joins and caps.
// finishGeometry marks the buffer for upload and leaves _pathOffset alone, so a stroke() straight
// after a fill() works on the same paths.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
// Segments of a round cap or join; a huge stroke width would otherwise ask for millions.
constexpr int kMaxCapSegments = 1024;
// 16-bit indices address at most this many vertices in one buffer.
constexpr int64_t kBufferVertexLimit = 65536;

struct Direction {
    float x, y;
};

Direction leftNormal(const GraphicsNode::PathPoint& p)
{
    return {p.dy, -p.dx};
}

// Segments of a half turn at width w: enough to keep the error within the tolerance.
int capSegments(float w, float tolerance)
{
    // Each segment spans twice the angle whose cosine is w / (w + tolerance). For w = 10 and a
    // tolerance of 0.25 that is about 0.44 radians, so a half turn takes ceil(7.1) = 8.
    const double segments = std::ceil(kPi / (2.0 * std::acos(static_cast<double>(w) / (w + tolerance))));
    // Written so that NaN also ends up here. Two is the minimum because the cap loops divide by
    // ncap - 1.
    if (!(segments >= 2)) {
        return 2;
    }
    return static_cast<int>(std::min(segments, static_cast<double>(kMaxCapSegments)));
}

// The unit direction from a to b (left as it is when they almost coincide).
Direction directionBetween(const GraphicsNode::PathPoint& a, const GraphicsNode::PathPoint& b)
{
    Direction d{b.x - a.x, b.y - a.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 1e-6f) {
        d.x /= length;
        d.y /= length;
    }
    return d;
}

// Positive for a counter-clockwise outline (y up).
float signedArea(const GraphicsNode::Path& path)
{
    float area = 0;
    const size_t count = path.points.size();
    // previous starts at the last point, so the closing edge counts too. For (0, 0), (1, 0), (1,
    // 1) the sum is 1 and the area 0.5.
    for (size_t previous = count - 1, i = 0; i < count; previous = i++) {
        const GraphicsNode::PathPoint& p = *path.points[previous];
        const GraphicsNode::PathPoint& q = *path.points[i];
        area += p.x * q.y - q.x * p.y;
    }
    return area * 0.5f;
}

} // namespace

void GraphicsNode::prepareSegments(bool orientClockwise)
{
    // A lone point makes no segment. The path object stays in the pool, and the clamp keeps
    // _pathOffset from passing the count.
    if (_currentPath && _currentPath->points.size() < 2) {
        --_pathCount;
        _currentPath = _pathCount > 0 ? _paths[static_cast<size_t>(_pathCount - 1)] : nullptr;
        _pathOffset = std::min(_pathOffset, _pathCount);
    }
    for (int index = _pathOffset; index < _pathCount; ++index) {
        Path& path = *_paths[static_cast<size_t>(index)];
        std::vector<PathPoint*>& points = path.points;
        if (points.size() >= 2) {
            const PathPoint* first = points.front();
            const PathPoint* last = points.back();
            // A repeated end point would add a segment of zero length without a direction, so it
            // is removed and the path is marked closed instead.
            if (std::fabs(first->x - last->x) <= FLT_EPSILON && std::fabs(first->y - last->y) <= FLT_EPSILON) {
                path.closed = true;
                points.pop_back();
            }
        }
        const size_t count = points.size();
        // Has to come before the loop below, as each direction runs to the next point in order.
        // Reversing moves pointers only, and the new order stays for a later stroke().
        if (orientClockwise && count >= 3 && signedArea(path) > 0) {
            std::reverse(points.begin(), points.end());
        }
        for (size_t i = 0; i < count; ++i) {
            PathPoint& p = *points[i];
            const PathPoint& q = *points[(i + 1) % count];
            p.dx = q.x - p.x;
            p.dy = q.y - p.y;
            p.len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
            if (p.len > 1e-6f) {
                p.dx /= p.len;
                p.dy /= p.len;
            }
        }
    }
}

void GraphicsNode::computeJoins(float w, int lineJoin, float miterLimit)
{
    const float inverseWidth = w > 0 ? 1.0f / w : 0.0f;
    for (int index = _pathOffset; index < _pathCount; ++index) {
        Path& path = *_paths[static_cast<size_t>(index)];
        const size_t count = path.points.size();
        path.bevelCount = 0;
        size_t leftCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const PathPoint& p0 = *path.points[(i + count - 1) % count];
            PathPoint& p1 = *path.points[i];
            // The mean of the two normals has squared length dmr2, the squared cosine of half the
            // turn. Dividing by dmr2 gives the miter vector, which times w reaches the corner of
            // both offset edges. Directions (1, 0) and (0, 1) give (0.5, -0.5), dmr2 = 0.5 and
            // then (1, -1).
            p1.dmx = (p0.dy + p1.dy) * 0.5f;
            p1.dmy = -(p0.dx + p1.dx) * 0.5f;
            const float dmr2 = p1.dmx * p1.dmx + p1.dmy * p1.dmy;
            if (dmr2 > 1e-6f) {
                // The cap of 600 keeps the vector bounded where the path nearly doubles back.
                const float scale = std::min(1.0f / dmr2, 600.0f);
                p1.dmx *= scale;
                p1.dmy *= scale;
            }
            // Drops what an earlier fill or stroke with another width or join left behind; CORNER
            // alone belongs to the point itself.
            p1.flags = (p1.flags & CORNER) ? CORNER : 0;
            // True where the path turns towards its leftNormal side: (1, 0) followed by (0, -1)
            // gives 1. Going straight on gives 0 and no LEFT.
            if (p1.dx * p0.dy - p0.dx * p1.dy > 0) {
                p1.flags |= LEFT;
                ++leftCount;
            }
            // The miter length is 1 / sqrt(dmr2), in units of w. If it exceeds the shorter
            // neighbouring segment, the inner miter point would overshoot that segment, so both
            // offsets are used instead. A right angle with w = 1 and a segment of 1.2 gives 0.5 *
            // 1.44 = 0.72, which is below 1 and sets the flag.
            const float limit = std::max(1.01f, std::min(p0.len, p1.len) * inverseWidth);
            if (dmr2 * limit * limit < 1.0f) {
                p1.flags |= INNER_BEVEL;
            }
            // Under MITER a corner is cut when its miter length exceeds the limit. With fill's 2.4
            // a right angle gives 0.5 * 5.76 = 2.88 and stays sharp; dmr2 below about 0.174 is
            // cut. Points without CORNER are not bevelled by the join style.
            if ((p1.flags & CORNER) &&
                (lineJoin == BEVEL || lineJoin == ROUND_JOIN || dmr2 * miterLimit * miterLimit < 1.0f)) {
                p1.flags |= BEVEL_POINT;
            }
            if (p1.flags & (BEVEL_POINT | INNER_BEVEL)) {
                ++path.bevelCount;
            }
        }
        // A point in the middle of a straight edge has no LEFT, so such an outline does not count
        // as convex here.
        path.convex = leftCount == count;
    }
}

bool GraphicsNode::reserveGeometry(int64_t vertexBudget)
{
    // Each path's strip or polygon of n vertices makes at most n - 2 triangles.
    const int64_t indexBudget = (vertexBudget - 2 * (_pathCount - _pathOffset)) * 3;
    if (_pathCount <= _pathOffset) {
        return false;
    }
    if (vertexBudget >= kBufferVertexLimit) {
        qf::log("GraphicsNode: a fill or stroke of %lld vertices does not fit into one buffer; skipped",
                static_cast<long long>(vertexBudget));
        return false;
    }
    const int vertices = static_cast<int>(vertexBudget);
    // A batch is not split between buffers. When the current one is too full, its rest stays
    // unused until clear() and the next buffer is tried once.
    if (!_currentBuffer || !_currentBuffer->reserveVertices(vertices)) {
        nextRenderBuffer();
        if (!_currentBuffer || !_currentBuffer->reserveVertices(vertices)) {
            qf::log("GraphicsNode: no buffer for %d vertices; the fill or stroke is skipped", vertices);
            return false;
        }
    }
    if (!_currentBuffer->reserveIndices(static_cast<int>(std::max<int64_t>(indexBudget, 0)))) {
        qf::log("GraphicsNode: no memory for %lld indices; the fill or stroke is skipped",
                static_cast<long long>(indexBudget));
        return false;
    }
    return true;
}

GraphicsNode::Vertex* GraphicsNode::emit(float x, float y, float u, float v)
{
    // No bounds check: reserveGeometry must have made room. The arrays do not move while a batch
    // is being written.
    Vertex* vertex = &_currentBuffer->vertices[_currentBuffer->vertexCount++];
    *vertex = {x, y, u, v};
    return vertex;
}

void GraphicsNode::closeStrip(int start, float leftU, float rightU)
{
    if (_currentBuffer->vertexCount - start >= 2) {
        const Vertex first = _currentBuffer->vertices[start];
        const Vertex second = _currentBuffer->vertices[start + 1];
        emit(first.x, first.y, leftU, 1);
        emit(second.x, second.y, rightU, 1);
    }
}

// Slides a window of three over the vertices: from 10 with a count of 14 it makes (10, 11, 12) and
// (11, 12, 13). The winding alternates, so these triangles do not suit face culling. Fewer than
// three vertices make none.
void GraphicsNode::stripToTriangles(int start)
{
    RenderBuffer& buffer = *_currentBuffer;
    for (int k = start; k <= buffer.vertexCount - 3; ++k) {
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(k);
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(k + 1);
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(k + 2);
    }
}

void GraphicsNode::fanToTriangles(int start)
{
    RenderBuffer& buffer = *_currentBuffer;
    for (int k = start; k <= buffer.vertexCount - 3; ++k) {
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(start);
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(k + 1);
        buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(k + 2);
    }
}

// Joins and caps

namespace {

// The two points a bevel joins: on an inner bevel the ends of both segments' offsets, else the
// miter point twice.
void pickBevelPoints(bool inner, const GraphicsNode::PathPoint& p0, const GraphicsNode::PathPoint& p1, float w,
                     float out[4])
{
    if (inner) {
        out[0] = p1.x + p0.dy * w;
        out[1] = p1.y - p0.dx * w;
        out[2] = p1.x + p1.dy * w;
        out[3] = p1.y - p1.dx * w;
    } else {
        out[0] = out[2] = p1.x + p1.dmx * w;
        out[1] = out[3] = p1.y + p1.dmy * w;
    }
}

} // namespace

// Writes four vertices, alternating left and right to continue the strip. The side the path turns
// towards gets the pickBevelPoints pair, the outer side one end of each segment's offset edge, and
// the line between those ends is the cut corner. Directions (1, 0) and (0, -1) at the origin with
// widths 1 give (-1, -1), (0, 1), (-1, -1), (1, 0).
void GraphicsNode::emitBevelJoin(const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru)
{
    const Direction dl0 = leftNormal(p0);
    const Direction dl1 = leftNormal(p1);
    const bool inner = (p1.flags & INNER_BEVEL) != 0;
    float bevel[4];
    if (p1.flags & LEFT) {
        pickBevelPoints(inner, p0, p1, lw, bevel);
        emit(bevel[0], bevel[1], lu, 1);
        emit(p1.x - dl0.x * rw, p1.y - dl0.y * rw, ru, 1);
        emit(bevel[2], bevel[3], lu, 1);
        emit(p1.x - dl1.x * rw, p1.y - dl1.y * rw, ru, 1);
    } else {
        pickBevelPoints(inner, p0, p1, -rw, bevel);
        emit(p1.x + dl0.x * lw, p1.y + dl0.y * lw, lu, 1);
        emit(bevel[0], bevel[1], ru, 1);
        emit(p1.x + dl1.x * lw, p1.y + dl1.y * lw, lu, 1);
        emit(bevel[2], bevel[3], ru, 1);
    }
}

// Like the bevel join, but the outer side follows an arc around p1. The strip alternates between
// p1 (u = 0.5) and the rim, so it works as a fan. At most 2 * ncap + 4 vertices are written, which
// is what the stroke budget allows per point.
void GraphicsNode::emitRoundJoin(const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru,
                                 int ncap)
{
    const Direction dl0 = leftNormal(p0);
    const Direction dl1 = leftNormal(p1);
    const bool inner = (p1.flags & INNER_BEVEL) != 0;
    float bevel[4];
    if (p1.flags & LEFT) {
        pickBevelPoints(inner, p0, p1, lw, bevel);
        const float a0 = std::atan2(-dl0.y, -dl0.x);
        float a1 = std::atan2(-dl1.y, -dl1.x);
        // atan2 jumps at half a turn; shifting by a full turn keeps the arc running clockwise from
        // a0 around the outside.
        if (a1 > a0) {
            a1 -= kTwoPi;
        }
        emit(bevel[0], bevel[1], lu, 1);
        emit(p1.x - dl0.x * rw, p1.y - dl0.y * rw, ru, 1);
        // The arc takes its share of a half turn's segments: a quarter turn from 90 to 0 degrees
        // with ncap = 8 gives n = 4, at 90, 60, 30 and 0. The minimum of 2 keeps n - 1 from being
        // zero, the maximum keeps to the budget.
        const int n = std::max(2, std::min(static_cast<int>(std::ceil((a0 - a1) / kPi * ncap)), ncap));
        for (int i = 0; i < n; ++i) {
            const float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
            emit(p1.x, p1.y, 0.5f, 1);
            emit(p1.x + std::cos(a) * rw, p1.y + std::sin(a) * rw, ru, 1);
        }
        emit(bevel[2], bevel[3], lu, 1);
        emit(p1.x - dl1.x * rw, p1.y - dl1.y * rw, ru, 1);
    } else {
        pickBevelPoints(inner, p0, p1, -rw, bevel);
        const float a0 = std::atan2(dl0.y, dl0.x);
        float a1 = std::atan2(dl1.y, dl1.x);
        if (a1 < a0) {
            a1 += kTwoPi;
        }
        emit(p1.x + dl0.x * rw, p1.y + dl0.y * rw, lu, 1);
        emit(bevel[0], bevel[1], ru, 1);
        const int n = std::max(2, std::min(static_cast<int>(std::ceil((a1 - a0) / kPi * ncap)), ncap));
        for (int i = 0; i < n; ++i) {
            const float a = a0 + static_cast<float>(i) / static_cast<float>(n - 1) * (a1 - a0);
            emit(p1.x + std::cos(a) * lw, p1.y + std::sin(a) * lw, lu, 1);
            emit(p1.x, p1.y, 0.5f, 1);
        }
        emit(p1.x + dl1.x * rw, p1.y + dl1.y * rw, lu, 1);
        emit(bevel[2], bevel[3], ru, 1);
    }
}

// offset moves the cap outwards along the path, and the first pair lies aa further out with v = 0,
// so v falls from 1 to 0 over aa. With aa = 1, BUTT passes -0.5 and this band runs from 0.5 inside
// the end to 0.5 beyond it; SQUARE passes w - aa, so its outermost edge lies w beyond.
void GraphicsNode::emitButtCapStart(const PathPoint& p, float dx, float dy, float w, float offset, float aa)
{
    const float qx = p.x - dx * offset;
    const float qy = p.y - dy * offset;
    const float lx = dy;
    const float ly = -dx;
    emit(qx + lx * w - dx * aa, qy + ly * w - dy * aa, 0, 0);
    emit(qx - lx * w - dx * aa, qy - ly * w - dy * aa, 1, 0);
    emit(qx + lx * w, qy + ly * w, 0, 1);
    emit(qx - lx * w, qy - ly * w, 1, 1);
}

// The mirror image: the strip arrives from the body, so the pair with v = 1 comes first.
void GraphicsNode::emitButtCapEnd(const PathPoint& p, float dx, float dy, float w, float offset, float aa)
{
    const float qx = p.x + dx * offset;
    const float qy = p.y + dy * offset;
    const float lx = dy;
    const float ly = -dx;
    emit(qx + lx * w, qy + ly * w, 0, 1);
    emit(qx - lx * w, qy - ly * w, 1, 1);
    emit(qx + lx * w + dx * aa, qy + ly * w + dy * aa, 0, 0);
    emit(qx - lx * w + dx * aa, qy - ly * w + dy * aa, 1, 0);
}

void GraphicsNode::emitRoundCapStart(const PathPoint& p, float dx, float dy, float w, int ncap)
{
    const float lx = dy;
    const float ly = -dx;
    for (int i = 0; i < ncap; ++i) {
        // The angle runs over half a turn: at 0 the rim lies at one side, at half of kPi straight
        // behind the start, at kPi at the other side. Pairing each rim point with the centre makes
        // the strip a fan.
        const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        emit(p.x - lx * ax - dx * ay, p.y - ly * ax - dy * ay, 0, 1);
        emit(p.x, p.y, 0.5f, 1);
    }
    emit(p.x + lx * w, p.y + ly * w, 0, 1);
    emit(p.x - lx * w, p.y - ly * w, 1, 1);
}

void GraphicsNode::emitRoundCapEnd(const PathPoint& p, float dx, float dy, float w, int ncap)
{
    const float lx = dy;
    const float ly = -dx;
    // The pair across the stroke comes first, to end the body; the fan then bulges forwards, as ay
    // is added along the direction.
    emit(p.x + lx * w, p.y + ly * w, 0, 1);
    emit(p.x - lx * w, p.y - ly * w, 1, 1);
    for (int i = 0; i < ncap; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(ncap - 1) * kPi;
        const float ax = std::cos(a) * w;
        const float ay = std::sin(a) * w;
        emit(p.x, p.y, 0.5f, 1);
        emit(p.x - lx * ax + dx * ay, p.y - ly * ax + dy * ay, 0, 1);
    }
}

// Stroke

void GraphicsNode::emitStrokeJoins(const Path& path, float w, int lineJoin, int ncap, size_t first, size_t last)
{
    const size_t count = path.points.size();
    for (size_t i = first; i < last; ++i) {
        const PathPoint& p0 = *path.points[(i + count - 1) % count];
        const PathPoint& p1 = *path.points[i];
        if (lineJoin == ROUND_JOIN) {
            emitRoundJoin(p0, p1, w, w, 0, 1, ncap);
        } else if (p1.flags & (BEVEL_POINT | INNER_BEVEL)) {
            emitBevelJoin(p0, p1, w, w, 0, 1);
        } else {
            emit(p1.x + p1.dmx * w, p1.y + p1.dmy * w, 0, 1);
            emit(p1.x - p1.dmx * w, p1.y - p1.dmy * w, 1, 1);
        }
    }
}

void GraphicsNode::stroke()
{
    const float scale = (getScaleX() + getScaleY()) * 0.5f;
    const float w = _fringeWidth * 0.5f + _lineWidth * scale * 0.5f;
    prepareSegments(false);
    // A width that is not a positive number (a negative line width, a scale of NaN) draws nothing.
    if (w > 0 && std::isfinite(w)) {
        tessellateStroke(w, _lineCap, _lineJoin, _miterLimit);
    }
    finishGeometry();
}

void GraphicsNode::tessellateStroke(float w, int lineCap, int lineJoin, float miterLimit)
{
    const float aa = _fringeWidth;
    const int ncap = capSegments(w, _tessellationTolerance);
    computeJoins(w, lineJoin, miterLimit);

    int64_t vertexBudget = 0;
    for (int index = _pathOffset; index < _pathCount; ++index) {
        const Path& path = *_paths[static_cast<size_t>(index)];
        const int64_t points = static_cast<int64_t>(path.points.size());
        // Upper bounds, hence computeJoins first for bevelCount. ROUND_JOIN takes 2 * (ncap + 2)
        // per point, other joins 2, or 4 where bevelled, which the 10 extra cover; the final 2 is
        // for closeStrip. A closed square with four plain miters needs 4 * 2 + 2 = 10.
        vertexBudget += (lineJoin == ROUND_JOIN ? points * (ncap + 2) : points + 5 * path.bevelCount) * 2 + 2;
        if (!path.closed) {
            vertexBudget += lineCap == ROUND_CAP ? 4 + 4 * ncap : 12;
        }
    }
    if (!reserveGeometry(vertexBudget)) {
        return;
    }

    const float strokeMult = (_fringeWidth * 0.5f + _lineWidth * 0.5f) / _fringeWidth;
    for (int index = _pathOffset; index < _pathCount; ++index) {
        const Path& path = *_paths[static_cast<size_t>(index)];
        const size_t count = path.points.size();
        if (count < 2) {
            continue;
        }
        const int vertexStart = _currentBuffer->vertexCount;
        const int indexStart = _currentBuffer->indexCount;
        if (path.closed) {
            emitStrokeJoins(path, w, lineJoin, ncap, 0, count);
            closeStrip(vertexStart, 0, 1);
        } else {
            const PathPoint& start = *path.points[0];
            const Direction startDirection = directionBetween(start, *path.points[1]);
            if (lineCap == BUTT) {
                emitButtCapStart(start, startDirection.x, startDirection.y, w, -aa * 0.5f, aa);
            } else if (lineCap == SQUARE) {
                emitButtCapStart(start, startDirection.x, startDirection.y, w, w - aa, aa);
            } else if (lineCap == ROUND_CAP) {
                emitRoundCapStart(start, startDirection.x, startDirection.y, w, ncap);
            }
            // The end points are left out, since the caps cover them; with two points there are no
            // joins at all.
            emitStrokeJoins(path, w, lineJoin, ncap, 1, count - 1);
            const PathPoint& end = *path.points[count - 1];
            // Taken from the last two points because the end's own dx and dy lead back to the
            // start.
            const Direction endDirection = directionBetween(*path.points[count - 2], end);
            if (lineCap == BUTT) {
                emitButtCapEnd(end, endDirection.x, endDirection.y, w, -aa * 0.5f, aa);
            } else if (lineCap == SQUARE) {
                emitButtCapEnd(end, endDirection.x, endDirection.y, w, w - aa, aa);
            } else if (lineCap == ROUND_CAP) {
                emitRoundCapEnd(end, endDirection.x, endDirection.y, w, ncap);
            }
        }
        stripToTriangles(vertexStart);
        pushDrawRecord(_strokeColor, strokeMult, vertexStart, _currentBuffer->vertexCount - vertexStart, indexStart,
                       _currentBuffer->indexCount - indexStart);
    }
}

// Fill

void GraphicsNode::fill()
{
    // The fringe lies outside a clockwise outline; a counter-clockwise one would get it inside out
    // and come out a pixel too wide.
    prepareSegments(true);
    tessellateFill(_fringeWidth, MITER, 2.4f);
    finishGeometry();
}

void GraphicsNode::tessellateFill(float w, int lineJoin, float miterLimit)
{
    const float aa = _fringeWidth;
    const bool fringe = w > 0;
    computeJoins(w, lineJoin, miterLimit);

    int64_t vertexBudget = 0;
    for (int index = _pathOffset; index < _pathCount; ++index) {
        const Path& path = *_paths[static_cast<size_t>(index)];
        const int64_t points = static_cast<int64_t>(path.points.size());
        vertexBudget += points;
        if (fringe) {
            vertexBudget += (points + 5 * path.bevelCount) * 2 + 2;
        }
    }
    if (!reserveGeometry(vertexBudget)) {
        return;
    }

    // A sole convex path gets a narrow fringe with u from 0.5 to 1 that starts at the body's edge.
    // Otherwise the strip reaches further in, over the body: with w = 1 it spans 1.5 inside to 0.5
    // outside and u runs from 0 to 1.
    const bool convex = _pathCount == 1 && _paths[0]->convex;
    const float woff = aa * 0.5f;
    const float lw = convex ? woff : w + woff;
    const float rw = w - woff;
    const float lu = convex ? 0.5f : 0.0f;
    const float ru = 1;
    std::vector<uint32_t> earIndices;
    for (int index = _pathOffset; index < _pathCount; ++index) {
        const Path& path = *_paths[static_cast<size_t>(index)];
        const size_t count = path.points.size();
        if (count < 2) {
            continue;
        }
        const int vertexStart = _currentBuffer->vertexCount;
        const int indexStart = _currentBuffer->indexCount;
        for (size_t i = 0; i < count; ++i) {
            const PathPoint& p0 = *path.points[(i + count - 1) % count];
            const PathPoint& p1 = *path.points[i];
            if (!fringe) {
                emit(p1.x, p1.y, 0.5f, 1);
            } else if ((p1.flags & BEVEL_POINT) && !(p1.flags & LEFT)) {
                const Direction dl0 = leftNormal(p0);
                const Direction dl1 = leftNormal(p1);
                emit(p1.x + dl0.x * woff, p1.y + dl0.y * woff, 0.5f, 1);
                emit(p1.x + dl1.x * woff, p1.y + dl1.y * woff, 0.5f, 1);
            } else {
                emit(p1.x + p1.dmx * woff, p1.y + p1.dmy * woff, 0.5f, 1);
            }
        }
        const int fillCount = _currentBuffer->vertexCount - vertexStart;
        if (path.complex) {
            earIndices.clear();
            // The triangulation steps through the vertices four floats at a time and its indices
            // are relative to vertexStart; adding that makes them buffer indices, as 100 + 3 =
            // 103.
            triangulatePolygon(&_currentBuffer->vertices[vertexStart].x, fillCount, sizeof(Vertex) / sizeof(float),
                               &earIndices);
            RenderBuffer& buffer = *_currentBuffer;
            for (const uint32_t earIndex : earIndices) {
                buffer.indices[buffer.indexCount++] = static_cast<uint16_t>(vertexStart + static_cast<int>(earIndex));
            }
        } else {
            fanToTriangles(vertexStart);
        }
        pushDrawRecord(_fillColor, 1, vertexStart, fillCount, indexStart, _currentBuffer->indexCount - indexStart);

        if (fringe) {
            const int fringeStart = _currentBuffer->vertexCount;
            const int fringeIndexStart = _currentBuffer->indexCount;
            for (size_t i = 0; i < count; ++i) {
                const PathPoint& p0 = *path.points[(i + count - 1) % count];
                const PathPoint& p1 = *path.points[i];
                if (p1.flags & (BEVEL_POINT | INNER_BEVEL)) {
                    emitBevelJoin(p0, p1, lw, rw, lu, ru);
                } else {
                    emit(p1.x + p1.dmx * lw, p1.y + p1.dmy * lw, lu, 1);
                    emit(p1.x - p1.dmx * rw, p1.y - p1.dmy * rw, ru, 1);
                }
            }
            // Closed whatever path.closed says, as a filled outline has no open ends.
            closeStrip(fringeStart, lu, ru);
            stripToTriangles(fringeStart);
            pushDrawRecord(_fillColor, 1, fringeStart, _currentBuffer->vertexCount - fringeStart, fringeIndexStart,
                           _currentBuffer->indexCount - fringeIndexStart);
        }
    }
}

void GraphicsNode::finishGeometry()
{
    // One buffer is enough to mark, because reserveGeometry puts a whole batch into the current
    // one. It is null when no buffer could be made.
    if (_currentBuffer) {
        _currentBuffer->verticesDirty = true;
        _currentBuffer->indicesDirty = true;
    }
    _newBatchOnMove = true;
}

} // namespace editor
