#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Geometry.h"
#include "scene/BlendProtocol.h"
#include "scene/Node.h"
#include "spine/spine.h"

#include <string>

namespace spine {

class AttachmentVertices;

// A scene node that shows one Spine skeleton: it owns the skeleton (and its data, atlas and
// attachment loader), advances the skeleton's clock while on the running scene, and draws every
// region and mesh attachment of the draw order through the shared skeleton batch. Main thread only.
class SkeletonRenderer : public qf::Node, public qf::BlendProtocol {
public:
    static SkeletonRenderer* create();
    static SkeletonRenderer* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                            float scale = 1);

    SkeletonRenderer();
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    void initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithJsonFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, spAtlas* atlas, float scale = 1);

    virtual void drawDebug(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t transformFlags);
    void setBlendFunc(const qf::BlendFunc& blendFunc) override;
    const qf::BlendFunc& getBlendFunc() const override;
    // The common last step of every initialisation.
    virtual void initialize();

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    spBone* findBone(const std::string& boneName) const;
    spSlot* findSlot(const std::string& slotName) const;
    // An empty name removes the skin.
    bool setSkin(const std::string& skinName);
    bool setSkin(const char* skinName);
    spAttachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // An empty name clears the slot's attachment.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    spSkeleton* getSkeleton() const { return _skeleton; }

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    bool getDebugSlotsEnabled() const { return _debugSlots; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    bool getDebugBonesEnabled() const { return _debugBones; }

    void update(float deltaTime) override;
    void draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags) override;
    qf::Rect getBoundingBox() const override;
    void onEnter() override;
    void onExit() override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override;

protected:
    virtual AttachmentVertices* getAttachmentVertices(spRegionAttachment* attachment) const;
    virtual AttachmentVertices* getAttachmentVertices(spMeshAttachment* attachment) const;

    // The world vertices of a region (8 floats) or mesh attachment, in the scratch buffer grown to fit;
    // the float count, 0 for other attachments.
    int computeWorldVertices(spSlot* slot) const;
    // Frees what an earlier initialisation made, so a node can be initialised again.
    virtual void disposeSkeleton();
    // True when the skeleton must not be replaced now (its animation state is running); logged.
    virtual bool refusesReinitialisation() const { return false; }
    void initWithData(spSkeletonData* data);

    bool _ownsSkeletonData = false;
    spAtlas* _atlas = nullptr;
    spAttachmentLoader* _attachmentLoader = nullptr;
    qf::BlendFunc _blendFunc;
    mutable float* _worldVertices = nullptr;
    mutable int _worldVerticesCapacity = 0;
    bool _premultipliedAlpha = false;
    spSkeleton* _skeleton = nullptr;
    float _timeScale = 1;
    bool _debugSlots = false;
    bool _debugBones = false;
};

} // namespace spine
