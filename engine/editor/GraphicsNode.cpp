/*
 * Turns canvas-style drawing commands into lists of points for a scene node that draws through a
 * custom command. Each command ends in beginSubPath, which picks the path to fill, or in
 * appendPoint, which adds one point to it; curves and arcs are first cut into short straight
 * pieces. Paths and points come from pools indexed by running counts, so objects are reused when a
 * count is behind its pool's size. The commands share the current path and the current position,
 * and _pathOffset marks where the present batch of paths starts. A moveTo, or a shape that calls
 * it, has to come first: without a current path, points are dropped.
 */
#include "editor/GraphicsNode.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <new>

namespace editor {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

const char* const kVertexShader =
    "attribute vec4 a_position; attribute vec2 a_texCoord; \n#ifdef GL_ES\n varying mediump vec2 v_texCoord; "
    "\n#else\n varying vec2 v_texCoord; \n#endif\n void main() { gl_Position = QF_MVPMatrix * a_position; "
    "v_texCoord = a_texCoord; }";

// The mask fades across the stroke: v_texCoord.x is 0 and 1 at the edges and 0.5 in the middle.
// With strokeMult 4, x = 0.1 gives (1 - 0.8) * 4 = 0.8 of the alpha, and full alpha is reached
// from x = 0.125 inwards.
const char* const kFragmentShader =
    "varying vec2 v_texCoord; uniform float strokeMult; uniform vec4 color; float strokeMask() { return "
    "min(1.0, (1.0-abs(v_texCoord.x*2.0-1.0))*strokeMult) * min(1.0, v_texCoord.y); } void main(void) { float "
    "strokeAlpha = strokeMask(); gl_FragColor = vec4(color.rgb, color.a * strokeAlpha); }";

// Path commands test their input with this before changing any state, so a NaN or infinite
// argument leaves both the path and the current position as they were.
bool allFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

} // namespace

GraphicsNode* GraphicsNode::create()
{
    return qf::createAutoreleased<GraphicsNode>();
}

GraphicsNode::GraphicsNode()
{
    _customCommand.func = [this] { onDraw(_customCommand.getTransform(), _customCommand.getFlags()); };
    qf::GLProgram* program = qf::GLProgram::createWithByteArrays(kVertexShader, kFragmentShader);
    if (program) {
        setGLProgramState(qf::GLProgramState::getOrCreateWithGLProgram(program));
    }
}

GraphicsNode::~GraphicsNode()
{
    clear(true);
}

// Sets the lengths that depend on pixel density: a ratio of 2 gives a fringe of 0.5, a
// tessellation tolerance of 0.125 and a distance tolerance of 0.005. Points already in a path are
// not recomputed, so set the ratio before building paths.
void GraphicsNode::setDeviceRatio(float ratio)
{
    // Written as !(ratio > 0) so that NaN, which fails every comparison, is refused too.
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        qf::log("GraphicsNode: device ratio %g ignored: not a positive number", static_cast<double>(ratio));
        return;
    }
    _deviceRatio = ratio;
    _fringeWidth = 1.0f / ratio;
    _tessellationTolerance = 0.25f / ratio;
    _distanceTolerance = 0.01f / ratio;
}

// Paths

void GraphicsNode::beginSubPath()
{
    // A current path with fewer than two points is taken over instead of left behind, so several
    // moveTo calls in a row use up one path slot.
    if (!_currentPath || _currentPath->points.size() >= 2) {
        ++_pathCount;
    }
    const size_t index = static_cast<size_t>(_pathCount - 1);
    Path* path = nullptr;
    if (index < _paths.size()) {
        path = _paths[index];
        path->points.clear();
    } else {
        path = new Path();
        _paths.push_back(path);
    }
    // Paths start out complex; rect, roundRect, ellipse and circle clear the mark once their
    // outline is complete.
    path->complex = true;
    path->closed = false;
    path->pointsDropped = false;
    _currentPath = path;
}

