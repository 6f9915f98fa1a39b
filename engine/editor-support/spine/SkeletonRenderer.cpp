/*
 * Loads a Spine skeleton from JSON or binary data plus an atlas, poses it through the Spine C
 * runtime and turns its region and mesh attachments into triangles for the shared batch. Loading
 * runs from the file-name overloads through readAtlas and readSkeletonData to initWithData and
 * initialize; a failure on the way leaves the node without a skeleton, which the other methods
 * test for. Drawing, debug drawing and measuring share one scratch buffer of world vertices, so
 * each call of computeWorldVertices overwrites the result of the one before. Advancing time does
 * not recompute bone transforms here: after changing the pose, call updateWorldTransform before
 * drawing or measuring.
 */
#include "editor-support/spine/SkeletonRenderer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/NativeMemory.h"
#include "core/base/ScriptEngineManager.h"
#include "core/files/AssetLoad.h"
#include "core/files/FileUtils.h"
#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonBatch.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Texture2D.h"
#include "scene/ScriptHooks.h"
#include "scene/draw/DrawNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cfloat>
#include <new>

namespace spine {

namespace {

// One row of the blend table. Because 0 in src means "choose by alpha mode", a row cannot ask for
// GL_ZERO as its source factor, which has the same value.
struct BlendEntry {
    spBlendMode mode;
    GLenum src;  // 0: GL_ONE with premultiplied alpha, else GL_SRC_ALPHA
    GLenum dst;
};

const BlendEntry kBlendModes[] = {
    {SP_BLEND_MODE_NORMAL, 0, GL_ONE_MINUS_SRC_ALPHA},
    {SP_BLEND_MODE_ADDITIVE, 0, GL_ONE},
    {SP_BLEND_MODE_MULTIPLY, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
    {SP_BLEND_MODE_SCREEN, GL_ONE, GL_ONE_MINUS_SRC_COLOR},
};

// Maps a slot's blend mode to GL factors. For example, an additive slot gives GL_ONE, GL_ONE with
// premultiplied alpha and GL_SRC_ALPHA, GL_ONE without it.
qf::BlendFunc slotBlend(spBlendMode mode, bool premultipliedAlpha)
{
    // Starting on the normal row makes it the fallback for a mode that the table does not list.
    const BlendEntry* entry = &kBlendModes[0];
    for (const BlendEntry& candidate : kBlendModes) {
        if (candidate.mode == mode) {
            entry = &candidate;
        }
    }
    const GLenum src = entry->src ? entry->src : (premultipliedAlpha ? GL_ONE : GL_SRC_ALPHA);
    return qf::BlendFunc{src, entry->dst};
}

// Turns a colour component already scaled to 0..255 into a byte. Values above 255 wrap rather than
// clamp: 127.5 gives 127, but 300 gives 44.
uint8_t colorByte(float value)
{
    // Truncated toward zero; the low 8 bits are kept.
    if (!(value >= 0.0f && value < 4294967296.0f)) {
        // Negative values, NaN and values from 2^32 up end here, since converting them to uint32_t
        // would be undefined. The test is written as a negated range so that NaN, which fails
        // every comparison, is caught too.
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xffu);
}

} // namespace

// Makes an empty node with no skeleton; one of the init methods has to follow before it shows
// anything. The result is autoreleased, so the caller must retain it or add it to a parent to keep
// it.
SkeletonRenderer* SkeletonRenderer::create()
{
    auto* node = new (std::nothrow) SkeletonRenderer();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// Returns a node even when loading fails; a caller that needs to know must check getSkeleton() for
// null.
SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                   float scale)
{
    auto* node = new SkeletonRenderer(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    // Virtual calls made during construction reach this class's own versions, so a subclass's
    // initialize, disposeSkeleton or refusesReinitialisation does not take part in this load.
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer()
{
    // A subclass part is already destroyed here, so its override of disposeSkeleton is not
    // reached; a subclass must release its own resources in its own destructor.
    disposeSkeleton();
}

// Returns the node to its empty state. Each pointer is nulled after it is freed, so a second call
// does nothing and a later initialisation starts afresh.
void SkeletonRenderer::disposeSkeleton()
{
    if (_skeleton) {
        // The data pointer has to be saved first, because it is read from the skeleton that the
        // next line frees.
        spSkeletonData* data = _skeleton->data;
        spSkeleton_dispose(_skeleton);
        _skeleton = nullptr;
        if (_ownsSkeletonData) {
            spSkeletonData_dispose(data);
        }
    }
    if (_atlas) {
        spAtlas_dispose(_atlas);
        _atlas = nullptr;
    }
    if (_attachmentLoader) {
        spAttachmentLoader_dispose(_attachmentLoader);
        _attachmentLoader = nullptr;
    }
    delete[] _worldVertices;
    _worldVertices = nullptr;
    // The capacity must drop to 0 together with the pointer, or computeWorldVertices would take
    // the missing buffer for one that is large enough.
    _worldVerticesCapacity = 0;
}

namespace {

constexpr const char* kSkeleton = "Skeleton";

spAtlas* readAtlas(const std::string& atlasFile)
{
    // The atlas gets a load record of its own, so its failure is reported against the atlas file
    // and not only against the skeleton that needed it.
    qf::AssetLoad load("Atlas", atlasFile);
    // Testing for the file first separates a file that is absent from one that is present but
    // cannot be parsed.
    if (!qf::FileUtils::getInstance()->isFileExist(atlasFile)) {
        load.failReading();
        return nullptr;
    }
    spAtlas* atlas = spAtlas_createFromFile(atlasFile.c_str(), nullptr);
    if (!atlas) {
        load.failDecoding("the Spine runtime cannot read it");
    }
    return atlas;
}

} // namespace

void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
{
    qf::AssetLoad load(kSkeleton, skeletonDataFile);
    // A null atlas is passed on deliberately: the overload then still releases the old skeleton
    // and reports the failure.
    initWithJsonFile(skeletonDataFile, readAtlas(atlasFile), scale);
    // When re-initialisation is refused, the skeleton already in place remains, so this test does
    // not count the refusal as a failed load.
    if (!_skeleton) {
        load.failDecoding("");
    }
}

void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale)
{
    qf::AssetLoad load(kSkeleton, skeletonDataFile);
    initWithBinaryFile(skeletonDataFile, readAtlas(atlasFile), scale);
    if (!_skeleton) {
        load.failDecoding("");
    }
}

namespace {

// Gives the runtime's two readers, whose C functions have different names, one interface, so that
// readSkeletonData is written once. The primary template has no definition, so any other reader
// type fails to compile.
template <typename Reader>
struct ReaderCalls;

template <>
struct ReaderCalls<spSkeletonJson> {
    static spSkeletonJson* create(spAttachmentLoader* loader) { return spSkeletonJson_create(loader); }
    static spSkeletonData* read(spSkeletonJson* reader, const char* path)
    {
        return spSkeletonJson_readSkeletonDataFile(reader, path);
    }
    static void dispose(spSkeletonJson* reader) { spSkeletonJson_dispose(reader); }
};

template <>
struct ReaderCalls<spSkeletonBinary> {
    static spSkeletonBinary* create(spAttachmentLoader* loader) { return spSkeletonBinary_create(loader); }
    static spSkeletonData* read(spSkeletonBinary* reader, const char* path)
    {
        return spSkeletonBinary_readSkeletonDataFile(reader, path);
    }
    static void dispose(spSkeletonBinary* reader) { spSkeletonBinary_dispose(reader); }
};

// Fails the load, which says why, when the file is not there or the runtime cannot read it.
template <typename Reader>
spSkeletonData* readSkeletonData(spAttachmentLoader* loader, const std::string& file, float scale, qf::AssetLoad* load)
{
    if (!qf::FileUtils::getInstance()->isFileExist(file)) {
        load->failReading();
        return nullptr;
    }
    Reader* reader = ReaderCalls<Reader>::create(loader);
    if (!reader) {
        load->fail(qf::AssetProblem::UNREADABLE, "no memory for the skeleton reader");
        return nullptr;
    }
    // The scale must be set before reading, as the reader applies it while it builds the data.
    reader->scale = scale;
    spSkeletonData* data = ReaderCalls<Reader>::read(reader, file.c_str());
    if (!data) {
        // The error text belongs to the reader, so it has to be used before the reader is disposed
        // below.
        load->failDecoding(reader->error ? reader->error : "the Spine runtime cannot read it");
    }
    ReaderCalls<Reader>::dispose(reader);
    return data;
}

} // namespace

// Takes ownership of atlas on every path: it is either disposed on refusal or stored in _atlas for
// disposeSkeleton to free. The caller must not dispose it afterwards.
void SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale)
{
    // The refusal has to come before disposeSkeleton, so that a skeleton still in use is left
    // untouched.
    if (refusesReinitialisation()) {
        if (atlas) {
            spAtlas_dispose(atlas);
        }
        return;
    }
    qf::AssetLoad load(kSkeleton, skeletonDataFile);
    // The old resources go before _atlas is assigned; the other way round, this call would free
    // the new atlas.
    disposeSkeleton();
    _atlas = atlas;
    if (!atlas) {
        load.failDecoding("it has no atlas");
        return;
    }
    _attachmentLoader = EngineAttachmentLoader_create(atlas);
    initWithData(readSkeletonData<spSkeletonJson>(_attachmentLoader, skeletonDataFile, scale, &load));
}

// Follows the same ownership and ordering rules as the JSON overload and differs only in the
// reader it uses.
void SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale)
{
    if (refusesReinitialisation()) {
        if (atlas) {
            spAtlas_dispose(atlas);
        }
        return;
    }
    qf::AssetLoad load(kSkeleton, skeletonDataFile);
    disposeSkeleton();
    _atlas = atlas;
    if (!atlas) {
        load.failDecoding("it has no atlas");
        return;
    }
    _attachmentLoader = EngineAttachmentLoader_create(atlas);
    initWithData(readSkeletonData<spSkeletonBinary>(_attachmentLoader, skeletonDataFile, scale, &load));
}

void SkeletonRenderer::initWithData(spSkeletonData* data)
{
    // Without skeleton data the node stays empty: it neither draws, updates nor measures anything.
    if (!data) {
        return;
    }
    _skeleton = spSkeleton_create(data);
    // Hands the data to this node, so disposeSkeleton will free it along with the skeleton.
    _ownsSkeletonData = true;
    if (_skeleton) {
        // The reported size is an estimate: the skeleton struct plus its bones and slots, without
        // constraints or pointer arrays.
        qf::NativeMemory::didAllocate(sizeof(spSkeleton) + static_cast<size_t>(data->bonesCount) * sizeof(spBone)
                                      + static_cast<size_t>(data->slotsCount) * sizeof(spSlot));
    }
    initialize();
}

// Resets the alpha mode and shader on every successful load, so a caller that wants other settings
// must apply them after initialising.
void SkeletonRenderer::initialize()
{
    // Allocates only when there is no buffer; 1000 floats hold 500 vertices, and
    // computeWorldVertices enlarges it for bigger meshes.
    if (!_worldVertices) {
        _worldVerticesCapacity = 1000;
        _worldVertices = new float[_worldVerticesCapacity]();
    }
    _blendFunc = qf::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(true);
    setGLProgramState(qf::GLProgramState::getOrCreateWithGLProgramName(
        qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
}

int SkeletonRenderer::computeWorldVertices(spSlot* slot) const
{
    spAttachment* attachment = slot->attachment;
    if (!attachment) {
        return 0;
    }
    int count = 0;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        // A region is a quad: four corners with an x and a y each.
        count = 8;
    } else if (attachment->type == SP_ATTACHMENT_MESH) {
        // This length counts floats, not vertices, matching the unit of the buffer's capacity.
        count = reinterpret_cast<spMeshAttachment*>(attachment)->super.worldVerticesLength;
    }
    if (count < 1) {
        return 0;
    }
    // Large meshes grow the scratch buffer rather than overrun it.
    if (count > _worldVerticesCapacity) {
        // The old contents need no copying, because the compute call below rewrites them. A
        // 1200-float mesh grows a 1000-float buffer to exactly 1200, and it keeps that size until
        // disposeSkeleton.
        delete[] _worldVertices;
        _worldVerticesCapacity = count;
        _worldVertices = new float[_worldVerticesCapacity]();
    }
    if (attachment->type == SP_ATTACHMENT_REGION) {
        spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(attachment), slot->bone,
                                                _worldVertices);
    } else {
        spMeshAttachment_computeWorldVertices(reinterpret_cast<spMeshAttachment*>(attachment), slot, _worldVertices);
    }
    return count;
}

void SkeletonRenderer::update(float deltaTime)
{
    if (_skeleton) {
        // A time scale of 0.5 turns a 0.016 s frame into 0.008 s of skeleton time, and 0 freezes
        // it.
        spSkeleton_update(_skeleton, deltaTime * _timeScale);
    }
}

// Submits one batch command per visible slot. The node's colour and opacity are written into the
// skeleton first, overwriting any tint set on it directly, and are then multiplied with the slot's
// and the attachment's colours.
void SkeletonRenderer::draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (!_skeleton) {
        return;
    }
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    const qf::Color3B& color = getColor();
    _skeleton->r = color.r / 255.0f;
    _skeleton->g = color.g / 255.0f;
    _skeleton->b = color.b / 255.0f;
    _skeleton->a = getDisplayedOpacity() / 255.0f;

