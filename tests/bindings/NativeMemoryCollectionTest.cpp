// Script objects whose native objects are large (the pixels of images and textures), made one by
// one and dropped by a game that never calls forceGC(): the collector must learn what they cost
// natively and collect them as the game goes, not let them pile up because their script objects
// are small. Nothing here forces a collection.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

struct LargeObjectRow {
    const char* name;
    // An expression making one object; `image` is a decoded 512 × 512 image.
    const char* make;
    // How many are made, each in a script run of its own: together tens to hundreds of megabytes
    // natively, but little for the collector if it sees only the script objects.
    int count;
    // At most this many may still be alive at the end: those made since the last collection or two,
    // more on a loaded machine, where a concurrent collection takes longer to finish.
    int mostAlive;
};

class NativeMemoryCollectionTest : public BindingsTest, public ::testing::WithParamInterface<LargeObjectRow> {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        const std::string path = writePng("large.png", 512, 512);
        eval("var image = new qf.Image(); image.initWithImageFile('" + path + "');"
             "function loadImage() { var made = new qf.Image(); made.initWithImageFile('" + path + "'); return made; }"
             "function makeTexture() { var made = new qf.Texture2D(); made.initWithImage(image); return made; }");
    }
};

TEST_P(NativeMemoryCollectionTest, DroppedObjectsAreCollectedAsTheirNativeMemoryGrows)
{
    const LargeObjectRow& row = GetParam();
    eval(std::string("var refs = []; function makeOne() { refs.push(new WeakRef(") + row.make + ")); }");
    for (int i = 0; i < row.count; ++i) {
        // A run of its own each: a weak reference made in a run keeps its target until the run ends.
        eval("makeOne();");
        if (i % 10 == 0) {
            runFrames(1);
        }
    }
    const int alive = std::stoi(json("refs.filter(function (ref) { return ref.deref() !== undefined; }).length"));
    EXPECT_LE(alive, row.mostAlive) << "of " << row.count;
}

const LargeObjectRow kRows[] = {
    {"DecodedImages", "loadImage()", 300, 120},
    {"Textures", "makeTexture()", 300, 120},
};

INSTANTIATE_TEST_SUITE_P(LargeNativeObjects, NativeMemoryCollectionTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LargeObjectRow>& info) { return info.param.name; });

} // namespace
} // namespace qf::test