void GraphicsNode::appendPoint(float x, float y, uint8_t flags)
{
    if (!_currentPath) {
        return;
    }
    std::vector<PathPoint*>& points = _currentPath->points;
    if (!points.empty()) {
        PathPoint* last = points.back();
        // A point on top of the previous one is merged into it: only its flags are added, so no
        // zero-length segment arises. Only the last point is compared, not the first.
        if (std::fabs(last->x - x) <= FLT_EPSILON && std::fabs(last->y - y) <= FLT_EPSILON) {
            last->flags |= flags;
            return;
        }
    }
    if (points.size() >= static_cast<size_t>(MAX_PATH_POINTS)) {
        // The flag keeps the log to one line per path, however many points are dropped;
        // beginSubPath resets it.
        if (!_currentPath->pointsDropped) {
            _currentPath->pointsDropped = true;
            qf::log("GraphicsNode: a path holds at most %d points; further points are dropped", MAX_PATH_POINTS);
        }
        return;
    }
    ++_pointCount;
    const size_t index = static_cast<size_t>(_pointCount - 1);
    PathPoint* point = nullptr;
    // The pool holds pointers, so the addresses kept in a path's list stay valid when the pool
    // vector grows. A reused point is reset first, or values from its former path would remain.
    if (index < _points.size()) {
        point = _points[index];
        *point = PathPoint();
    } else {
        point = new PathPoint();
        _points.push_back(point);
    }
    point->x = x;
    point->y = y;
    point->flags = flags;
    points.push_back(point);
}

void GraphicsNode::moveTo(float x, float y)
{
    if (!allFinite({x, y})) {
        return;
    }
    // Does what beginPath does, but only once a new path really starts. It has to run before
    // beginSubPath raises _pathCount: with 3 paths stored, the new one gets index 3 and the offset
    // must be 3, not 4.
    if (_newBatchOnMove) {
        _newBatchOnMove = false;
        _pathOffset = _pathCount;
    }
    beginSubPath();
    appendPoint(x, y, CORNER);
    _currentX = x;
    _currentY = y;
}

void GraphicsNode::lineTo(float x, float y)
{
    if (!allFinite({x, y})) {
        return;
    }
    appendPoint(x, y, CORNER);
    _currentX = x;
    _currentY = y;
}

void GraphicsNode::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (!allFinite({c1x, c1y, c2x, c2y, x, y}) || !_currentPath || _currentPath->points.empty()) {
        return;
    }
    const PathPoint* last = _currentPath->points.back();
    // Control points lying exactly on the end points make a straight line, so one point is enough
    // and no subdivision is needed.
    if (last->x == c1x && last->y == c1y && c2x == x && c2y == y) {
        appendPoint(x, y, CORNER);
    } else {
        flattenCubic(last->x, last->y, c1x, c1y, c2x, c2y, x, y, 0, CORNER);
    }
    _currentX = x;
    _currentY = y;
}

// Raises the quadratic curve to a cubic by placing each control point two thirds of the way from
// an end to (cx, cy). From (0, 0) through (3, 3) to (6, 0), the controls become (2, 2) and (4, 2).
void GraphicsNode::quadraticCurveTo(float cx, float cy, float x, float y)
{
    const float x0 = _currentX;
    const float y0 = _currentY;
    bezierCurveTo(x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0), x + 2.0f / 3.0f * (cx - x),
                  y + 2.0f / 3.0f * (cy - y), x, y);
}

void GraphicsNode::flattenCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                int level, uint8_t type)
{
    // Bounds the recursion: the last level that can add a point is 10, so one cubic gives at most
    // 1024 points.
    if (level > 10) {
        return;
    }
    const float dx = x4 - x1;
    const float dy = y4 - y1;
    // d2 and d3 are the control points' distances from the chord times the chord's length, which
    // is why the right side below carries the squared length; this saves a square root and a
    // division. With tolerance 0.25, a chord of 100 and controls 0.2 away, 40 * 40 = 1600 is below
    // 2500, so the piece counts as flat.
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    if ((d2 + d3) * (d2 + d3) < _tessellationTolerance * (dx * dx + dy * dy)) {
        appendPoint(x4, y4, type == 0 ? BEVEL_POINT : type);
        return;
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    // The first half must be added before the second to keep the points in order along the curve.
    // It passes type 0, so inner points become BEVEL_POINT and only the curve's end gets the
    // caller's flag.
    flattenCubic(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    flattenCubic(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, type);
}

// Always starts a sub path of its own at the arc's first point, then adds one cubic per segment.
// Counterclockwise sweeps are made positive and clockwise ones negative, with a full turn as the
// limit.
void GraphicsNode::arc(float cx, float cy, float r, float startAngle, float endAngle, bool counterclockwise)
{
    if (!allFinite({cx, cy, r, startAngle, endAngle}) || r < 0) {
        return;
    }
    float da = endAngle - startAngle;
    if (counterclockwise) {
        if (std::fabs(da) >= kTwoPi) {
            da = kTwoPi;
        } else {
            while (da < 0) {
                da += kTwoPi;
            }
        }
    } else {
        if (std::fabs(da) >= kTwoPi) {
            da = -kTwoPi;
        } else {
            while (da > 0) {
                da -= kTwoPi;
            }
        }
    }
    // About one segment per quarter turn: a half turn gives 2.5, cut to 2, and a full turn gives
    // 4.
    const int segments = std::max(1, std::min(static_cast<int>(std::fabs(da) / (kPi * 0.5f) + 0.5f), 5));
    const float halfStep = da / static_cast<float>(segments) / 2.0f;
    // Length of the control arms relative to the radius, about 0.5523 for a quarter turn. The sign
    // follows the direction of the sweep, so that the arms point along the travel.
    float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(halfStep)) / std::sin(halfStep));
    if (!counterclockwise) {
        kappa = -kappa;
    }
    float previousX = 0, previousY = 0, previousTangentX = 0, previousTangentY = 0;
    for (int i = 0; i <= segments; ++i) {
        const float angle = startAngle + da * static_cast<float>(i) / static_cast<float>(segments);
        const float cosine = std::cos(angle);
        const float sine = std::sin(angle);
        const float x = cx + cosine * r;
        const float y = cy + sine * r;
        const float tangentX = -sine * r * kappa;
        const float tangentY = cosine * r * kappa;
        if (i == 0) {
            moveTo(x, y);
        } else {
            bezierCurveTo(previousX + previousTangentX, previousY + previousTangentY, x - tangentX, y - tangentY, x,
                          y);
        }
        previousX = x;
        previousY = y;
        previousTangentX = tangentX;
        previousTangentY = tangentY;
    }
}