    for (int i = 0; i < _skeleton->slotsCount; ++i) {
        // The draw order, unlike the slots array, can be rearranged by animations, and it decides
        // which attachment covers which.
        spSlot* slot = _skeleton->drawOrder[i];
        spAttachment* attachment = slot->attachment;
        if (!attachment || (attachment->type != SP_ATTACHMENT_REGION && attachment->type != SP_ATTACHMENT_MESH)) {
            continue;
        }
        AttachmentVertices* vertices = nullptr;
        float ar = 1, ag = 1, ab = 1, aa = 1;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
            vertices = getAttachmentVertices(region);
            ar = region->r, ag = region->g, ab = region->b, aa = region->a;
        } else {
            auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
            vertices = getAttachmentVertices(mesh);
            ar = mesh->r, ag = mesh->g, ab = mesh->b, aa = mesh->a;
        }
        if (!vertices || !vertices->texture) {
            continue;
        }
        const int floats = computeWorldVertices(slot);
        const float alpha = ((_skeleton->a * slot->a) * 255) * aa;
        // Premultiplied colours are scaled by alpha, straight ones by 255. With slot alpha 0.5,
        // slot red 0.5 and everything else 1, alpha is 127.5, so red becomes 63 (from 63.75) when
        // premultiplied and 127 otherwise; the alpha byte is 127 in both cases.
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const qf::Color4B vertexColor{colorByte((multiplier * (_skeleton->r * slot->r)) * ar),
                                      colorByte((multiplier * (_skeleton->g * slot->g)) * ag),
                                      colorByte((multiplier * (_skeleton->b * slot->b)) * ab), colorByte(alpha)};
        qf::TrianglesCommand::Triangles* triangles = vertices->triangles;
        // The smaller count bounds the loop, so it neither writes past the triangle's vertices nor
        // reads scratch floats that were not computed for this slot.
        const int count = std::min(triangles->vertexCount, floats / 2);
        for (int k = 0; k < count; ++k) {
            triangles->vertices[k].position.x = _worldVertices[k * 2];
            triangles->vertices[k].position.y = _worldVertices[k * 2 + 1];
            triangles->vertices[k].color = vertexColor;
        }
        const qf::BlendFunc blend = slotBlend(slot->data->blendMode, _premultipliedAlpha);
        // The vertices just written live in the attachment's own array, which the next draw of
        // that attachment rewrites; this works because the batch copies them on submission. The
        // indices are borrowed and must stay alive until the frame is drawn.
        batch->addCommand(renderer, getGlobalZOrder(), vertices->texture->getName(), getGLProgramState(), blend.src,
                          blend.dst, *triangles, transform, flags);
    }
    if (_debugSlots || _debugBones) {
        drawDebug(renderer, transform, flags);
    }
}

