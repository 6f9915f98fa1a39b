// Every action class stepped through the action manager against its mathematical definition: forward
// at the times k/8, its reverse() played from where the forward run ended, and its clone() on another
// node that starts elsewhere. The definitions are written here from the geometry (linear interpolation,
// the jump parabola, the cubic Bezier, the cardinal spline, the textbook easing equations), not read
// off the engine.

#include "EaseFormulas.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/AppearanceActions.h"
#include "scene/actions/CardinalSplineActions.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/PointArray.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/Speed.h"
#include "scene/actions/TransformActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/ReverseTime.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/Spawn.h"
#include "scene/actions/compositions/TargetedAction.h"
#include "scene/sprites/Sprite.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// What the actions change on a node.
struct NodeState {
    // Doubles, so that the definitions are worked out more finely than the floats of the node;
    // what is left over is the node's own rounding.
    double x, y;
    double rotationX, rotationY;
    double skewX, skewY;
    double scaleX, scaleY;
    double opacity;
    double red, green, blue;
    bool visible;
    bool flippedX, flippedY;
    // Read but not written by setState: the parent comes from nodeAt and goes when an action
    // removes the node.
    bool hasParent;
    // Doubles as the call counter for the CallFuncN row, whose callback adds 1 to it.
    int tag;
};

// The first start serves the forward and reverse runs, the second the clone. The second has angles
// past a half turn, unequal scales, and channels at or near their limits, so that wrapping and
// clamping are exercised and a clone that kept the first node's start values would show.
const NodeState kStarts[2] = {
    {10, 20, 30, 40, 5, 7, 1.5, 1.5, 200, 100, 150, 200, true, false, false, true, 0},
    {-40, 60, -100, 250, 190, 200, 0.5, 2, 90, 255, 0, 30, false, true, false, true, 5},
};

NodeState readState(Sprite* node)
{
    // The values are listed in the order of the fields of NodeState. A field added there has to be
    // added at the same place here and in both rows of kStarts, or the later values shift by one.
    return {node->getPositionX(),
            node->getPositionY(),
            node->getRotationSkewX(),
            node->getRotationSkewY(),
            node->getSkewX(),
            node->getSkewY(),
            node->getScaleX(),
            node->getScaleY(),
            static_cast<double>(node->getOpacity()),
            static_cast<double>(node->getColor().r),
            static_cast<double>(node->getColor().g),
            static_cast<double>(node->getColor().b),
            node->isVisible(),
            node->isFlippedX(),
            node->isFlippedY(),
            node->getParent() != nullptr,
            node->getTag()};
}

// Puts every field but hasParent on the node, so a node used by an earlier run carries nothing
// over into the next one.
void setState(Sprite* node, const NodeState& state)
{
    node->setPosition(Vec2(static_cast<float>(state.x), static_cast<float>(state.y)));
    node->setRotationSkewX(static_cast<float>(state.rotationX));
    node->setRotationSkewY(static_cast<float>(state.rotationY));
    node->setSkewX(static_cast<float>(state.skewX));
    node->setSkewY(static_cast<float>(state.skewY));
    node->setScaleX(static_cast<float>(state.scaleX));
    node->setScaleY(static_cast<float>(state.scaleY));
    node->setOpacity(static_cast<uint8_t>(state.opacity));
    node->setColor(Color3B(static_cast<uint8_t>(state.red), static_cast<uint8_t>(state.green),
                           static_cast<uint8_t>(state.blue)));
    node->setVisible(state.visible);
    node->setFlippedX(state.flippedX);
    node->setFlippedY(state.flippedY);
    node->setTag(state.tag);
}