// Projects the point onto the segment and clamps t so that the nearest point stays between the
// ends. For (3, 4) and the segment (0, 0) to (10, 0), t is 0.3 and the result 16. If both ends
// coincide, t stays 0 and the distance to that end is returned.
float GraphicsNode::pointSegmentDistanceSq(float x, float y, float px, float py, float qx, float qy)
{
    const float pqx = qx - px;
    const float pqy = qy - py;
    float dx = x - px;
    float dy = y - py;
    const float d = pqx * pqx + pqy * pqy;
    float t = pqx * dx + pqy * dy;
    if (d > 0) {
        t /= d;
    }
    t = std::max(0.0f, std::min(t, 1.0f));
    dx = px + t * pqx - x;
    dy = py + t * pqy - y;
    return dx * dx + dy * dy;
}

void GraphicsNode::arcTo(float x1, float y1, float x2, float y2, float r)
{
    if (!allFinite({x1, y1, x2, y2, r})) {
        return;
    }
    const float x0 = _currentX;
    const float y0 = _currentY;
    const float toleranceSq = _distanceTolerance * _distanceTolerance;
    const auto distanceSq = [](float ax, float ay, float bx, float by) {
        return (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    };
    // No corner to round: two of the points coincide, the corner lies on the straight line between
    // its neighbours, or the radius is negligible. A plain line to the corner replaces the arc.
    if (distanceSq(x0, y0, x1, y1) < toleranceSq || distanceSq(x1, y1, x2, y2) < toleranceSq ||
        pointSegmentDistanceSq(x1, y1, x0, y0, x2, y2) < toleranceSq || r < _distanceTolerance) {
        lineTo(x1, y1);
        return;
    }
    float d0x = x0 - x1, d0y = y0 - y1;
    float d1x = x2 - x1, d1y = y2 - y1;
    const auto normalise = [](float& dx, float& dy) {
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 1e-6f) {
            dx /= length;
            dy /= length;
        }
    };
    normalise(d0x, d0y);
    normalise(d1x, d1y);
    // Rounding can push the cosine just past ±1, where acos has no value.
    const float a = std::acos(std::max(-1.0f, std::min(d0x * d1x + d0y * d1y, 1.0f)));
    // Distance from the corner to the points where the circle touches both sides; for a right
    // angle it equals r. A very sharp corner makes it huge or infinite, and the negated test below
    // also catches NaN.
    const float d = r / std::tan(a / 2.0f);
    if (!(d <= 10000.0f)) {
        lineTo(x1, y1);
        return;
    }
    // The sign tells which way the path turns, and so on which side the centre lies. From (0, 0)
    // by (10, 0) to (10, 10) with r = 5, cross is 1, the centre is (5, 5) and the arc runs
    // counterclockwise from -90 to 0 degrees.
    const float cross = d1x * d0y - d0x * d1y;
    if (cross > 0) {
        arc(x1 + d0x * d + d0y * r, y1 + d0y * d - d0x * r, r, std::atan2(d0x, -d0y), std::atan2(-d1x, d1y), true);
    } else {
        arc(x1 + d0x * d - d0y * r, y1 + d0y * d + d0x * r, r, std::atan2(-d0x, d0y), std::atan2(d1x, -d1y), false);
    }
}

