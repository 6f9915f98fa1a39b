// Atlas text and attachment geometry: region values, texture coordinates, corner offsets, world
// vertices of regions and (weighted, deformed, rotated) meshes, and malformed atlases.
#include "SpineTestSupport.h"

using spine_test::Loaded;

namespace {

// Owns one parsed atlas for the length of a scope, so an ASSERT that leaves a test early still
// disposes it. The pointer is null when parsing failed, as in the malformed cases, and the
// destructor then hands that null to spAtlas_dispose.
struct AtlasOwner {
    // The length leaves out the terminating zero. The directory stays empty unless a test looks at
    // the texture path.
    explicit AtlasOwner(const char* text, const char* dir = "")
        : atlas(spAtlas_create(text, static_cast<int>(std::strlen(text)), dir, nullptr)) {}
    ~AtlasOwner() { spAtlas_dispose(atlas); }
    spAtlas* atlas;
};

TEST(AtlasTest, RegionValuesFromTheExampleAtlas) {
    AtlasOwner owner(spine_test::exampleAtlasText());
    ASSERT_NE(owner.atlas, nullptr) << spAtlas_getError();
    const spAtlasPage* page = owner.atlas->pages;
    EXPECT_STREQ(page->name, "test.png");
    EXPECT_EQ(page->width, 256);
    EXPECT_EQ(page->height, 128);
    EXPECT_EQ(page->format, SP_ATLAS_RGBA8888);
    EXPECT_EQ(page->minFilter, SP_ATLAS_LINEAR);
    EXPECT_EQ(page->uWrap, SP_ATLAS_CLAMPTOEDGE);
    // Texture coordinates are pixel positions divided by the 256 by 128 page: plain runs from
    // 2/256 to 42/256 across and from 4/128 to 24/128 down, which is its 40 by 20 pixels. The
    // region turned lies on its side, so its 30 by 60 size covers 60 pixels across (100 to 160)
    // and 30 down (10 to 40). Only plain was trimmed, so only there do original size and offsets
    // differ from the packed size.
    struct Expected {
        const char* name;
        float u, v, u2, v2;
        int width, height, originalWidth, originalHeight, offsetX, offsetY, index;
        bool rotate, nine;
    } regions[] = {
        {"plain", 0.0078125f, 0.03125f, 0.1640625f, 0.1875f, 40, 20, 50, 30, 3, 6, -1, false, false},
        {"turned", 0.390625f, 0.078125f, 0.625f, 0.3125f, 30, 60, 30, 60, 0, 0, -1, true, false},
        {"nine", 0.5859375f, 0.015625f, 0.7109375f, 0.265625f, 32, 32, 32, 32, 0, 0, 3, false, true},
    };
    for (const Expected& e : regions) {
        SCOPED_TRACE(e.name);
        const spAtlasRegion* region = spAtlas_findRegion(owner.atlas, e.name);
        // ASSERT leaves the whole test, so the lookup of nine after the loop can use its result
        // without another null check.
        ASSERT_NE(region, nullptr);
        EXPECT_FLOAT_EQ(region->u, e.u);
        EXPECT_FLOAT_EQ(region->v, e.v);
        EXPECT_FLOAT_EQ(region->u2, e.u2);
        EXPECT_FLOAT_EQ(region->v2, e.v2);
        EXPECT_EQ(region->width, e.width);
        EXPECT_EQ(region->height, e.height);
        EXPECT_EQ(region->originalWidth, e.originalWidth);
        EXPECT_EQ(region->originalHeight, e.originalHeight);
        EXPECT_EQ(region->offsetX, e.offsetX);
        EXPECT_EQ(region->offsetY, e.offsetY);
        EXPECT_EQ(region->index, e.index);
        EXPECT_EQ(region->rotate != 0, e.rotate);
        EXPECT_EQ(region->splits != nullptr, e.nine);
        EXPECT_EQ(region->page, page);
    }
    const spAtlasRegion* nine = spAtlas_findRegion(owner.atlas, "nine");
    // Copying the four ints into vectors compares them in one step and prints all of them on a
    // mismatch.
    EXPECT_EQ(std::vector<int>(nine->splits, nine->splits + 4), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(std::vector<int>(nine->pads, nine->pads + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(spAtlas_findRegion(owner.atlas, "missing"), nullptr);
}

TEST(AtlasTest, PagesLineEndingsAndWrapModes) {
    // Page a.png ends its lines with CR LF and b.png with a lone CR, so both endings must work
    // within one text. The blank line separates the pages. Both pages hold a region named r, which
    // the lookups at the end depend on.
    AtlasOwner owner("a.png\r\nsize: 4,8\r\nformat: Alpha\r\nfilter: MipMapNearestLinear,Nearest\r\nrepeat: x\r\n"
                     "r\r\n  rotate: true\r\n  xy: 0, 0\r\n  size: 2, 2\r\n  orig: 2, 2\r\n  offset: 0, 0\r\n  index: -1\r\n"
                     "\r\nb.png\rsize: 2,2\rformat: RGB565\rfilter: nearest,linear\rrepeat: xy\r"
                     "r\r  rotate: false\r  xy: 1, 1\r  size: 1, 1\r  orig: 1, 1\r  offset: 0, 0\r  index: 4\r");
    ASSERT_NE(owner.atlas, nullptr) << spAtlas_getError();
    const spAtlasPage* first = owner.atlas->pages;
    const spAtlasPage* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->minFilter, SP_ATLAS_MIPMAP_NEAREST_LINEAR);
    EXPECT_EQ(first->magFilter, SP_ATLAS_NEAREST);
    EXPECT_EQ(first->uWrap, SP_ATLAS_REPEAT);
    // A repeat of x leaves the other direction clamped, while xy on the second page repeats both.
    EXPECT_EQ(first->vWrap, SP_ATLAS_CLAMPTOEDGE);
    EXPECT_EQ(second->uWrap, SP_ATLAS_REPEAT);
    EXPECT_EQ(second->vWrap, SP_ATLAS_REPEAT);
    EXPECT_EQ(second->minFilter, SP_ATLAS_NEAREST);
    EXPECT_EQ(spAtlas_findRegion(owner.atlas, "r")->page, first);  // first of the same name
    // Regions form one list in text order across all pages, so the second r is reached through
    // next, although a lookup by name stops at the first.
    EXPECT_EQ(owner.atlas->regions->next->page, second);
    EXPECT_EQ(owner.atlas->regions->next->index, 4);
}

TEST(AtlasTest, MalformedAtlasesFailWithAReason) {
    // Region and header are valid together, as the last check of this test proves. A case built on
    // them therefore fails because of what it adds or leaves out.
    const char* const region = "r\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  orig: 2, 2\n  offset: 0, 0\n  index: -1\n";
    const std::string header = "p.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    // The cases range from no text at all to a single wrong field: a size that is not a number,
    // one filter where two are needed, one coordinate for xy, an index of 99999999999 that does
    // not fit a 32-bit int, a second pad line where orig is due, an orig without its colon. In the
    // last case a good region comes first, and the broken one after it must still fail the whole
    // atlas.
    const std::string cases[] = {
        "",
        "\n\n",
        "p.png\n",
        "p.png\nsize: 4,4\n",
        "p.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n",  // no size, no texture: no page size
        "p.png\nsize: 4,x\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n",
        "p.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear\nrepeat: none\n",
        header + "r\n  rotate: false\n",
        header + "r\n  rotate: false\n  xy: 0\n  size: 2, 2\n  orig: 2, 2\n  offset: 0, 0\n  index: -1\n",
        header + "r\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  orig: 2, 2\n  offset: 0, 0\n  index: 99999999999\n",
        header + "r\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  split: 1, 1, 1, 1\n  pad: 1, 1, 1, 1\n  pad: 1, 1, 1, 1\n",
        header + "r\n  rotate: false\n  xy: 0, 0\n  size: 2, 2\n  orig 2, 2\n  offset: 0, 0\n  index: -1\n",
        header + region + "r2\n  rotate: false\n  xy: 0, 0\n",
    };
    for (const std::string& text : cases) {
        AtlasOwner owner(text.c_str());
        EXPECT_EQ(owner.atlas, nullptr) << text;
        // A null atlas alone is not enough; a reason must be left behind for the caller to report.
        EXPECT_STRNE(spAtlas_getError(), "") << text;
    }
    // Without this control, a mistake in the shared header would let the cases built on it pass
    // for the wrong reason.
    AtlasOwner good((header + region).c_str());
    EXPECT_NE(good.atlas, nullptr) << spAtlas_getError();
}

// The custom texture loader is asked with the page path; the default hook keeps its result.
int textureCalls = 0;
// Kept as a copy, because the test compares it after the atlas that supplied the path is disposed.
std::string lastTexturePath;
// The hook takes no user argument, so it reports through globals. The address it returns is just a
// recognisable non-null pointer for the test to find again in rendererObject.
void* fakeTexture(const char* path) {
    ++textureCalls;
    lastTexturePath = path;
    return &textureCalls;
}

TEST(AtlasTest, CustomTextureLoaderReceivesThePagePath) {
    // The hook belongs to no particular atlas, so it has to be cleared before other atlases are
    // created. The inner scope disposes the first atlas while the hook is still set.
    spAtlasPage_setCustomTextureLoader(fakeTexture);
    {
        AtlasOwner owner(spine_test::exampleAtlasText(), "images/hero");
        ASSERT_NE(owner.atlas, nullptr);
        EXPECT_EQ(owner.atlas->pages->rendererObject, &textureCalls);
    }
    spAtlasPage_setCustomTextureLoader(nullptr);
    EXPECT_EQ(textureCalls, 1);
    // Directory and page name are joined with a slash that the caller did not put at the end of
    // the directory.
    EXPECT_EQ(lastTexturePath, "images/hero/test.png");
    AtlasOwner without(spine_test::exampleAtlasText());
    // With the hook cleared the page keeps a null renderer object, and the unchanged count shows
    // that the hook was not called again.
    EXPECT_EQ(without.atlas->pages->rendererObject, nullptr);
    EXPECT_EQ(textureCalls, 1);
}

// The slot's bone sits at (100, 50), turned by 90 degrees with scaleX 2, so an attachment point
// (x, y) lands at (100 - y, 50 + 2x) in the world. The expected world values of the region and
// mesh tests follow from that. The unrotated bone b2 at (-40, 0) serves the weighted meshes. The
// fields text must be a non-empty run of JSON members without a trailing comma.
std::string regionSkeleton(const char* region, const char* fields) {
    return std::string(R"({ "bones": [ { "name": "root" },
      { "name": "bone", "parent": "root", "x": 100, "y": 50, "rotation": 90, "scaleX": 2 },
      { "name": "b2", "parent": "root", "x": -40 } ],
      "slots": [ { "name": "s1", "bone": "bone", "color": "ff800080", "attachment": "a" } ],
      "skins": { "default": { "s1": { "a": { "path": ")") + region + "\", " + fields + " } } } } }";
}

TEST(AttachmentTest, RegionCornerOffsetsAndTextureCoordinates) {
    struct Case {
        const char* region;
        const char* fields;
        // Corners run bottom left, top left, top right, bottom right. In the first case the
        // attachment has the original size of 50 by 30, so the trimmed part starts at -25 + 3 =
        // -22 and -15 + 6 = -9 and ends at 18 and 11. The third case is twice as large: its corner
        // (-44, -18) turns by 90 degrees to (18, -44) and moves by (10, 5) to (28, -39).
        float offsets[8];
        // For the rotated region the coordinates shift by one corner: bottom left takes the right
        // edge, 0.625, where an unrotated region takes the left one.
        float uvs[8];
    } cases[] = {
        {"plain", R"("width": 50, "height": 30)", {-22, -9, -22, 11, 18, 11, 18, -9},
         {0.0078125f, 0.1875f, 0.0078125f, 0.03125f, 0.1640625f, 0.03125f, 0.1640625f, 0.1875f}},
        {"turned", R"("width": 30, "height": 60)", {-15, -30, -15, 30, 15, 30, 15, -30},
         {0.625f, 0.3125f, 0.390625f, 0.3125f, 0.390625f, 0.078125f, 0.625f, 0.078125f}},
        {"plain", R"("width": 100, "height": 60, "x": 10, "y": 5, "rotation": 90)", {28, -39, -12, -39, -12, 41, 28, 41},
         {0.0078125f, 0.1875f, 0.0078125f, 0.03125f, 0.1640625f, 0.03125f, 0.1640625f, 0.1875f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        Loaded loaded(regionSkeleton(c.region, c.fields), spine_test::exampleAtlasText());
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        // The cast holds because an attachment without a type in the JSON is a region. The offsets
        // are relative to the bone, so no world transform is needed before reading them.
        auto* region = reinterpret_cast<spRegionAttachment*>(loaded.slot("s1")->attachment);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(region->offset[i], c.offsets[i], 1e-3) << i;
            EXPECT_FLOAT_EQ(region->uvs[i], c.uvs[i]) << i;
        }
    }
}

TEST(AttachmentTest, RegionWorldVertices) {
    Loaded loaded(regionSkeleton("plain", R"("width": 50, "height": 30, "x": 10, "y": 5, "rotation": 30)"),
                  spine_test::exampleAtlasText());
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    // Has to come first, because the world vertices are computed from the bone's world transform.
    spSkeleton_updateWorldTransform(loaded.skeleton);
    spSlot* slot = loaded.slot("s1");
    auto* region = reinterpret_cast<spRegionAttachment*>(slot->attachment);
    // The first corner (-22, -9) turns by 30 degrees to (-14.5526, -18.7942), and adding (10, 5)
    // gives (-4.5526, -13.7942).
    const float offsets[] = {-4.5526f, -13.7942f, -14.5526f, 3.5263f, 20.0885f, 23.5263f, 30.0885f, 6.2058f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(region->offset[i], offsets[i], 1e-3) << i;
    float world[8];
    spRegionAttachment_computeWorldVertices(region, slot->bone, world);
    // For the same corner the bone gives 100 + 13.7942 = 113.7942 and 50 - 9.1051 = 40.8949.
    const float expected[] = {113.7942f, 40.8949f, 96.4737f, 20.8949f, 76.4737f, 90.1769f, 93.7942f, 110.1769f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(world[i], expected[i], 1e-3) << i;
    EXPECT_NEAR(slot->r, 1, 1e-6);
    // The slot colour ff800080 is read as pairs of hex digits, and 80 becomes 128/255 = 0.50196.
    EXPECT_NEAR(slot->g, 0.50196f, 1e-4);
    EXPECT_NEAR(slot->a, 0.50196f, 1e-4);
}

TEST(AttachmentTest, MeshWorldVerticesUnweightedWeightedDeformedAndRotated) {
    struct Case {
        const char* name;
        const char* region;
        // A weighted vertex is a bone count followed by bone index, position and weight for each
        // bone. The second one mixes (10, 0) on bone 1, which lands at (100, 70), with (0, 10) on
        // bone 2, which lands at (-40, 10); half of each gives (30, 40).
        const char* vertices;
        // For an unweighted mesh these positions replace the vertices: (20, 15) lands at (85, 90).
        // For a weighted mesh they are added to the position of each influence, so five influences
        // need ten floats. Empty leaves the slot without a deform.
        std::vector<float> deform;
        std::vector<float> world;
        // Empty where the case does not check texture coordinates; the loop over them then does
        // nothing.
        std::vector<float> uvs;
    } cases[] = {
        {"unweighted", "plain", "[-10,-5, -10,5, 10,5, 10,-5]", {}, {105, 30, 95, 30, 95, 70, 105, 70},
         {0.0078125f, 0.1875f, 0.0078125f, 0.03125f, 0.1640625f, 0.03125f, 0.1640625f, 0.1875f}},
        {"deformed", "plain", "[-10,-5, -10,5, 10,5, 10,-5]", {-10, -5, -10, 5, 20, 15, 10, -5},
         {105, 30, 95, 30, 85, 90, 105, 70}, {}},
        {"rotated region", "turned", "[-10,-5, -10,5, 10,5, 10,-5]", {}, {105, 30, 95, 30, 95, 70, 105, 70},
         {0.625f, 0.3125f, 0.390625f, 0.3125f, 0.390625f, 0.078125f, 0.625f, 0.078125f}},
        {"weighted", "plain", "[1, 1,0,0,1,  2, 1,10,0,0.5, 2,0,10,0.5,  1, 2,5,5,1,  1, 1,0,0,1]", {},
         {100, 50, 30, 40, -35, 5, 100, 50}, {}},
        {"weighted deformed", "plain", "[1, 1,0,0,1,  2, 1,10,0,0.5, 2,0,10,0.5,  1, 2,5,5,1,  1, 1,0,0,1]",
         {1, 1, 0, 0, 2, 2, 0, 0, 0, 0}, {99, 52, 31, 41, -35, 5, 100, 50}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(regionSkeleton(c.region, (std::string(R"("type": "mesh", "uvs": [0,1, 0,0, 1,0, 1,1],
            "triangles": [0,1,2, 2,3,0], "hull": 4, "vertices": )") + c.vertices).c_str()),
                      spine_test::exampleAtlasText());
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        spSlot* slot = loaded.slot("s1");
        auto* mesh = reinterpret_cast<spMeshAttachment*>(slot->attachment);
        if (!c.deform.empty()) {
            // The count is set before the copy, which writes straight into the slot's vertex
            // buffer.
            spSlot_setAttachmentVerticesCount(slot, static_cast<int>(c.deform.size()));
            std::copy(c.deform.begin(), c.deform.end(), slot->attachmentVertices);
        }
        // Stops the test before the call below could write more than the eight floats that world
        // holds.
        ASSERT_EQ(mesh->super.worldVerticesLength, 8);
        float world[8];
        spMeshAttachment_computeWorldVertices(mesh, slot, world);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(world[i], c.world[static_cast<size_t>(i)], 1e-3) << i;
        for (size_t i = 0; i < c.uvs.size(); ++i) EXPECT_NEAR(mesh->uvs[i], c.uvs[i], 1e-6) << i;
    }
}

TEST(AttachmentTest, SkinsSwitchAttachmentsByKey) {
    // Skins find attachments by slot and key, while the optional name only changes what the
    // attachment calls itself. That is how the checks tell which skin supplied the one in a slot.
    Loaded loaded(R"({ "bones": [ { "name": "root" } ],
      "slots": [ { "name": "s", "bone": "root", "attachment": "a" }, { "name": "t", "bone": "root", "attachment": "b" } ],
      "skins": { "default": { "s": { "a": { "width": 1, "height": 1 } }, "t": { "b": { "width": 1, "height": 1 } } },
                 "red": { "s": { "a": { "name": "red-a", "width": 1, "height": 1 } } },
                 "blue": { "s": { "a": { "name": "blue-a", "width": 1, "height": 1 } }, "t": { "b": { "name": "blue-b", "width": 1, "height": 1 } } } } })");
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    EXPECT_STREQ(loaded.slot("s")->attachment->name, "a");
    EXPECT_TRUE(spSkeleton_setSkinByName(loaded.skeleton, "red"));
    EXPECT_STREQ(loaded.slot("s")->attachment->name, "red-a");
    EXPECT_STREQ(loaded.slot("t")->attachment->name, "b");  // not in the red skin: kept
    EXPECT_TRUE(spSkeleton_setSkinByName(loaded.skeleton, "blue"));
    EXPECT_STREQ(loaded.slot("s")->attachment->name, "blue-a");
    EXPECT_STREQ(loaded.slot("t")->attachment->name, "b");  // default-skin attachment is not the red skin's
    // An unknown skin is refused and the current one stays in place.
    EXPECT_FALSE(spSkeleton_setSkinByName(loaded.skeleton, "green"));
    EXPECT_STREQ(loaded.skeleton->skin->name, "blue");
    // The lookup asks the current skin first, so it finds blue-b even though the slot still shows
    // the default attachment.
    EXPECT_STREQ(spSkeleton_getAttachmentForSlotName(loaded.skeleton, "t", "b")->name, "blue-b");
    // A null name empties the slot and counts as success, unlike an unknown attachment or slot.
    EXPECT_TRUE(spSkeleton_setAttachment(loaded.skeleton, "t", nullptr));
    EXPECT_EQ(loaded.slot("t")->attachment, nullptr);
    EXPECT_FALSE(spSkeleton_setAttachment(loaded.skeleton, "t", "missing"));
    EXPECT_FALSE(spSkeleton_setAttachment(loaded.skeleton, "missing", "b"));
    // The setup pose looks up the setup key b again, now through the blue skin, which is why the
    // slot ends with blue-b and not with the attachment it showed before.
    spSkeleton_setSlotsToSetupPose(loaded.skeleton);
    EXPECT_STREQ(loaded.slot("t")->attachment->name, "blue-b");
    EXPECT_TRUE(spSkeleton_setSkinByName(loaded.skeleton, nullptr));
    EXPECT_EQ(loaded.skeleton->skin, nullptr);
}

}  // namespace