// Geometry within float rounding; channels and opacity within their truncation to a whole number.
std::string differences(const NodeState& got, const NodeState& want)
{
    std::string found;
    const auto near = [&found](const char* what, double value, double expected, double tolerance) {
        // Written as a negation so that NaN is reported: every comparison with NaN is false, and a
        // plain "greater than the tolerance" would let it pass.
        if (!(std::fabs(value - expected) <= tolerance)) {
            found += std::string(" ") + what + " " + std::to_string(value) + " (want " + std::to_string(expected) + ")";
        }
    };
    const double geometry = 0.02;
    near("x", got.x, want.x, geometry);
    near("y", got.y, want.y, geometry);
    near("rotationX", got.rotationX, want.rotationX, geometry);
    near("rotationY", got.rotationY, want.rotationY, geometry);
    near("skewX", got.skewX, want.skewX, geometry);
    near("skewY", got.skewY, want.skewY, geometry);
    // Scales are around 1, where the 0.02 allowed for positions and angles would hide a real
    // error.
    near("scaleX", got.scaleX, want.scaleX, 1e-4);
    near("scaleY", got.scaleY, want.scaleY, 1e-4);
    // Float and double can fall on either side of a whole number, 149.9999 truncating to 149 and
    // 150.0001 to 150, so a neighbouring value is accepted.
    near("opacity", got.opacity, std::trunc(want.opacity), 1.0);
    near("red", got.red, std::trunc(want.red), 1.0);
    near("green", got.green, std::trunc(want.green), 1.0);
    near("blue", got.blue, std::trunc(want.blue), 1.0);
    // The flags convert to 0 or 1; with a tolerance of 0 they have to agree exactly, as the tag
    // does.
    near("visible", got.visible, want.visible, 0);
    near("flippedX", got.flippedX, want.flippedX, 0);
    near("flippedY", got.flippedY, want.flippedY, 0);
    near("hasParent", got.hasParent, want.hasParent, 0);
    near("tag", got.tag, want.tag, 0);
    return found;
}

double clampChannel(double value)
{
    return std::min(255.0, std::max(0.0, value));
}

// The shortest turn from start to a destination angle: start taken modulo the period (keeping its
// sign), the difference brought into [−180, 180].
double turnStart(double start, double period)
{
    // With a period of 360, −100 stays −100 and 250 stays 250; with 180, 190 becomes 10.
    return std::fmod(start, period);
}
double shortestTurn(double difference)
{
    // One correction is enough for differences between −540 and 540, which the angles in the table
    // keep to: −200 − 250 = −450 becomes −90, and 10 − (−100) = 110 is left alone.
    if (difference > 180) {
        difference -= 360;
    }
    if (difference < -180) {
        difference += 360;
    }
    return difference;
}

// The cardinal spline through points at time t: equal segments, the end points repeated.
Vec2 cardinalAt(const std::vector<Vec2>& points, double tension, double t)
{
    // Needs at least two points, since the length of a segment is 1 / (count − 1).
    const int count = static_cast<int>(points.size());
    const double segment = 1.0 / (count - 1);
    // For four points a segment is 1/3, so t = 0.5 gives p = 1 and a local time of 0.5. The end is
    // taken apart with a local time of 1, where b3 is the one weight left; its index, count, is
    // clamped to the last point, so the curve ends there without a rounded division.
    int p = t == 1 ? count - 1 : static_cast<int>(t / segment);
    const double local = t == 1 ? 1 : (t - segment * p) / segment;
    // Clamping the index is what repeats the end points: p − 1 at the first segment and p + 2 at
    // the last would otherwise lie outside the list.
    const auto at = [&](int index) { return points[std::min(std::max(index, 0), count - 1)]; };
    // Scales the tangents: a tension of 0.5 gives 0.25 and 0.2 gives 0.4; at 1 they vanish.
    const double s = (1 - tension) / 2;
    const double t2 = local * local;
    const double t3 = t2 * local;
    // The four weights add up to 1, as the terms in s cancel, so shifting all points shifts the
    // curve by the same amount. At a local time of 0 only b2 is left, at 1 only b3, which makes
    // the curve pass through its points.
    const double b1 = s * (2 * t2 - t3 - local);
    const double b2 = s * (t2 - t3) + (2 * t3 - 3 * t2 + 1);
    const double b3 = s * (t3 - 2 * t2 + local) + (3 * t2 - 2 * t3);
    const double b4 = s * (t3 - t2);
    const Vec2 a = at(p - 1), b = at(p), c = at(p + 1), d = at(p + 2);
    return Vec2(static_cast<float>(b1 * a.x + b2 * b.x + b3 * c.x + b4 * d.x),
                static_cast<float>(b1 * a.y + b2 * b.y + b3 * c.y + b4 * d.y));
}

