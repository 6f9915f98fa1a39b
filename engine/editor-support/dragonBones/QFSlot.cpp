/*
 * Maps the runtime's slot state onto scene nodes, keeping one node, _renderDisplay, as the target
 * of the colour, z-order, visibility and transform hooks. _onUpdateDisplay picks that node and
 * _addDisplay, _replaceDisplay and _removeDisplay attach or detach it. _updateFrame chooses the
 * texture region and leaves _pivotX, _pivotY and _imageScale for _updateTransform, so a transform
 * written before a frame change uses the old values. For a mesh, _updateFrame also builds the
 * polygon whose vertex positions _updateMesh later overwrites, so the frame has to come first. A
 * map shared by all slots records which slot last took in each node.
 */
#include "editor-support/dragonBones/QFSlot.h"

#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "editor-support/dragonBones/DBQFSprite.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFTextureData.h"
#include "renderer/Texture2D.h"
#include "scene/sprites/SpriteFrame.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace dragonBones {

namespace {

// Display objects travel through the runtime as the void* of their qf::Node*.
qf::Node* nodeOf(void* display)
{
    return static_cast<qf::Node*>(display);
}

// Every display node a slot holds a reference on, and that slot. Never destroyed: slots may be
// deleted by static destructors at exit.
std::unordered_map<const qf::Node*, QFSlot*>& displayHolders()
{
    static auto* holders = new std::unordered_map<const qf::Node*, QFSlot*>();
    return *holders;
}

// A child armature's display travels as the void* of its IArmatureDisplay*.
qf::Node* armatureNodeOf(void* display)
{
    // The void* must first go back to the exact type it was made from; the dynamic_cast then
    // crosses to the node base, which can sit at a different address in the object.
    return display != nullptr ? dynamic_cast<qf::Node*>(static_cast<IArmatureDisplay*>(display)) : nullptr;
}

QFTextureData* engineTextureOf(const DisplayData* displayData)
{
    TextureData* texture = displayData != nullptr ? displayData->texture : nullptr;
    // Texture data of another class gives null, which _updateFrame treats as nothing to show.
    if (texture == nullptr || texture->getClassTypeIndex() != QFTextureData::getTypeIndex()) {
        return nullptr;
    }
    return static_cast<QFTextureData*>(texture);
}

float atlasScaleOf(const TextureData& texture)
{
    // A missing atlas or a scale of zero or less counts as 1, so the division in _updateFrame has
    // a positive divisor.
    return texture.parent != nullptr && texture.parent->scale > 0.f ? texture.parent->scale : 1.f;
}

uint8_t toByte(float multiplier)
{
    // Clamped before the cast, because converting an out-of-range float to an integer is
    // undefined. The fraction is cut off: 0.5 gives 127.5 and so 127, 1.2 gives 306 and so 255, a
    // negative multiplier gives 0.
    const float value = multiplier * 255.f;
    return value <= 0.f ? 0 : value >= 255.f ? 255 : static_cast<uint8_t>(static_cast<unsigned>(value));
}

// Bounds of x, y pairs, flipped into y-up, starting from the usual sentinels.
struct Bounds {
    qf::Vec2 min{999999.f, 999999.f};
    qf::Vec2 max{-999999.f, -999999.f};

    void add(float x, float y)
    {
        min.x = std::min(min.x, x);
        min.y = std::min(min.y, y);
        max.x = std::max(max.x, x);
        max.y = std::max(max.y, y);
    }
    // Lower corner plus extent: points (-10, 5) and (30, 25) give origin (-10, 5) and size 40 x
    // 20.
    qf::Rect rect() const { return qf::Rect(min.x, min.y, max.x - min.x, max.y - min.y); }
};

} // namespace

qf::SpriteFrame* spriteFrameOf(QFTextureData* textureData)
{
    if (textureData == nullptr) {
        return nullptr;
    }
    if (textureData->spriteFrame == nullptr) {
        const auto* atlas = static_cast<const QFTextureAtlasData*>(textureData->parent);
        // The order of the tests matters: the texture field belongs to the derived class, so it
        // may be read only after the type index has confirmed the cast above.
        if (atlas == nullptr || atlas->getClassTypeIndex() != QFTextureAtlasData::getTypeIndex()
            || atlas->texture == nullptr) {
            return nullptr;
        }
        const Rectangle region = textureData->regionInPixels();
        qf::SpriteFrame* frame = qf::SpriteFrame::createWithTexture(
            atlas->texture, qf::Rect(region.x, region.y, region.width, region.height), textureData->rotated,
            qf::Vec2(0.f, 0.f), qf::Size(region.width, region.height));
        if (frame != nullptr) {
            // This is the reference QFTextureData::_onClear releases. If creation fails the field
            // stays null and the next call tries again.
            frame->retain();
            textureData->spriteFrame = frame;
        }
    }
    return textureData->spriteFrame;
}