// Outlines region attachments in blue and draws bones as red lines with a dot at each origin. It
// uses the pose as it stands.
void SkeletonRenderer::drawDebug(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (!_skeleton || !renderer) {
        return;
    }
    qf::Director* director = qf::Director::getInstance();
    director->pushMatrix(qf::Director::MatrixStackKind::MODELVIEW);
    director->loadMatrix(qf::Director::MatrixStackKind::MODELVIEW, transform);

    // Autoreleased and never added: it lives until the pool drains after the frame is drawn.
    qf::DrawNode* drawNode = qf::DrawNode::create(2);
    if (drawNode) {
        if (_debugSlots) {
            for (int i = 0; i < _skeleton->slotsCount; ++i) {
                spSlot* slot = _skeleton->drawOrder[i];
                // Only regions are outlined, since the code below reads exactly four corners from
                // the scratch buffer.
                if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_REGION) {
                    continue;
                }
                computeWorldVertices(slot);
                const qf::Vec2 points[4] = {{_worldVertices[0], _worldVertices[1]},
                                            {_worldVertices[2], _worldVertices[3]},
                                            {_worldVertices[4], _worldVertices[5]},
                                            {_worldVertices[6], _worldVertices[7]}};
                drawNode->drawPoly(points, 4, true, qf::Color4F(0, 0, 1, 1));
            }
        }
        if (_debugBones) {
            for (int i = 0; i < _skeleton->bonesCount; ++i) {
                spBone* bone = _skeleton->bones[i];
                const float length = bone->data->length;
                // The bone's tip is its origin plus its length along the matrix column (a, c). A
                // bone at (10, 20) with length 50, a = 0 and c = 1 ends at (10, 70).
                drawNode->drawLine(qf::Vec2(bone->worldX, bone->worldY),
                                   qf::Vec2(bone->worldX + length * bone->a, bone->worldY + length * bone->c),
                                   qf::Color4F(1, 0, 0, 1));
            }
            // A second pass puts the dots on top of all the lines. The first bone, the root, is
            // blue and the others are green.
            for (int i = 0; i < _skeleton->bonesCount; ++i) {
                spBone* bone = _skeleton->bones[i];
                drawNode->drawPoint(qf::Vec2(bone->worldX, bone->worldY), 4,
                                    i == 0 ? qf::Color4F(0, 0, 1, 1) : qf::Color4F(0, 1, 0, 1));
            }
        }
        // The node is in no scene graph, so nothing else would draw it.
        drawNode->draw(renderer, transform, flags);
    }
    // Balances the push above; an early return added between the two would leave the matrix stack
    // one level too deep.
    director->popMatrix(qf::Director::MatrixStackKind::MODELVIEW);
}