// The relative path walked back from its end, relative to the end.
std::vector<Vec2> relativeReversed(const std::vector<Vec2>& points)
{
    std::vector<Vec2> reversed;
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        // Subtracting the last point makes the new path begin at (0, 0). The path (0, 0), (50, 0),
        // (50, 50), (−20, 80) becomes (0, 0), (70, −30), (70, −80), (20, −80). An empty list stays
        // empty, since back() is read inside the loop.
        reversed.push_back(*point - points.back());
    }
    return reversed;
}

PointArray* pointArrayOf(const std::vector<Vec2>& points)
{
    // Builds a new array on each call, so two actions made from the same list do not share their
    // points.
    PointArray* array = PointArray::create(static_cast<std::ptrdiff_t>(points.size()));
    for (const Vec2& point : points) {
        array->addControlPoint(point);
    }
    return array;
}

// One coordinate of a cubic Bezier curve whose start is 0, which is why that control point has no
// term; a and b are the middle control points and c is the end. For 20, 50, 60 at t = 0.5 it gives
// 7.5 + 18.75 + 7.5 = 33.75.
double bezierOffset(double a, double b, double c, double t)
{
    const double u = 1 - t;
    return 3 * t * u * u * a + 3 * t * t * u * b + t * t * t * c;
}

using Definition = std::function<NodeState(double t, const NodeState& start)>;

// One line of the table. Rows are filled by position in braces, so the order of the fields
// matters; the two flags come last and have defaults, so the rows that need them set them
// afterwards.
struct ClassRow {
    std::string name;
    // Seconds the action takes (0 for an instant action).
    float seconds;
    // Makes the action; one that acts on another node than the one it runs on is given that node.
    std::function<Action*(Node* elsewhere)> make;
    // Returns the whole expected state for t from 0 to 1, including what the action must leave
    // alone, so a side effect on another property fails as well.
    Definition forward;
    // The node after reverse(), started where the forward run ended; empty for a class without one.
    Definition backward;
    // Never done (read over its first second); acts on the node make was given.
    bool endless = false;
    // Decides which node is compared: the one given to make, not the one the action runs on.
    bool actsElsewhere = false;
};

// forward(1 − t): the way back retraces the way there.
Definition retracing(const Definition& forward)
{
    // The start handed in is that of the forward run, not the node's state when the reverse
    // begins; t = 0 therefore gives forward(1), where the node stands by then. The definition is
    // captured by copy, as the row outlives the argument.
    return [forward](double t, const NodeState& start) { return forward(1 - t, start); };
}

// Takes the state by value, so the caller's start is unchanged and can be used again for the next
// frame.
NodeState moved(NodeState state, double dx, double dy)
{
    state.x += dx;
    state.y += dy;
    return state;
}