QFSlot::QFSlot()
{
    QFSlot::_onClear();
}

QFSlot::~QFSlot()
{
    QFSlot::_onClear();
}

void QFSlot::_onClear()
{
    // When the destructor runs this, the object is still a QFSlot, so hooks called by the base
    // clear reach the overrides here. _renderDisplay itself is a borrowed pointer and is dropped
    // without a release.
    Slot::_onClear();
    _renderDisplay = nullptr;
    _imageScale = 1.f;
}

QFSlot* QFSlot::holderOf(const qf::Node* display)
{
    const auto found = displayHolders().find(display);
    return found != displayHolders().end() ? found->second : nullptr;
}

void QFSlot::_initDisplay(void* value)
{
    qf::Node* node = nodeOf(value);
    node->retain();
    // Taking in a node already recorded for another slot overwrites the entry: the latest taker is
    // the holder.
    displayHolders()[node] = this;
}

void QFSlot::_disposeDisplay(void* value)
{
    qf::Node* node = nodeOf(value);
    const auto found = displayHolders().find(node);
    // Only the recorded holder erases the entry. If slot A and then slot B take the same node, A
    // giving it back leaves B recorded, while A's reference is still released below.
    if (found != displayHolders().end() && found->second == this) {
        displayHolders().erase(found);
    }
    // Released last, since this can destroy the node, and its address must not stay behind as a
    // key of this slot.
    node->release();
}

void QFSlot::_onUpdateDisplay()
{
    // With nothing displayed the target falls back to the slot's own sprite, so the later hooks
    // still have a node to act on. A child armature's display needs its own conversion because its
    // void* is not a node pointer.
    if (_display == nullptr) {
        _renderDisplay = nodeOf(_rawDisplay);
    } else if (_childArmature != nullptr) {
        _renderDisplay = armatureNodeOf(_display);
    } else {
        _renderDisplay = nodeOf(_display);
    }
}

void QFSlot::_addDisplay()
{
    auto* container = static_cast<QFArmatureDisplay*>(getArmature()->getDisplay());
    // The parent test makes a repeated call harmless: a node already in the container is not added
    // twice.
    if (_display != nullptr && _renderDisplay != nullptr && _renderDisplay->getParent() != container) {
        // In the slot's place in the draw order, whatever the node is (a child armature's included).
        container->addChild(_renderDisplay, _zOrder);
    }
}

void QFSlot::_replaceDisplay(void* value, bool isArmatureDisplay)
{
    auto* container = static_cast<QFArmatureDisplay*>(getArmature()->getDisplay());
    // The flag describes the outgoing value and decides how its void* may be read; the wrong
    // conversion would give a bad pointer.
    qf::Node* previous = isArmatureDisplay ? armatureNodeOf(value) : nodeOf(value);
    // A slot that shows nothing shows no node (its raw display would keep its last frame).
    qf::Node* shown = _display != nullptr ? _renderDisplay : nullptr;
    // The incoming node inherits the outgoing one's local z-order and so its place among the
    // siblings. When both are the same node, as when one sprite goes from image to mesh, neither
    // branch runs and it stays attached.
    if (shown != nullptr && shown != previous && shown->getParent() != container) {
        container->addChild(shown, previous != nullptr ? previous->getLocalZOrder() : shown->getLocalZOrder());
    }
    if (previous != nullptr && previous != shown && previous->getParent() == container) {
        container->removeChild(previous, true);
    }
}

void QFSlot::_removeDisplay()
{
    if (_renderDisplay != nullptr) {
        _renderDisplay->removeFromParent();
    }
}

void QFSlot::_updateZOrder()
{
    if (_renderDisplay != nullptr) {
        _renderDisplay->setLocalZOrder(_zOrder);
    }
}