// Measures in the parent's space from scale and position alone; rotation and skew are not applied.
// With x from -10 to 30, scale 2 and position 100, the box starts at 80 and is 80 wide.
qf::Rect SkeletonRenderer::getBoundingBox() const
{
    const float sx = getScaleX();
    const float sy = getScaleY();
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; _skeleton && i < _skeleton->slotsCount; ++i) {
        const int count = computeWorldVertices(_skeleton->slots[i]);
        for (int k = 0; k + 1 < count; k += 2) {
            const float x = _worldVertices[k] * sx;
            const float y = _worldVertices[k + 1] * sy;
            // Taking the extremes after scaling keeps the box valid for a flipped node: scale -1
            // turns -10..30 into -30..10.
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    const qf::Vec2& position = getPosition();
    // An untouched FLT_MAX means no vertex was found. The box then has zero size at the node's
    // position, instead of an overflowing negative width.
    if (minX == FLT_MAX) {
        minX = minY = maxX = maxY = 0;
    }
    return qf::Rect(position.x + minX, position.y + minY, maxX - minX, maxY - minY);
}

void SkeletonRenderer::onEnter()
{
    // When a script handles the event, both the base call and the scheduling are skipped, so
    // update is not scheduled here.
    if (qf::scriptHandledLifeCycle(this, _scriptType, qf::NodeScriptEvent::onEnter)) {
        return;
    }
    Node::onEnter();
    scheduleUpdate();
}

void SkeletonRenderer::onExit()
{
    if (qf::scriptHandledLifeCycle(this, _scriptType, qf::NodeScriptEvent::onExit)) {
        return;
    }
    Node::onExit();
    unscheduleUpdate();
}

// Selects the alpha mode for both the vertex colours in draw and the source factor in slotBlend;
// the two must agree, and both have to match how the atlas texture was exported.
void SkeletonRenderer::setOpacityModifyRGB(bool value)
{
    _premultipliedAlpha = value;
}

bool SkeletonRenderer::isOpacityModifyRGB() const
{
    return _premultipliedAlpha;
}

void SkeletonRenderer::setBlendFunc(const qf::BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
}

const qf::BlendFunc& SkeletonRenderer::getBlendFunc() const
{
    return _blendFunc;
}

AttachmentVertices* SkeletonRenderer::getAttachmentVertices(spRegionAttachment* attachment) const
{
    // The cast is unchecked, so rendererObject must be null or point to an AttachmentVertices. The
    // result is borrowed; a subclass can override this to supply other vertices.
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

AttachmentVertices* SkeletonRenderer::getAttachmentVertices(spMeshAttachment* attachment) const
{
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

void SkeletonRenderer::updateWorldTransform()
{
    if (_skeleton) {
        spSkeleton_updateWorldTransform(_skeleton);
    }
}

void SkeletonRenderer::setToSetupPose()
{
    if (_skeleton) {
        spSkeleton_setToSetupPose(_skeleton);
    }
}

void SkeletonRenderer::setBonesToSetupPose()
{
    if (_skeleton) {
        spSkeleton_setBonesToSetupPose(_skeleton);
    }
}

void SkeletonRenderer::setSlotsToSetupPose()
{
    if (_skeleton) {
        spSkeleton_setSlotsToSetupPose(_skeleton);
    }
}

spBone* SkeletonRenderer::findBone(const std::string& boneName) const
{
    return _skeleton ? spSkeleton_findBone(_skeleton, boneName.c_str()) : nullptr;
}

spSlot* SkeletonRenderer::findSlot(const std::string& slotName) const
{
    return _skeleton ? spSkeleton_findSlot(_skeleton, slotName.c_str()) : nullptr;
}

bool SkeletonRenderer::setSkin(const std::string& skinName)
{
    // Null, not an empty string, is what tells the runtime to remove the skin. The conversion
    // happens only in this overload; the const char* one passes its argument through unchanged.
    return setSkin(skinName.empty() ? nullptr : skinName.c_str());
}

bool SkeletonRenderer::setSkin(const char* skinName)
{
    // False means either that there is no skeleton or that the runtime did not accept the name.
    return _skeleton && spSkeleton_setSkinByName(_skeleton, skinName) != 0;
}

spAttachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const
{
    return _skeleton ? spSkeleton_getAttachmentForSlotName(_skeleton, slotName.c_str(), attachmentName.c_str())
                     : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName)
{
    // As with skins, an empty std::string becomes null, which clears the slot.
    return setAttachment(slotName, attachmentName.empty() ? nullptr : attachmentName.c_str());
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName)
{
    return _skeleton && spSkeleton_setAttachment(_skeleton, slotName.c_str(), attachmentName) != 0;
}

} // namespace spine