std::vector<ClassRow> classRows()
{
    std::vector<ClassRow> rows;
    // Adapts a maker without arguments to the form the row stores, dropping the node. A nullptr
    // passed for backward becomes an empty function, which the test reads as "reverse() has to
    // give null".
    const auto add = [&rows](std::string name, float seconds, std::function<Action*()> make, Definition forward,
                             Definition backward) {
        rows.push_back({std::move(name), seconds, [make](Node*) { return make(); }, std::move(forward),
                        std::move(backward)});
    };

    const Definition moveBy = [](double t, const NodeState& s) { return moved(s, 30 * t, -40 * t); };
    add("MoveBy", 1, [] { return MoveBy::create(1, Vec2(30, -40)); }, moveBy, retracing(moveBy));
    add("MoveTo", 1, [] { return MoveTo::create(1, Vec2(100, 50)); },
        [](double t, const NodeState& s) { return moved(s, (100 - s.x) * t, (50 - s.y) * t); }, nullptr);

    const auto jump = [](double t, double dx, double dy) {
        // The place within the current one of the two jumps, from 0 up to 1. The factor 4f(1 − f)
        // is 1 at the middle: at t = 0.25, f is 0.5 and the full height of 25 is added, while at
        // 0.5 and 1, f is 0 and the node is on the straight line.
        const double fraction = std::fmod(t * 2, 1.0);
        return Vec2(static_cast<float>(dx * t), static_cast<float>(dy * t + 25 * 4 * fraction * (1 - fraction)));
    };
    const Definition jumpBy = [jump](double t, const NodeState& s) {
        const Vec2 offset = jump(t, 60, 0);
        return moved(s, offset.x, offset.y);
    };
    add("JumpBy", 1, [] { return JumpBy::create(1, Vec2(60, 0), 25, 2); }, jumpBy, retracing(jumpBy));
    add("JumpTo", 1, [] { return JumpTo::create(1, Vec2(100, 50), 25, 2); },
        [jump](double t, const NodeState& s) {
            // The destination is absolute, so the distance depends on the start; the heights of
            // the jumps do not.
            const Vec2 offset = jump(t, 100 - s.x, 50 - s.y);
            return moved(s, offset.x, offset.y);
        },
        nullptr);

    const Definition bezierBy = [](double t, const NodeState& s) {
        return moved(s, bezierOffset(20, 50, 60, t), bezierOffset(80, -20, 30, t));
    };
    add("BezierBy", 1,
        [] {
            // The end point comes first in the braces and the two middle control points follow,
            // whereas bezierOffset takes the end last.
            BezierConfig config{Vec2(60, 30), Vec2(20, 80), Vec2(50, -20)};
            return BezierBy::create(1, config);
        },
        bezierBy, retracing(bezierBy));
    add("BezierTo", 1,
        [] {
            BezierConfig config{Vec2(100, 100), Vec2(0, 200), Vec2(200, 0)};
            return BezierTo::create(1, config);
        },
        [](double t, const NodeState& s) {
            // All three points are absolute here, so the start is taken off each to get the
            // offsets bezierOffset works in.
            return moved(s, bezierOffset(0 - s.x, 200 - s.x, 100 - s.x, t),
                         bezierOffset(200 - s.y, 0 - s.y, 100 - s.y, t));
        },
        nullptr);

    const Definition rotateBy = [](double t, const NodeState& s) {
        NodeState state = s;
        state.rotationX += 90 * t;
        state.rotationY -= 45 * t;
        return state;
    };
    add("RotateBy", 1, [] { return RotateBy::create(1, 90, -45); }, rotateBy, retracing(rotateBy));
    add("RotateTo the short way", 1, [] { return RotateTo::create(1, 10, -200); },
        [](double t, const NodeState& s) {
            NodeState state = s;
            const double startX = turnStart(s.rotationX, 360), startY = turnStart(s.rotationY, 360);
            state.rotationX = startX + shortestTurn(10 - startX) * t;
            // From 250 the turn is −450, shortened to −90, and the node ends at 160, the same
            // direction as −200. From 40 it is −240, which becomes 120 and also ends at 160.
            state.rotationY = startY + shortestTurn(-200 - startY) * t;
            return state;
        },
        nullptr);

    // A skew by an amount starts from the node's skew taken as SkewTo takes it (the same slant).
    const Definition skewBy = [](double t, const NodeState& s) {
        NodeState state = s;
        // The two axes wrap at different periods: a start of 190 counts as 10 on x, while 200
        // stays 200 on y.
        state.skewX = turnStart(s.skewX, 180) + 10 * t;
        state.skewY = turnStart(s.skewY, 360) - 20 * t;
        return state;
    };
    add("SkewBy", 1, [] { return SkewBy::create(1, 10, -20); }, skewBy, retracing(skewBy));
    add("SkewTo", 1, [] { return SkewTo::create(1, 30, -30); },
        [](double t, const NodeState& s) {
            NodeState state = s;
            const double startX = turnStart(s.skewX, 180), startY = turnStart(s.skewY, 360);
            state.skewX = startX + shortestTurn(30 - startX) * t;
            // From 200 the turn is −230, shortened to 130; the skew ends at 330, the same slant as
            // −30.
            state.skewY = startY + shortestTurn(-30 - startY) * t;
            return state;
        },
        nullptr);

    const Definition scaleBy = [](double t, const NodeState& s) {
        NodeState state = s;
        // The factor applies to the scale found at the start: 1.5 grows to 3, and 0.5 to 1.
        state.scaleX = s.scaleX + (s.scaleX * 2 - s.scaleX) * t;
        state.scaleY = s.scaleY + (s.scaleY * 0.5 - s.scaleY) * t;
        return state;
    };
    add("ScaleBy", 1, [] { return ScaleBy::create(1, 2, 0.5f); }, scaleBy, retracing(scaleBy));
    add("ScaleTo", 1, [] { return ScaleTo::create(1, 0.5f, 2); },
        [](double t, const NodeState& s) {
            NodeState state = s;
            state.scaleX = s.scaleX + (0.5 - s.scaleX) * t;
            state.scaleY = s.scaleY + (2 - s.scaleY) * t;
            return state;
        },
        nullptr);

    // Hidden during the first half of each of the two slices, shown during the second; as found at the
    // end. A blink is its own reverse.
    const Definition blink = [](double t, const NodeState& s) {
        NodeState state = s;
        // At t = 0.25 the remainder is exactly 0.25 and the node is still hidden; at 0.375 it
        // shows. The end needs its own case because the remainder of 1 is 0, which would read as
        // hidden, and a node found hidden has to end hidden.
        state.visible = t == 1 ? s.visible : std::fmod(t, 0.5) > 0.25;
        return state;
    };
    add("Blink", 1, [] { return Blink::create(1, 2); }, blink, blink);

    const auto opacityTo = [](double to) {
        return [to](double t, const NodeState& s) {
            NodeState state = s;
            state.opacity = s.opacity + (to - s.opacity) * t;
            return state;
        };
    };
    add("FadeTo", 1, [] { return FadeTo::create(1, 50); }, opacityTo(50), nullptr);
    add("FadeIn, its reverse back to where it started", 1, [] { return FadeIn::create(1); }, opacityTo(255),
        [](double t, const NodeState& s) {
            NodeState state = s;
            // Leads from full opacity to the one found before the fade, 200 for the first start,
            // and not on to 0 as a plain fade out would.
            state.opacity = 255 + (s.opacity - 255) * t;
            return state;
        });
    add("FadeOut, its reverse back to where it started", 1, [] { return FadeOut::create(1); }, opacityTo(0),
        [](double t, const NodeState& s) {
            NodeState state = s;
            state.opacity = s.opacity * t;
            return state;
        });
    add("TintTo", 1, [] { return TintTo::create(1, 0, 255, 20); },
        [](double t, const NodeState& s) {
            NodeState state = s;
            state.red = s.red + (0 - s.red) * t;
            state.green = s.green + (255 - s.green) * t;
            state.blue = s.blue + (20 - s.blue) * t;
            return state;
        },
        nullptr);
    // Channels stay within 0–255; the reverse starts from the clamped end.
    const auto tintBy = [](double t, const NodeState& s, double dr, double dg, double db) {
        NodeState state = s;
        state.red = clampChannel(s.red + dr * t);
        state.green = clampChannel(s.green + dg * t);
        state.blue = clampChannel(s.blue + db * t);
        return state;
    };
    // From (100, 150, 200) the end is (200, −50, 260), clamped to (200, 0, 255). Going back from
    // there gives (100, 200, 195), not the start, so this reverse cannot be written as retracing.
    add("TintBy, clamped", 1, [] { return TintBy::create(1, 100, -200, 60); },
        [tintBy](double t, const NodeState& s) { return tintBy(t, s, 100, -200, 60); },
        [tintBy](double t, const NodeState& s) { return tintBy(t, tintBy(1, s, 100, -200, 60), -100, 200, -60); });

    add("DelayTime", 1, [] { return DelayTime::create(1); }, [](double, const NodeState& s) { return s; },
        [](double, const NodeState& s) { return s; });

    const std::vector<Vec2> spline = {Vec2(0, 0), Vec2(100, 0), Vec2(100, 100), Vec2(0, 100)};
    const auto splineTo = [](const std::vector<Vec2>& points, double tension) {
        // The start position is ignored: the points are absolute, so the node is on the first of
        // them from the first frame, wherever it was.
        return [points, tension](double t, const NodeState& s) {
            const Vec2 at = cardinalAt(points, tension, t);
            NodeState state = s;
            state.x = at.x;
            state.y = at.y;
            return state;
        };
    };
    // The way back visits the same absolute points in the opposite order, with no shift needed.
    const std::vector<Vec2> reversedSpline(spline.rbegin(), spline.rend());
    add("CardinalSplineTo", 1, [spline] { return CardinalSplineTo::create(1, pointArrayOf(spline), 0.2f); },
        splineTo(spline, 0.2), splineTo(reversedSpline, 0.2));
    add("CatmullRomTo", 1, [spline] { return CatmullRomTo::create(1, pointArrayOf(spline)); }, splineTo(spline, 0.5),
        splineTo(reversedSpline, 0.5));
    const std::vector<Vec2> path = {Vec2(0, 0), Vec2(50, 0), Vec2(50, 50), Vec2(-20, 80)};
    const auto splineBy = [](const std::vector<Vec2>& points, double tension) {
        return [points, tension](double t, const NodeState& s) {
            const Vec2 at = cardinalAt(points, tension, t);
            // The path begins at (0, 0), so the node does not jump on the first frame.
            return moved(s, at.x, at.y);
        };
    };
    const auto splineByBack = [splineBy, path](double tension) {
        return [splineBy, path, tension](double t, const NodeState& s) {
            // The reverse begins where the forward run ended, at the start plus (−20, 80), and the
            // last point of the reversed path, (20, −80), brings it back to the start.
            return splineBy(relativeReversed(path), tension)(t, moved(s, path.back().x, path.back().y));
        };
    };
    add("CardinalSplineBy", 1, [path] { return CardinalSplineBy::create(1, pointArrayOf(path), 0.2f); },
        splineBy(path, 0.2), splineByBack(0.2));
    add("CatmullRomBy", 1, [path] { return CatmullRomBy::create(1, pointArrayOf(path)); }, splineBy(path, 0.5),
        splineByBack(0.5));

    const auto visibility = [](bool visible) {
        // The result does not depend on what was found, so showing a node that is already visible
        // changes nothing.
        return [visible](double, const NodeState& s) {
            NodeState state = s;
            state.visible = visible;
            return state;
        };
    };
    add("Show", 0, [] { return Show::create(); }, visibility(true), visibility(false));
    add("Hide", 0, [] { return Hide::create(); }, visibility(false), visibility(true));
    add("ToggleVisibility", 0, [] { return ToggleVisibility::create(); },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.visible = !s.visible;
            return state;
        },
        [](double, const NodeState& s) { return s; });
    // Place keeps no earlier position, so its reverse puts the node at the same point again and
    // both definitions agree.
    add("Place", 0, [] { return Place::create(Vec2(5, 6)); },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.x = 5;
            state.y = 6;
            return state;
        },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.x = 5;
            state.y = 6;
            return state;
        });
    // The reverse sets the flag to false, which equals the start because the first start has no
    // flips. The clone meets a node already flipped on x and must leave it so, as the value is set
    // and not toggled.
    add("FlipX", 0, [] { return FlipX::create(true); },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.flippedX = true;
            return state;
        },
        [](double, const NodeState& s) { return s; });
    add("FlipY", 0, [] { return FlipY::create(true); },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.flippedY = true;
            return state;
        },
        [](double, const NodeState& s) { return s; });
    // The reverse runs on a node that has already lost its parent and has to cope with that.
    add("RemoveSelf", 0, [] { return RemoveSelf::create(false); },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.hasParent = false;
            return state;
        },
        [](double, const NodeState& s) {
            NodeState state = s;
            state.hasParent = false;
            return state;
        });
    const auto called = [](int times) {
        return [times](double, const NodeState& s) {
            NodeState state = s;
            // Counted from the start of the forward run: the tag goes from 0 to 1, then to 2 after
            // the reverse on the same node, and from 5 to 6 for the clone.
            state.tag += times;
            return state;
        };
    };
    add("CallFuncN (its reverse calls again)", 0,
        [] { return CallFuncN::create([](Node* node) { node->setTag(node->getTag() + 1); }); }, called(1), called(2));

    const Definition doubled = [](double t, const NodeState& s) { return moved(s, 50 * t, 0); };
    // One second of movement at twice the speed takes 0.5 s, so the row lasts half as long while t
    // still runs from 0 to 1.
    add("Speed 2", 0.5f, [] { return Speed::create(MoveBy::create(1, Vec2(50, 0)), 2); }, doubled,
        retracing(doubled));
    const Definition sequence = [](double t, const NodeState& s) {
        // The move fills the first half and the turn the second: at t = 0.25 the node has gone 20
        // with no turn, at 0.75 it has gone 40 and turned 45.
        NodeState state = moved(s, 40 * std::min(1.0, 2 * t), 0);
        state.rotationX += 90 * std::max(0.0, 2 * t - 1);
        return state;
    };
    add("Sequence", 1,
        [] { return Sequence::createWithTwoActions(MoveBy::create(0.5f, Vec2(40, 0)), RotateBy::create(0.5f, 90, 0)); },
        sequence, retracing(sequence));
    const Definition spawn = [](double t, const NodeState& s) {
        NodeState state = moved(s, 40 * t, 0);
        // The turn lasts half as long as the move and then holds at 90. Retraced, it must wait
        // through the first half and turn back in the second, in step with the end of the move.
        state.rotationX += 90 * std::min(1.0, 2 * t);
        return state;
    };
    add("Spawn", 1,
        [] { return Spawn::createWithTwoActions(MoveBy::create(1, Vec2(40, 0)), RotateBy::create(0.5f, 90, 0)); },
        spawn, retracing(spawn));
    const Definition repeat = [jump](double t, const NodeState& s) {
        // Two rounds of one jump over 20 make the same path as one JumpBy over 40 with two jumps,
        // provided each round starts where the last one ended.
        const Vec2 offset = jump(t, 40, 0);
        return moved(s, offset.x, offset.y);
    };
    add("Repeat", 1, [] { return Repeat::create(JumpBy::create(0.5f, Vec2(20, 0), 25, 1), 2); }, repeat,
        retracing(repeat));
    // Two rounds of 0.5 s fit into the second that is read, 20 each, which gives 40 at t = 1.
    const Definition forever = [](double t, const NodeState& s) { return moved(s, 40 * t, 0); };
    add("RepeatForever", 1, [] { return RepeatForever::create(MoveBy::create(0.5f, Vec2(20, 0))); }, forever,
        retracing(forever));
    // Set on the row just added, so this line has to stay directly after its add.
    rows.back().endless = true;
    const Definition aimed = [](double t, const NodeState& s) { return moved(s, 25 * t, 35 * t); };
    // Pushed directly because add drops the node given to make, and this maker needs it.
    rows.push_back({"TargetedAction", 1,
                    [](Node* elsewhere) { return TargetedAction::create(elsewhere, MoveBy::create(1, Vec2(25, 35))); },
                    aimed, retracing(aimed)});
    rows.back().actsElsewhere = true;
    // The inner move is played from its end, so the first frame already puts the node 30 to the
    // right and the run ends at the start. Its reverse is the plain move.
    const Definition reverseTime = [](double t, const NodeState& s) { return moved(s, 30 * (1 - t), 0); };
    add("ReverseTime", 1, [] { return ReverseTime::create(MoveBy::create(1, Vec2(30, 0))); }, reverseTime,
        [](double t, const NodeState& s) { return moved(s, 30 * t, 0); });

    for (const CurveCase& curve : curveCases()) {
        const auto eased = [](const std::function<double(double)>& formula) {
            return [formula](double t, const NodeState& s) { return moved(s, 100 * formula(t), 0); };
        };
        // Copied, since the definition is called after this loop and its curve are gone.
        const std::function<double(double)> back = curve.reverseFormula;
        // A distance of 100 makes the offset the eased fraction in hundredths. The way back has a
        // formula of its own, subtracted from the end at 100, because an eased reverse need not
        // retrace the forward curve.
        add(curve.name, 1, [make = curve.make] { return make(MoveBy::create(1, Vec2(100, 0))); },
            eased(curve.formula), [back](double t, const NodeState& s) { return moved(s, 100 - 100 * back(t), 0); });
    }
    return rows;
}

