/*
 * Checks the state kept by SpriteFrame and PolygonInfo through their getters, without drawing:
 * point and pixel units, the optional anchor point, texture references, cloning and the ownership
 * of mesh arrays. Frames come from small fixture textures or from file names. Objects made with
 * new are released by hand, while those from create functions are left alone. Reference counts
 * show whether a frame holds its texture, and compared pointers show whether vertex arrays are
 * shared or copied.
 */
#include "SceneFixture.h"

#include "scene/sprites/PolygonInfo.h"
#include "scene/sprites/SpriteFrame.h"
#include "support/TempDir.h"

namespace qf::test {
namespace {

class SpriteFrameTest : public SceneDrawTest {
protected:
    Texture2D* texture(const std::string& key = "frame-texture")
    {
        // Sixteen bytes are 2 × 2 texels of four bytes each, all opaque white. A test that needs
        // two textures passes two keys.
        return makeTexture(key, 2, 2, std::vector<uint8_t>(16, 255));
    }
};

TEST_F(SpriteFrameTest, PointsAndPixelsFollowTheContentScaleFactor)
{
    // Set before either frame is made, since the factor in force at creation does the converting.
    // At 2, a rectangle of (10, 20, 30, 40) points is (20, 40, 60, 80) pixels.
    director->setContentScaleFactor(2.0f);
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture(), Rect(10, 20, 30, 40));
    EXPECT_TRUE(frame->getRect().equals(Rect(10, 20, 30, 40)));
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(20, 40, 60, 80)));
    EXPECT_EQ(frame->getOffset(), Vec2::ZERO);
    // No original size was given, so the rectangle's size stands in for it and the frame counts as
    // untrimmed, with a zero offset.
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(60, 80));
    EXPECT_EQ(frame->getOriginalSize(), Size(30, 40));
    EXPECT_FALSE(frame->isRotated());
    EXPECT_FALSE(frame->hasAnchorPoint());

    // This overload takes pixels, so each value is halved to get points: the rectangle becomes (1,
    // 2, 3, 4) and the offset (1, -2). The flag in between is the rotation.
    SpriteFrame* inPixels = SpriteFrame::createWithTexture(texture(), Rect(2, 4, 6, 8), true, Vec2(2, -4), Size(10, 12));
    EXPECT_TRUE(inPixels->getRect().equals(Rect(1, 2, 3, 4)));
    EXPECT_EQ(inPixels->getOffset(), Vec2(1, -2));
    EXPECT_EQ(inPixels->getOriginalSize(), Size(5, 6));
    EXPECT_TRUE(inPixels->isRotated());

    // Rectangle and offset setters keep both units; the original-size setters only their own.
    inPixels->setRect(Rect(1, 1, 1, 1));
    EXPECT_TRUE(inPixels->getRectInPixels().equals(Rect(2, 2, 2, 2)));
    inPixels->setOffsetInPixels(Vec2(8, 8));
    EXPECT_EQ(inPixels->getOffset(), Vec2(4, 4));
    inPixels->setOriginalSize(Size(1, 1));
    // Still the 10 × 12 pixels passed at creation. Code that changes the original size has to set
    // both units, or the two getters disagree.
    EXPECT_EQ(inPixels->getOriginalSizeInPixels(), Size(10, 12));
    inPixels->setOriginalSizeInPixels(Size(7, 7));
    EXPECT_EQ(inPixels->getOriginalSize(), Size(1, 1));

    // Changing the factor later does not rescale a frame.
    director->setContentScaleFactor(1.0f);
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(20, 40, 60, 80)));
}

TEST_F(SpriteFrameTest, OnlyAnInitialisedFrameLacksAnAnchorPoint)
{
    // Just the constructor has run here, and such a frame reports an anchor at zero. The create
    // functions also initialise the frame, which leaves it without an anchor until setAnchorPoint
    // gives it one.
    auto* bare = new SpriteFrame();
    EXPECT_TRUE(bare->hasAnchorPoint());
    EXPECT_EQ(bare->getAnchorPoint(), Vec2::ZERO);
    bare->release();

    SpriteFrame* frame = SpriteFrame::create("some.png", Rect(0, 0, 1, 1));
    EXPECT_FALSE(frame->hasAnchorPoint());
    frame->setAnchorPoint(Vec2(0.25f, 1));
    EXPECT_TRUE(frame->hasAnchorPoint());
}