void GraphicsNode::rect(float x, float y, float w, float h)
{
    if (!allFinite({x, y, w, h})) {
        return;
    }
    moveTo(x, y);
    lineTo(x, y + h);
    lineTo(x + w, y + h);
    lineTo(x + w, y);
    // The moveTo above has passed the same finite check, so _currentPath is not null here.
    _currentPath->closed = true;
    _currentPath->complex = false;
}

void GraphicsNode::roundRect(float x, float y, float w, float h, float r)
{
    if (!allFinite({x, y, w, h, r})) {
        return;
    }
    if (r < 0.1f) {
        rect(x, y, w, h);
        return;
    }
    // The radius is limited to half the side on each axis and takes the side's sign, so negative
    // sizes work: w = -40, h = 100, r = 30 gives rx = -20 and ry = 30.
    const float ry = (h >= 0 ? 1.0f : -1.0f) * std::min(std::fabs(h) * 0.5f, r);
    const float rx = (w >= 0 ? 1.0f : -1.0f) * std::min(std::fabs(w) * 0.5f, r);
    // This is 1 - 0.5522848, because the control points below are measured from the corner and not
    // from the arc's end.
    const float k = 0.44771522f;
    moveTo(x, y + ry);
    lineTo(x, y + h - ry);
    bezierCurveTo(x, y + h - ry * k, x + rx * k, y + h, x + rx, y + h);
    lineTo(x + w - rx, y + h);
    bezierCurveTo(x + w - rx * k, y + h, x + w, y + h - ry * k, x + w, y + h - ry);
    lineTo(x + w, y + ry);
    bezierCurveTo(x + w, y + ry * k, x + w - rx * k, y, x + w - rx, y);
    lineTo(x + rx, y);
    bezierCurveTo(x + rx * k, y, x, y + ry * k, x, y + ry);
    _currentPath->closed = true;
    _currentPath->complex = false;
}

void GraphicsNode::ellipse(float cx, float cy, float rx, float ry)
{
    if (!allFinite({cx, cy, rx, ry}) || rx < 0 || ry < 0) {
        return;
    }
    const float k = 0.5522848f;
    moveTo(cx - rx, cy);
    bezierCurveTo(cx - rx, cy + ry * k, cx - rx * k, cy + ry, cx, cy + ry);
    bezierCurveTo(cx + rx * k, cy + ry, cx + rx, cy + ry * k, cx + rx, cy);
    bezierCurveTo(cx + rx, cy - ry * k, cx + rx * k, cy - ry, cx, cy - ry);
    bezierCurveTo(cx - rx * k, cy - ry, cx - rx, cy - ry * k, cx - rx, cy);
    _currentPath->closed = true;
    _currentPath->complex = false;
}

void GraphicsNode::circle(float cx, float cy, float r)
{
    if (!allFinite({cx, cy, r}) || r < 0) {
        return;
    }
    // Bounded before the conversion: a huge radius would ask for more points than a path holds.
    const double segments =
        std::ceil(kTwoPi / (2.0 * std::acos(static_cast<double>(r) / (r + _tessellationTolerance))));
    // The step is chosen so that chords stay within about the tessellation tolerance of the
    // circle: radius 100 with tolerance 0.25 gives 45 points. For a huge radius the tolerance
    // vanishes in rounding, acos gives 0 and the infinite quotient selects the maximum.
    const int count = std::isfinite(segments)
                          ? static_cast<int>(std::max(2.0, std::min(segments, static_cast<double>(MAX_PATH_POINTS))))
                          : MAX_PATH_POINTS;
    moveTo(cx, cy + r);
    for (int i = 1; i < count; ++i) {
        const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(count);
        const float x = cx + std::sin(angle) * r;
        const float y = cy + std::cos(angle) * r;
        appendPoint(x, y, CORNER);
        _currentX = x;
        _currentY = y;
    }
    _currentPath->closed = true;
    _currentPath->complex = false;
}

// Only marks the path as closed: no point is added and the current position stays where it is.
void GraphicsNode::close()
{
    if (_currentPath) {
        _currentPath->closed = true;
    }
}

void GraphicsNode::beginPath()
{
    // Earlier paths stay stored; they merely fall before the start of the new batch.
    _pathOffset = _pathCount;
}

void GraphicsNode::fillRect(float x, float y, float w, float h)
{
    // There is no beginPath here, so the rectangle joins the paths already gathered in the batch,
    // unless _newBatchOnMove makes its moveTo start a new one.
    rect(x, y, w, h);
    fill();
}

} // namespace editor