class ActionDefinitionTableTest : public SceneTest {
protected:
    Sprite* nodeAt(const NodeState& start)
    {
        // RemoveSelf needs a parent to be removed from, and hasParent is compared in the other
        // rows too.
        Node* parent = Node::create();
        parents.pushBack(parent);
        Sprite* node = Sprite::create();
        parent->addChild(node);
        setState(node, start);
        return node;
    }

    // Runs action on runner through the manager, in eight frames over its time (one for an instant
    // action), checking the watched node after each against definition at the time k/8.
    void runAgainst(const ClassRow& row, Action* action, Sprite* runner, Sprite* watched, const Definition& definition,
                    const NodeState& start, const std::string& what)
    {
        ActionManager* manager = director->getActionManager();
        manager->addAction(action, runner, false);
        // The loop includes its upper bound, so a timed action gets nine updates: the first counts
        // no time and is read at t = 0, the ninth at t = 1. An instant action gets one update,
        // read at t = 1.
        const int frames = row.seconds > 0 ? 8 : 0;
        for (int frame = 0; frame <= frames; ++frame) {
            manager->update(row.seconds / 8);
            const double t = frames > 0 ? static_cast<double>(frame) / frames : 1.0;
            const std::string wrong = differences(readState(watched), definition(t, start));
            EXPECT_TRUE(wrong.empty()) << what << " at t = " << t << ":" << wrong;
        }
        if (row.endless) {
            // An endless action would stay with its runner and fail the count below, and would go
            // on moving the node during the reverse run.
            manager->removeAllActionsFromTarget(runner);
        }
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(runner), 0) << what << " is done";
    }

    // Holds the parents for as long as the test runs, so a node loses its parent through an action
    // and not because the parent has gone.
    Vector<Node*> parents;
};