TEST_F(SpriteFrameTest, FileNameFramesLoadTheirTextureWithoutKeepingIt)
{
    TempDir folder;
    auto* image = new Image();
    const std::vector<uint8_t> texels(16, 200);
    image->initWithRawData(texels.data(), 16, 2, 2, 8);
    const std::string path = folder.path() + "pixels.png";
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();

    SpriteFrame* loads = SpriteFrame::create(path, Rect(0, 0, 2, 2));
    Texture2D* texture = loads->getTexture();
    ASSERT_NE(texture, nullptr);
    // The second call finds the same texture, and neither call leaves a reference behind, so a
    // caller that wants to keep the texture has to retain it.
    EXPECT_EQ(loads->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "held by the texture cache alone";

    SpriteFrame* missing = SpriteFrame::create(folder.path() + "missing.png", Rect(0, 0, 2, 2));
    // A failed load gives null, on a repeated call too, so callers have to check the result.
    EXPECT_EQ(missing->getTexture(), nullptr);
    EXPECT_EQ(missing->getTexture(), nullptr);
}

TEST_F(SpriteFrameTest, InitialisingAgainReleasesTheTextureHeldBefore)
{
    Texture2D* first = texture("first");
    Texture2D* second = texture("second");
    // The count before a frame holds the texture is the baseline, so the checks don't depend on
    // who else refers to it. It serves for second as well, which is made the same way.
    const unsigned int unheld = first->getReferenceCount();
    auto* frame = new SpriteFrame();
    frame->initWithTexture(first, Rect(0, 0, 1, 1));
    EXPECT_EQ(first->getReferenceCount(), unheld + 1);
    frame->initWithTexture(second, Rect(0, 0, 1, 1));
    EXPECT_EQ(first->getReferenceCount(), unheld);
    EXPECT_EQ(second->getReferenceCount(), unheld + 1);
    // Switching to a file name also has to let go of the texture held so far, or it would leak.
    frame->initWithTextureFilename("other.png", Rect(0, 0, 1, 1));
    EXPECT_EQ(second->getReferenceCount(), unheld);
    frame->release();
}

// One triangle with its vertices at (0, 0), (1, 2) and (2, 4). They lie on one line, which doesn't
// matter here because the mesh is copied and compared but not drawn.
PolygonInfo triangleMesh()
{
    PolygonInfo mesh;
    mesh.triangles.vertices = new V3F_C4B_T2F[3];
    mesh.triangles.indices = new uint16_t[3]{0, 1, 2};
    mesh.triangles.vertexCount = 3;
    mesh.triangles.indexCount = 3;
    for (int i = 0; i < 3; ++i) {
        mesh.triangles.vertices[i].position = Vec3(float(i), float(i * 2), 0);
    }
    mesh.rect = Rect(0, 0, 4, 4);
    return mesh;
}

TEST_F(SpriteFrameTest, CloneCopiesAllButTheAnchorPoint)
{
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture(), Rect(0, 0, 2, 2), true, Vec2(1, 1), Size(3, 3));
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    frame->setPolygonInfo(triangleMesh());
    SpriteFrame* copy = frame->clone();
    EXPECT_EQ(copy->getTexture(), frame->getTexture());
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
    EXPECT_TRUE(copy->isRotated());
    EXPECT_EQ(copy->getOffsetInPixels(), Vec2(1, 1));
    EXPECT_EQ(copy->getOriginalSizeInPixels(), Size(3, 3));
    EXPECT_FALSE(copy->hasAnchorPoint());
    ASSERT_TRUE(copy->hasPolygonInfo());
    // Different arrays with equal content: each frame can free its own mesh without touching the
    // other's. Vertex 2 of triangleMesh is at (2, 4).
    EXPECT_NE(copy->getPolygonInfo().triangles.vertices, frame->getPolygonInfo().triangles.vertices);
    EXPECT_EQ(copy->getPolygonInfo().triangles.vertices[2].position, Vec3(2, 4, 0));
    EXPECT_EQ(copy->getPolygonInfo().triangles.indexCount, 3);
}

TEST_F(SpriteFrameTest, PolygonInfoOwnsOnlyWhatItCopied)
{
    V3F_C4B_T2F_Quad quad;
    quad.tr.position = Vec3(5, 6, 0);
    PolygonInfo onQuad;
    // setQuad points into the quad instead of copying it, so the quad has to outlive the record.
    // The six indices make two triangles, 0-1-2 and 3-2-1, which share the edge between vertices 1
    // and 2.
    onQuad.setQuad(&quad);
    EXPECT_FALSE(onQuad.isVertsOwner);
    EXPECT_EQ(onQuad.triangles.vertices, &quad.tl);
    EXPECT_EQ(onQuad.triangles.vertexCount, 4);
    EXPECT_EQ(std::vector<uint16_t>(onQuad.triangles.indices, onQuad.triangles.indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));

    // Copying a borrowing record gives an owning one, which no longer depends on the quad. Vertex
    // 2 is the quad's tr, set to (5, 6) above.
    PolygonInfo copy(onQuad);
    EXPECT_TRUE(copy.isVertsOwner);
    EXPECT_NE(copy.triangles.vertices, &quad.tl);
    EXPECT_EQ(copy.triangles.vertices[2].position, Vec3(5, 6, 0));
    EXPECT_EQ(copy.triangles.indexCount, 6);

    // Owned arrays go when the record points elsewhere; borrowed ones stay.
    copy.setQuad(&quad);
    EXPECT_FALSE(copy.isVertsOwner);
    EXPECT_EQ(copy.triangles.vertices, &quad.tl);
    // Assigns the record to itself through a second name. It has to come out unchanged, still
    // borrowing the quad's vertices.
    const PolygonInfo& same = copy;
    copy = same;
    EXPECT_EQ(copy.triangles.vertices, &quad.tl);
}

} // namespace
} // namespace qf::test