void QFSlot::_updateColor()
{
    if (_renderDisplay == nullptr) {
        return;
    }
    // Only the multipliers reach the node, alpha as opacity and the rest as tint.
    _renderDisplay->setOpacity(toByte(_colorTransform.alphaMultiplier));
    _renderDisplay->setColor(qf::Color3B(toByte(_colorTransform.redMultiplier), toByte(_colorTransform.greenMultiplier),
                                         toByte(_colorTransform.blueMultiplier)));
}

void QFSlot::_updateBlendMode()
{
    if (auto* sprite = dynamic_cast<qf::Sprite*>(_renderDisplay)) {
        if (_blendMode == BlendMode::Add) {
            qf::Texture2D* texture = sprite->getTexture();
            // Premultiplied colours already contain their alpha, so the source factor is GL_ONE;
            // scaling by alpha again would darken translucent pixels.
            if (texture != nullptr && texture->hasPremultipliedAlpha()) {
                sprite->setBlendFunc(qf::BlendFunc{GL_ONE, GL_ONE});
            } else {
                sprite->setBlendFunc(qf::BlendFunc::ADDITIVE);
            }
        }
    } else if (_childArmature != nullptr) {
        // A child armature's display is a container, not a sprite, so the mode is handed to its
        // slots, and through their own child armatures to deeper levels.
        for (Slot* slot : _childArmature->getSlots()) {
            slot->_blendMode = _blendMode;
            slot->_updateBlendMode();
        }
    }
}

void QFSlot::_updateTransform(bool /*isSkinnedMesh*/)
{
    if (_renderDisplay == nullptr) {
        return;
    }
    const Matrix& g = *globalTransformMatrix;
    // Only the slot's own sprite is measured in atlas pixels and needs converting to skeleton
    // units; other nodes keep scale 1.
    const float scale = _renderDisplay == nodeOf(_rawDisplay) ? _imageScale : 1.f;
    qf::Mat4 m;
    // Column-major entries. Flipping y on both sides of the matrix negates b and c and leaves a
    // and d: a quarter turn with b = 1, c = -1 becomes m[1] = -1, m[4] = 1.
    m.m[0] = g.a * scale;
    m.m[1] = -g.b * scale;
    m.m[4] = -g.c * scale;
    m.m[5] = g.d * scale;
    // Subtracts the transformed pivot so that the pivot point lands on (tx, ty). The pivot is
    // already in skeleton units, hence no scale here. With an identity rotation, tx = 100, ty = 50
    // and pivot (20, -10), the node goes to (80, -60).
    m.m[12] = g.tx - (g.a * _pivotX + g.c * _pivotY);
    m.m[13] = -(g.ty - (g.b * _pivotX + g.d * _pivotY));
    _renderDisplay->setNodeToParentTransform(m);
}

void QFSlot::_updateVisible()
{
    if (_renderDisplay != nullptr) {
        // A slot without a parent counts as visible.
        _renderDisplay->setVisible(getParent() == nullptr || getParent()->getVisible());
    }
}