TEST_F(ActionDefinitionTableTest, EveryActionForwardBackAndClonedAgainstItsDefinition)
{
    for (const ClassRow& row : classRows()) {
        SCOPED_TRACE(row.name);
        Sprite* elsewhere = nodeAt(kStarts[0]);
        Action* action = row.make(elsewhere);
        ASSERT_NE(action, nullptr);
        Sprite* node = nodeAt(kStarts[0]);
        // With an action aimed elsewhere, the runner itself is not compared.
        Sprite* watched = row.actsElsewhere ? elsewhere : node;
        runAgainst(row, action, node, watched, row.forward, kStarts[0], "forward");

        // Asked for after the forward run, because some reverses depend on what that run found: a
        // FadeIn goes back to the opacity it started from.
        Action* reversed = action->reverse();
        if (row.backward) {
            ASSERT_NE(reversed, nullptr);
            // The node is deliberately not reset. The definition still gets the first start, as
            // the backward definitions are written in terms of it.
            runAgainst(row, reversed, node, watched, row.backward, kStarts[0], "reverse from the forward end");
        } else {
            EXPECT_EQ(reversed, nullptr) << "a To action has no reverse";
        }

        // Cloned from an action that has already run, so start values left in the original must
        // not reach the copy's run.
        Action* copy = action->clone();
        ASSERT_NE(copy, nullptr);
        Sprite* other = nodeAt(kStarts[1]);
        // The copy of a TargetedAction still acts on this node, which the two earlier runs have
        // moved, so it is set to the second start as well.
        setState(elsewhere, kStarts[1]);
        runAgainst(row, copy, other, row.actsElsewhere ? elsewhere : other, row.forward, kStarts[1],
                   "clone on another node");
    }
}

} // namespace
} // namespace qf::test
