// The upright window a view shows of the plane z = 0 answers culling as the clip-space test does: for
// upright views of every kind, for nodes moved, scaled, mirrored, turned in the plane, skewed, lifted
// off the plane or tilted out of it, inside, outside and across each edge; and a turned view, which
// has no window, is answered by the clip-space test itself.

#include "renderer/VisibleArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace qf::test {
namespace {

Mat4 orthographic(float left, float right, float bottom, float top)
{
    Mat4 view;
    Mat4::createOrthographicOffCenter(left, right, bottom, top, -1024, 1024, &view);
    return view;
}

// A perspective eye above the middle of a 960 × 640 screen, looking down at the plane.
Mat4 perspectiveOverTheScreen()
{
    Mat4 projection;
    Mat4 eye;
    Mat4::createPerspective(60, 960.0f / 640.0f, 10, 2000, &projection);
    const float height = 320 / std::tan(static_cast<float>(M_PI) / 6);
    Mat4::createLookAt(Vec3(480, 320, height), Vec3(480, 320, 0), Vec3(0, 1, 0), &eye);
    return projection * eye;
}

Mat4 turnedView()
{
    Mat4 turn;
    Mat4::createRotation(Quaternion(0, 0, std::sin(static_cast<float>(M_PI) / 12), std::cos(static_cast<float>(M_PI) / 12)),
                         &turn);
    return orthographic(0, 960, 0, 640) * turn;
}

// A node's transform: moved to (x, y), then scaled, turned in the plane (degrees) and skewed along x.
Mat4 placed(float x, float y, float scaleX = 1, float scaleY = 1, float degrees = 0, float skewX = 0)
{
    Mat4 transform;
    Mat4::createTranslation(x, y, 0, &transform);
    if (degrees != 0) {
        Mat4 turn;
        const float half = degrees * static_cast<float>(M_PI) / 360;
        Mat4::createRotation(Quaternion(0, 0, std::sin(half), std::cos(half)), &turn);
        transform.multiply(turn);
    }
    Mat4 shape;
    shape.m[0] = scaleX;
    shape.m[5] = scaleY;
    shape.m[4] = std::tan(skewX * static_cast<float>(M_PI) / 180);
    transform.multiply(shape);
    return transform;
}

Mat4 lifted(float x, float y, float z)
{
    Mat4 transform;
    Mat4::createTranslation(x, y, z, &transform);
    return transform;
}

Mat4 tilted(float x, float y, float degrees)
{
    Mat4 transform;
    Mat4 tilt;
    const float half = degrees * static_cast<float>(M_PI) / 360;
    Mat4::createTranslation(x, y, 0, &transform);
    Mat4::createRotation(Quaternion(std::sin(half), 0, 0, std::cos(half)), &tilt);
    transform.multiply(tilt);
    return transform;
}

struct ViewCase {
    const char* name;
    Mat4 view;
    bool upright;
    // The plane's part the view shows: (left, bottom) to (right, top).
    Rect shown;
};

struct NodeCase {
    const char* name;
    // Where, relative to the shown part's corner (left, bottom) and size, the node is put.
    std::function<Mat4(const Rect&)> transform;
    bool visible;
};

TEST(PlaneWindowTest, AnswersAsTheClipSpaceTestForEveryViewAndNode)
{
    const ViewCase views[] = {
        {"screen", orthographic(0, 960, 0, 640), true, Rect(0, 0, 960, 640)},
        {"camera moved and zoomed", orthographic(200, 680, -100, 220), true, Rect(200, -100, 480, 320)},
        {"texture flipped upside down", orthographic(0, 256, 128, 0), true, Rect(0, 0, 256, 128)},
        {"perspective over the screen", perspectiveOverTheScreen(), true, Rect(0, 0, 960, 640)},
        {"turned camera", turnedView(), false, Rect(0, 0, 960, 640)},
    };
    // 26 × 37 rectangles, as a bunny.
    const Rect bunny(0, 0, 26, 37);
    const auto at = [](float u, float v) {
        return [u, v](const Rect& shown) {
            return Vec2(shown.origin.x + u * shown.size.width, shown.origin.y + v * shown.size.height);
        };
    };
    const NodeCase nodes[] = {
        {"in the middle", [&](const Rect& s) { const Vec2 p = at(0.5f, 0.5f)(s); return placed(p.x, p.y); }, true},
        {"across the left edge", [&](const Rect& s) { const Vec2 p = at(0, 0.5f)(s); return placed(p.x - 13, p.y); },
         true},
        {"past the left edge", [&](const Rect& s) { const Vec2 p = at(0, 0.5f)(s); return placed(p.x - 40, p.y); },
         false},
        {"past the right edge", [&](const Rect& s) { const Vec2 p = at(1, 0.5f)(s); return placed(p.x + 3, p.y); },
         false},
        {"across the top", [&](const Rect& s) { const Vec2 p = at(0.5f, 1)(s); return placed(p.x, p.y - 20); }, true},
        {"above the top", [&](const Rect& s) { const Vec2 p = at(0.5f, 1)(s); return placed(p.x, p.y + 2); }, false},
        {"mirrored back in", [&](const Rect& s) { const Vec2 p = at(1, 0.5f)(s); return placed(p.x + 20, p.y, -1, 1); },
         true},
        {"scaled up into view",
         [&](const Rect& s) { const Vec2 p = at(0, 0.5f)(s); return placed(p.x - 60, p.y, 3, 3); }, true},
        {"flattened to a line", [&](const Rect& s) { const Vec2 p = at(0.5f, 0.5f)(s); return placed(p.x, p.y, 0, 1); },
         false},
        {"turned, its box over the corner",
         [&](const Rect& s) { const Vec2 p = at(1, 1)(s); return placed(p.x + 5, p.y - 10, 1, 1, 45); }, true},
        {"turned, well past the corner",
         [&](const Rect& s) { const Vec2 p = at(1, 1)(s); return placed(p.x + 40, p.y + 40, 1, 1, 45); }, false},
        {"skewed into view",
         [&](const Rect& s) { const Vec2 p = at(0, 0.5f)(s); return placed(p.x - 50, p.y, 1, 1, 0, 60); }, true},
        {"lifted off the plane", [&](const Rect& s) { const Vec2 p = at(0.5f, 0.5f)(s); return lifted(p.x, p.y, 5); },
         true},
        {"tilted out of the plane", [&](const Rect& s) { const Vec2 p = at(0.5f, 0.5f)(s); return tilted(p.x, p.y, 40); },
         true},
        {"tilted, past the right edge",
         [&](const Rect& s) { const Vec2 p = at(1, 0.5f)(s); return tilted(p.x + 30, p.y, 40); }, false},
    };
    for (const ViewCase& view : views) {
        const PlaneWindow window = planeWindowOf(view.view);
        EXPECT_EQ(window.valid, view.upright) << view.name;
        for (const NodeCase& node : nodes) {
            SCOPED_TRACE(std::string(view.name) + ": " + node.name);
            const Mat4 transform = node.transform(view.shown);
            const bool clipSpace = rectShown(view.view * transform, bunny);
            // The turned view turns what it shows; only its middle is sure.
            if (view.upright || std::string(node.name) == "in the middle") {
                EXPECT_EQ(clipSpace, node.visible);
            }
            EXPECT_EQ(rectShown(view.view, window, transform, bunny), clipSpace);
        }
    }
}

TEST(PlaneWindowTest, AViewThatShowsNothingHasNoWindow)
{
    Mat4 behind = orthographic(0, 960, 0, 640);
    behind.m[15] = -1;
    Mat4 flat = orthographic(0, 960, 0, 640);
    flat.m[0] = 0;
    for (const Mat4& view : {behind, flat}) {
        EXPECT_FALSE(planeWindowOf(view).valid);
        EXPECT_FALSE(rectShown(view, planeWindowOf(view), placed(480, 320), Rect(0, 0, 26, 37)));
    }
}

} // namespace
} // namespace qf::test