void QFSlot::_updateFrame()
{
    auto* sprite = static_cast<DBQFSprite*>(nodeOf(_rawDisplay));
    if (sprite == nullptr) {
        return;
    }
    const int index = getDisplayIndex();
    const DisplayData* rawData = nullptr;
    const DisplayData* displayData = nullptr;
    // The sign is tested before the cast, as -1 would turn into a huge unsigned index. A
    // replacement entry wins over the original one, and a null replacement falls back to it;
    // rawData is kept to work out the offset between the two.
    if (_display != nullptr && index >= 0) {
        const auto at = static_cast<std::size_t>(index);
        rawData = _displayDataSet != nullptr && at < _displayDataSet->displays.size() ? _displayDataSet->displays[at] : nullptr;
        const DisplayData* replaced = at < _replacedDisplayDataSet.size() ? _replacedDisplayDataSet[at] : nullptr;
        displayData = replaced != nullptr ? replaced : rawData;
    }
    QFTextureData* textureData = engineTextureOf(displayData);
    if (textureData == nullptr) {
        // Nothing to show.
        _pivotX = 0.f;
        _pivotY = 0.f;
        sprite->setTexture(nullptr);
        sprite->setTextureRect(qf::Rect::ZERO);
        sprite->setVisible(false);
        sprite->setPosition(origin.x, origin.y);
        return;
    }
    qf::SpriteFrame* frame = spriteFrameOf(textureData);
    Armature* armature = getArmature();
    auto* replacedTexture = armature != nullptr ? static_cast<qf::Texture2D*>(armature->getReplacedTexture()) : nullptr;
    // A replaced texture changes only what is sampled. Regions and mesh texture coordinates still
    // come from the atlas frame, so the replacement has to share the atlas's layout.
    qf::Texture2D* currentTexture = replacedTexture != nullptr ? replacedTexture : frame != nullptr ? frame->getTexture() : nullptr;

    if (_meshData != nullptr && _display == _meshDisplay) {
        // Vertices are in skeleton units; the region's pixels only choose the texture coordinates.
        const Rectangle region = textureData->regionInPixels();
        const MeshData& mesh = *_meshData;
        // The 1 x 1 fallback keeps the divisions below defined when there is no texture.
        const qf::Size texSize = frame != nullptr && frame->getTexture() != nullptr
                                     ? frame->getTexture()->getContentSizeInPixels()
                                     : qf::Size(1.f, 1.f);
        const int vertexCount = static_cast<int>(mesh.uvs.size() / 2);
        const int indexCount = static_cast<int>(mesh.vertexIndices.size());
        std::vector<qf::V3F_C4B_T2F> vertices(static_cast<std::size_t>(vertexCount));
        std::vector<uint16_t> indices(mesh.vertexIndices.begin(), mesh.vertexIndices.end());
        _pivotX = 0.f;
        _pivotY = 0.f;
        _imageScale = 1.f;
        // A mesh that does not belong to the original display data is shifted by the difference
        // between the two transforms; the original's own mesh needs no shift.
        if (rawData != nullptr && rawData != displayData && rawData->mesh != _meshData) {
            _pivotX = rawData->transform.x - displayData->transform.x;
            _pivotY = rawData->transform.y - displayData->transform.y;
        }
        Bounds bounds;
        for (int i = 0; i < vertexCount; ++i) {
            const auto at = static_cast<std::size_t>(i) * 2;
            qf::V3F_C4B_T2F& vertex = vertices[static_cast<std::size_t>(i)];
            // The vertex count comes from the texture coordinates, so a shorter position list puts
            // the surplus vertices at the origin instead of reading past its end.
            const float x = at + 1 < mesh.vertices.size() ? mesh.vertices[at] : 0.f;
            const float y = at + 1 < mesh.vertices.size() ? -mesh.vertices[at + 1] : 0.f;
            vertex.position = qf::Vec3(x, y, 0.f);
            vertex.color = qf::Color4B(255, 255, 255, 255);
            // The mesh coordinate is a fraction of the region: region x 100, width 50 and u 0.5 in
            // a texture 200 wide give 125 / 200 = 0.625.
            vertex.texCoords.u = (region.x + mesh.uvs[at] * region.width) / texSize.width;
            vertex.texCoords.v = (region.y + mesh.uvs[at + 1] * region.height) / texSize.height;
            bounds.add(x, y);
        }
        const qf::Rect rect = bounds.rect();
        if (frame != nullptr) {
            // The frame goes first, so that the content size and polygon set below replace the
            // frame's own.
            sprite->setSpriteFrame(frame);
            if (currentTexture != frame->getTexture()) {
                sprite->setTexture(currentTexture);
            }
        }
        qf::PolygonInfo polygon;
        // Raw pointers into the two local vectors are passed on, so neither may be resized before
        // setPolygonInfo has run.
        polygon.setTriangles({vertices.data(), indices.data(), vertexCount, indexCount});
        polygon.rect = rect;
        sprite->setContentSize(rect.size);
        sprite->setPolygonInfo(polygon);
        // The vertices were just written white, so the current colour is set again to tint them.
        sprite->setColor(sprite->getColor());
        // Skinned vertices take their placement from the bones; any transform left on the sprite
        // would move them a second time.
        if (mesh.skinned) {
            sprite->setPosition(0.f, 0.f);
            sprite->setRotation(0.f);
            sprite->setRotationSkewX(0.f);
            sprite->setRotationSkewY(0.f);
            sprite->setScale(1.f, 1.f);
            sprite->setNodeToParentTransform(qf::Mat4());
        }
        _updateVisible();
        return;
    }

    // Image: the pivot in skeleton units (the region's, which the atlas scale already divided).
    const float scale = armature != nullptr && armature->getArmatureData() != nullptr ? armature->getArmatureData()->scale : 1.f;
    const Rectangle& region = textureData->region;
    float pivotX = displayData->pivot.x;
    float pivotY = displayData->pivot.y;
    const Rectangle* frameRect = textureData->frame;
    // A relative pivot is a fraction of the full frame, or of the region when there is no frame:
    // 0.5, 0.5 on 80 x 40 at scale 1 becomes 40, 20.
    if (displayData->isRelativePivot) {
        const Rectangle rect = frameRect != nullptr ? *frameRect : region;
        float width = rect.width * scale;
        float height = rect.height * scale;
        if (textureData->rotated && frameRect == nullptr) {
            width = rect.height;
            height = rect.width;
        }
        pivotX *= width;
        pivotY *= height;
    }
    // Moves the pivot from the full frame into the cut region: pivot 40 with a frame x of -5
    // becomes 35.
    if (frameRect != nullptr) {
        pivotX += frameRect->x * scale;
        pivotY += frameRect->y * scale;
    }
    // An original x of 10 and a replacement x of 4 add 6 to the pivot, which under an identity
    // matrix draws the image 6 units further left.
    if (rawData != nullptr && rawData != displayData) {
        pivotX += rawData->transform.x - displayData->transform.x;
        pivotY += rawData->transform.y - displayData->transform.y;
    }
    // The pivot is measured down from the top, but the node is placed by its bottom edge. For
    // height 100 and pivot 50 this gives -50, and _updateTransform then puts the node's origin 50
    // units below the slot's point.
    pivotY -= region.height * scale;
    _pivotX = pivotX;
    _pivotY = pivotY;
    // At atlas scale 0.5 a region 100 units wide covers 50 pixels, and the factor 2 draws it 100
    // units wide again.
    _imageScale = 1.f / atlasScaleOf(*textureData);
    if (frame != nullptr) {
        sprite->setSpriteFrame(frame);
        // The frame's quad is drawn now: a mesh shown before must not leave its box to the culling.
        sprite->getMutablePolygonInfo().rect = qf::Rect(qf::Vec2::ZERO, sprite->getContentSize());
        if (currentTexture != frame->getTexture()) {
            sprite->setTexture(currentTexture);
        }
    }
    // The additive blend function depends on the texture's premultiplied alpha, so a new texture
    // calls for a new choice.
    _blendModeDirty = true;
    _updateVisible();
}

