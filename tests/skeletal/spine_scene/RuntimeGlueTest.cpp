// The engine's side of the Spine runtime: atlas pages through the texture cache or the custom
// texture loader, the render data the attachment loader gives attachments, file reads, the skeleton
// batch's vertex copies and slot chain, and a destroyed animation node that calls no listener.

#include "skeletal/spine_scene/SpineSceneFixture.h"

#include "core/events/EventDispatcher.h"
#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonBatch.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace qf::test {
namespace {

using RuntimeGlueTest = SpineSceneTest;

// Lets a unique_ptr own the C atlas, so a failed ASSERT, which returns from the test early, still
// disposes of it. Disposal also releases the textures the pages retained, which the loader test
// below measures through reset().
struct AtlasDeleter {
    void operator()(spAtlas* atlas) const { spAtlas_dispose(atlas); }
};
using AtlasPtr = std::unique_ptr<spAtlas, AtlasDeleter>;

// Builds the text of one atlas page with a single region, "white", covering it. The leading blank
// line is what ends the page before, so several results can be joined into one atlas. The size
// line says 16,16 whatever the image really measures, which lets a test tell a width read from the
// text from one taken off a texture.
std::string pageText(const std::string& page, const std::string& filter, const std::string& repeat)
{
    return "\n" + page + "\nsize: 16,16\nformat: RGBA8888\nfilter: " + filter + "\nrepeat: " + repeat
           + "\nwhite\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
}

AtlasPtr atlasFromText(const std::string& text, const std::string& dir)
{
    // The parser gets an explicit length and the directory its page names are joined to. With an
    // empty directory the names stay bare, as in "a.png". A failed parse gives a null pointer, so
    // callers assert on the result before reading its pages.
    return AtlasPtr(spAtlas_create(text.data(), static_cast<int>(text.size()), dir.c_str(), nullptr));
}

// The texture's GL parameters: min filter, mag filter, wrap S, wrap T.
std::array<GLint, 4> texParameters(Texture2D* texture)
{
    std::array<GLint, 4> values{};
    // This binds through GL directly, behind the engine's record of which texture is bound.
    // Without the invalidateStateCache() below, the engine could take a later bind for redundant
    // and skip it, and then draw with texture 0.
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &values[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &values[1]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &values[2]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &values[3]);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::invalidateStateCache();
    return values;
}

// All cases load the same page.png, which the texture cache serves as one shared texture.
// Neighbouring cases expect different parameters, so an atlas that failed to apply its own would
// be caught showing those of the case before.
TEST_F(RuntimeGlueTest, AtlasPagesTakeTheirFiltersAndWrapsFromTheAtlas)
{
    struct Case {
        const char* filter;
        const char* repeat;
        std::array<GLint, 4> expected;
    };
    // The filter line is "min,mag" and repeat names the axes that wrap: "MipMap,Linear" with "y"
    // gives trilinear minification, linear magnification, S clamped and T repeated. Unknown filter
    // names fall back to GL_LINEAR. GLES 2 allows mipmaps and GL_REPEAT just for power-of-two
    // textures, so the page has to keep such a size for these cases to draw properly.
    const Case cases[] = {
        {"Nearest,Linear", "none", {GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
        {"MipMapNearestLinear,Nearest", "x", {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE}},
        {"MipMap,Linear", "y", {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT}},
        {"MipMapNearestNearest,Nearest", "xy", {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT}},
        {"MipMapLinearNearest,Linear", "none", {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
        {"MipMapLinearLinear,Nearest", "none", {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
        {"Bogus,Whatever", "none", {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.repeat);
        AtlasPtr atlas = atlasFromText(pageText("page.png", c.filter, c.repeat), documents.path());
        ASSERT_TRUE(atlas) << spAtlas_getError();
        auto* texture = static_cast<Texture2D*>(atlas->pages->rendererObject);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texParameters(texture), c.expected);
        EXPECT_EQ(atlas->pages->width, 16);
    }
}

// The custom loader is a plain function pointer that receives nothing but a path, so the texture
// it serves and the paths it was asked for have to live outside the test body.
Texture2D* s_loaderTexture = nullptr;
std::vector<std::string> s_loaderPaths;

// Notes the path before answering, so refused requests are recorded too. The match is on the whole
// string: "a.png" is served, while "page.png" or a path with a directory gets null, which sends
// the page on to the texture cache.
void* loaderServingA(const char* path)
{
    s_loaderPaths.push_back(path);
    return std::string(path) == "a.png" ? s_loaderTexture : nullptr;
}

TEST_F(RuntimeGlueTest, TheCustomLoaderComesBeforeTheTextureCacheAndPagesRetainTheirTextures)
{
    // "a.png" exists nowhere on disk: only the loader can serve it.
    s_loaderTexture = director->getTextureCache()->addImage(writePng("loader.png", 4, 4, 0x00ff00ff));
    ASSERT_NE(s_loaderTexture, nullptr);
    // Taken before the atlas exists, because the texture cache already holds references of its
    // own; the checks below compare against this count and not against a fixed number.
    const int references = s_loaderTexture->getReferenceCount();
    s_loaderPaths.clear();
    spAtlasPage_setCustomTextureLoader(loaderServingA);
    AtlasPtr atlas = atlasFromText(pageText("a.png", "Linear,Linear", "none") + pageText("page.png", "Linear,Linear", "none")
                                       + pageText("missing.png", "Linear,Linear", "none"),
                                   "");
    // The loader is global to the process. It is taken out before the first ASSERT that follows,
    // so that a failure there cannot leave it installed for later tests.
    spAtlasPage_setCustomTextureLoader(nullptr);
    ASSERT_TRUE(atlas) << spAtlas_getError();
    // The loader is asked about all three pages in file order, including the two it refuses, which
    // shows that it comes ahead of the cache.
    EXPECT_EQ(s_loaderPaths, (std::vector<std::string>{"a.png", "page.png", "missing.png"}));
    spAtlasPage* a = atlas->pages;
    spAtlasPage* cached = a->next;
    spAtlasPage* missing = cached->next;
    EXPECT_EQ(a->rendererObject, s_loaderTexture);
    // The served image is 4 x 4 and replaces the 16 written in the atlas text. The missing page
    // below has no texture to measure and keeps the 16 from the text.
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(s_loaderTexture->getReferenceCount(), references + 1);
    // Neither the loader nor the cache has an image for it: the page stays without a texture.
    (void)cached;
    EXPECT_EQ(missing->rendererObject, nullptr);
    EXPECT_EQ(missing->width, 16);
    // Disposing of the atlas has to give back the one reference the page took: the count goes from
    // references + 1 to references again.
    atlas.reset();
    EXPECT_EQ(s_loaderTexture->getReferenceCount(), references);

    // With a directory the cache finds the page the loader does not serve.
    spAtlasPage_setCustomTextureLoader(loaderServingA);
    std::string dir = documents.path();
    // Removes the trailing slash of the documents path, so the runtime has to insert one itself
    // when it joins directory and page name; the path recorded by the loader is then dir +
    // "/page.png".
    dir.pop_back();
    atlas = atlasFromText(pageText("page.png", "Linear,Linear", "none"), dir);
    spAtlasPage_setCustomTextureLoader(nullptr);
    EXPECT_EQ(s_loaderPaths.back(), dir + "/page.png");
    ASSERT_TRUE(atlas);
    auto* fromCache = static_cast<Texture2D*>(atlas->pages->rendererObject);
    ASSERT_NE(fromCache, nullptr);
    EXPECT_EQ(fromCache, director->getTextureCache()->addImage(documents.path() + "page.png"));
    s_loaderTexture = nullptr;
}

TEST_F(RuntimeGlueTest, RegionsAndMeshesGetRenderDataOtherAttachmentsNone)
{
    // The attachments' render data points at this atlas's page texture. The atlas is declared
    // first and freed on leaving the scope, after the skeleton data and the loader have been
    // disposed of by hand at the end of the test.
    AtlasPtr atlas = atlasFromText(pageText("page.png", "Linear,Linear", "none"), documents.path());
    ASSERT_TRUE(atlas);
    spAttachmentLoader* loader = EngineAttachmentLoader_create(atlas.get());
    spSkeletonJson* reader = spSkeletonJson_create(loader);
    // A 10-vertex mesh (world vertex length 20) of 8 triangles, a region, a bounding box and a path.
    const char* json = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
"skins":{"default":{"s":{
  "region":{"path":"white","width":10,"height":10},
  "mesh":{"type":"mesh","path":"white","uvs":[0,0,0.25,0,0.5,0,0.75,0,1,0,0,1,0.25,1,0.5,1,0.75,1,1,1],
          "vertices":[0,0,1,0,2,0,3,0,4,0,0,1,1,1,2,1,3,1,4,1],
          "triangles":[0,5,1,1,5,6,1,6,2,2,6,7,2,7,3,3,7,8,3,8,4,4,8,9],"hull":10},
  "box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,10,0,0,10]},
  "path":{"type":"path","vertexCount":3,"vertices":[0,0,10,0,20,0],"lengths":[20]}}}}})";
    spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, json);
    ASSERT_NE(data, nullptr) << (reader->error ? reader->error : "");
    // The reader owns the error text printed by the assertion above, so it may go only after that
    // check. The loader survives it: the attachments still refer to it and it is disposed of
    // separately.
    spSkeletonJson_dispose(reader);
    auto* page = static_cast<Texture2D*>(atlas->pages->rendererObject);

    // Slot index 0 is "s", the one slot in the JSON. The cast is valid because the Spine structs
    // for regions and meshes begin with the generic attachment they extend.
    auto* region = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(data->defaultSkin, 0, "region"));
    ASSERT_NE(region, nullptr);
    auto* regionData = static_cast<spine::AttachmentVertices*>(region->rendererObject);
    EXPECT_EQ(regionData->texture, page);
    ASSERT_EQ(regionData->triangles->vertexCount, 4);
    ASSERT_EQ(regionData->triangles->indexCount, 6);
    // A region is two triangles sharing the diagonal from corner 0 to corner 2, hence six indices
    // for four vertices.
    EXPECT_EQ(std::vector<uint16_t>(regionData->triangles->indices, regionData->triangles->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    for (int i = 0; i < 4; ++i) {
        // Spine stores texture coordinates as a flat list of u, v pairs, so vertex i reads entries
        // 2i and 2i + 1. They are copied into the render vertices at load time, while the vertex
        // alpha is still 0 at this point.
        EXPECT_EQ(regionData->triangles->vertices[i].texCoords.u, region->uvs[i * 2]);
        EXPECT_EQ(regionData->triangles->vertices[i].texCoords.v, region->uvs[i * 2 + 1]);
        EXPECT_EQ(regionData->triangles->vertices[i].color.a, 0);
    }

    auto* mesh = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(data->defaultSkin, 0, "mesh"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->super.worldVerticesLength, 20);
    auto* meshData = static_cast<spine::AttachmentVertices*>(mesh->rendererObject);
    EXPECT_EQ(meshData->texture, page);
    EXPECT_EQ(meshData->triangles->vertexCount, 10);
    EXPECT_EQ(meshData->triangles->indexCount, 24);
    // The pointers are equal: a mesh's render data borrows the mesh's own index array instead of
    // copying it. It must therefore not free that array, nor be used once the mesh is gone. The 24
    // indices are 8 triangles of 3.
    EXPECT_EQ(meshData->triangles->indices, mesh->triangles);
    EXPECT_EQ(meshData->triangles->vertices[9].texCoords.u, mesh->uvs[18]);
    EXPECT_EQ(meshData->triangles->vertices[9].texCoords.v, mesh->uvs[19]);

    // Boxes and paths have nothing to draw but must still carry the loader, since an attachment is
    // disposed of through the loader it points to.
    for (const char* name : {"box", "path"}) {
        spAttachment* other = spSkin_getAttachment(data->defaultSkin, 0, name);
        ASSERT_NE(other, nullptr) << name;
        EXPECT_EQ(other->attachmentLoader, loader) << name;
    }
    // The data's attachments free their render data through the loader, which goes after them.
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(loader);
}

TEST_F(RuntimeGlueTest, FileReadsGiveNullForMissingAndEmptyFiles)
{
    writeText("empty.txt", "");
    writeText("three.txt", "abc");
    // A value no read could produce. It is still there after both failed reads, so the length is
    // written on success alone; a caller has to test the returned pointer and not the length.
    int length = -7;
    EXPECT_EQ(_spUtil_readFile((documents.path() + "none.txt").c_str(), &length), nullptr);
    EXPECT_EQ(_spUtil_readFile((documents.path() + "empty.txt").c_str(), &length), nullptr);
    EXPECT_EQ(length, -7);
    char* data = _spUtil_readFile((documents.path() + "three.txt").c_str(), &length);
    ASSERT_NE(data, nullptr);
    // The string is built from the reported length, without relying on a terminating zero. The
    // buffer belongs to the caller, who releases it with free().
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), "abc");
    free(data);
}

// One white 40 x 40 quad at x, y (world points) with straight alpha.
struct Quad {
    V3F_C4B_T2F vertices[4];
    uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    // Points into this object's own two arrays, so a Quad must stay where it is while its
    // triangles are in use, and a copy would still refer to the original. It also means that
    // place() changes what an already submitted Triangles describes, which the batch test depends
    // on.
    TrianglesCommand::Triangles triangles{vertices, indices, 4, 6};

    void place(float x, float y)
    {
        // Each row is x offset, y offset, u, v, going from bottom left to top left, top right and
        // bottom right. V runs against y because the image's first row is its top. With place(100,
        // 140) the third corner lands on (140, 180).
        const float corners[4][4] = {{0, 0, 0, 1}, {0, 40, 0, 0}, {40, 40, 1, 0}, {40, 0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            vertices[i].position = Vec3(x + corners[i][0], y + corners[i][1], 0);
            vertices[i].color = Color4B(255, 255, 255, 255);
            vertices[i].texCoords = Tex2F{corners[i][2], corners[i][3]};
        }
    }
};

TEST_F(RuntimeGlueTest, BatchCommandsKeepTheVerticesTheyWereGiven)
{
    Texture2D* texture = director->getTextureCache()->addImage(documents.path() + "page.png");
    ASSERT_NE(texture, nullptr);
    GLProgramState* program = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    spine::SkeletonBatch* batch = spine::SkeletonBatch::getInstance();
    // One array rewritten between two calls, as two nodes sharing skeleton data do.
    Quad quad;
    quad.place(100, 140);
    batch->addCommand(director->getRenderer(), 0, texture->getName(), program, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                      quad.triangles, Mat4::IDENTITY, 0);
    quad.place(300, 140);
    batch->addCommand(director->getRenderer(), 0, texture->getName(), program, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                      quad.triangles, Mat4::IDENTITY, 0);
    // Moves the shared array off the screen before anything is drawn. Had the batch kept pointers,
    // both commands would now draw out there; with copies the quads cover x 100 to 140 and 300 to
    // 340, so 120 and 320 are white and 220 stays black.
    quad.place(-100, -100);
    EXPECT_EQ(drawnPixel(120, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(320, 160), 0xffffffffu);
    EXPECT_EQ(pixelAt(220, 160), 0x000000ffu);
}

TEST_F(RuntimeGlueTest, BatchChainGrowsUntilTheFrameEndsThenReusesItsSlots)
{
    // Starts from a new batch, because the expected counts assume a chain of one slot and an
    // earlier user of the shared instance may have grown it.
    spine::SkeletonBatch::destroyInstance();
    spine::SkeletonBatch* batch = spine::SkeletonBatch::getInstance();
    Quad quad;
    quad.place(0, 0);
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            batch->addCommand(nullptr, 0, 0, nullptr, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, quad.triangles, Mat4::IDENTITY, 0);
        }
    };
    // The chain keeps one free slot ahead of the last one used, so its length is the largest
    // number of commands in a frame plus one: two commands make 3 slots, four make 5.
    add(2);
    EXPECT_EQ(batch->slotCount(), 3);
    // No frame ended in between: the next commands go further down the chain.
    add(2);
    EXPECT_EQ(batch->slotCount(), 5);
    // Sends the event that marks the end of a frame without drawing one. The batch goes back to
    // its first slot: three commands then fit in the 5 slots, and two more use up the fifth and
    // add a sixth.
    director->getEventDispatcher()->dispatchCustomEvent(Director::EVENT_AFTER_DRAW);
    add(3);
    EXPECT_EQ(batch->slotCount(), 5);
    add(2);
    EXPECT_EQ(batch->slotCount(), 6);
}

TEST_F(RuntimeGlueTest, DestroyingAnAnimationNodeWithPlayingTracksCallsNoListener)
{
    auto* node = spine::SkeletonAnimation::createWithJsonFile(documents.path() + "normal.json",
                                                              documents.path() + "skeleton.atlas", 1);
    // The created node is owned by the autorelease pool. The extra reference keeps it alive until
    // the end, where release() drops this one and clearing the pool drops the last, so destruction
    // happens at a known point.
    node->retain();
    int calls = 0;
    const auto count = [&](spTrackEntry*) { ++calls; };
    node->setStartListener(count);
    node->setInterruptListener(count);
    node->setEndListener(count);
    node->setDisposeListener(count);
    node->setCompleteListener(count);
    node->setEventListener([&](spTrackEntry*, spEvent*) { ++calls; });
    // Leaves entries in different states for the destructor to deal with: one playing on track 0,
    // one queued behind it with a delay of 2 s, and one playing on track 1.
    ASSERT_NE(node->setAnimation(0, "move", true), nullptr);
    ASSERT_NE(node->addAnimation(0, "idle", true, 2), nullptr);
    ASSERT_NE(node->setAnimation(1, "idle", true), nullptr);
    node->update(0.6f);
    const int beforeDestruction = calls;
    // Proves that the listeners are really connected. Without it, an unchanged count after
    // destruction would also hold for listeners that were never called at all.
    EXPECT_GT(beforeDestruction, 0);
    node->release();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(calls, beforeDestruction);
}

} // namespace
} // namespace qf::test