void QFSlot::_updateMesh()
{
    auto* sprite = static_cast<DBQFSprite*>(nodeOf(_meshDisplay));
    if (sprite == nullptr || _meshData == nullptr) {
        return;
    }
    std::vector<float> positions;
    computeMeshVertices(positions);
    qf::PolygonInfo& polygon = sprite->getMutablePolygonInfo();
    // The smaller count bounds the loop, so neither array is overrun: 8 polygon vertices with 12
    // floats update 6.
    const int count = std::min(polygon.triangles.vertexCount, static_cast<int>(positions.size() / 2));
    Bounds bounds;
    for (int i = 0; i < count; ++i) {
        const float x = positions[static_cast<std::size_t>(i) * 2];
        const float y = -positions[static_cast<std::size_t>(i) * 2 + 1];
        // Written straight into the sprite's own polygon; texture coordinates and colours stay as
        // _updateFrame made them.
        polygon.triangles.vertices[i].position = qf::Vec3(x, y, 0.f);
        bounds.add(x, y);
    }
    // Without a vertex the bounds still hold their sentinels and would give a negative size.
    if (count == 0) {
        return;
    }
    // A separate copy is passed, so that setPolygonInfo does not get the sprite's own polygon as
    // its source.
    qf::PolygonInfo copy = polygon;
    copy.rect = bounds.rect();
    // The matrix is saved and put back last, so that resizing the sprite cannot cost it the
    // placement set earlier.
    const qf::Mat4 kept = sprite->getNodeToParentTransform();
    sprite->setContentSize(copy.rect.size);
    sprite->setPolygonInfo(copy);
    sprite->setNodeToParentTransform(kept);
}

} // namespace dragonBones
