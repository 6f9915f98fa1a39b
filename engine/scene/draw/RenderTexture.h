#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "renderer/CustomCommand.h"
#include "renderer/GroupCommand.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/VisitStorage.h"
#include "scene/Node.h"

#include <GLES2/gl2.h>

#include <functional>
#include <list>
#include <string>

namespace qf {

class Sprite;

// A node that owns an offscreen framebuffer with a colour texture (and optionally a depth or
// depth-stencil buffer) and shows that texture through a child sprite. Nodes visited between begin and
// end draw into the texture; with auto draw on, the node's other children do so every frame. The GL
// work runs inside render commands, drawn by end as they were visited (with an enclosing texture's
// end when begun inside its begin and end, with the frame when end comes during the frame's render
// or never), except clearStencil and newImage. Main thread only.
class RenderTexture : public Node {
public:
    // Called after a save with the render texture and the file's full path; the path is empty when
    // nothing was saved.
    using SaveCallback = std::function<void(RenderTexture*, const std::string&)>;

    // The depth-stencil formats (GL names) the texture's frame buffer can have: none, depth alone,
    // or depth with the stencil that clipping nodes drawn into the texture need. A stencil-only
    // format gives no frame buffer at all: the render buffer is attached as the depth buffer.
    enum DepthStencilFormat : GLuint {
        NONE = 0,
        DEPTH16 = 0x81A5,
        DEPTH24_STENCIL8 = 0x88F0,
    };

    // Autoreleased; null (logged) for a size that is not positive, too large for a texture or the
    // memory, or when the texture cannot be made.
    static RenderTexture* create(int width, int height);
    static RenderTexture* create(int width, int height, Texture2D::PixelFormat format);
    static RenderTexture* create(int width, int height, Texture2D::PixelFormat format, GLuint depthStencilFormat);

    RenderTexture();
    ~RenderTexture() override;

    // Sizes in points; the texture has them × the content scale factor in pixels.
    bool initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format);
    bool initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format, GLuint depthStencilFormat);

    // Nodes visited between begin and end draw into the texture, at end, each visit as the node was
    // then: what is done to them after, or freed, changes nothing in it. A begin while this texture's
    // begin of the same frame is still open, an end without an open begin, and an end while a texture
    // begun after this one is still open are ignored (logged); a begin left open ends with the frame.
    virtual void begin();
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                GLbitfield flags);
    virtual void end();
    // beginWithClear then end.
    void clear(float r, float g, float b, float a);
    virtual void clearDepth(float depthValue);
    // At once, in whatever framebuffer is bound.
    virtual void clearStencil(int stencilValue);

    // The texture's pixels, rows from the top when flipped, premultiplied as they were drawn; the
    // caller releases it. Null without a texture or when the pixels cannot be read (logged).
    Image* newImage(bool flipImage = true);
    // Saves at render time into the writable path: PNG (with straight alpha when asked, so that the
    // file loaded back draws as the texture does) for a name containing ".png" in any case, JPEG
    // without alpha (the colours as over black) otherwise. The file is replaced whole, and the next
    // load of it reads the new picture. False (logged), and no callback, for a name that
    // is empty, absolute or leaves the writable path, or when there is no writable path. Every save
    // that answered true, however many in a frame, is answered once: its callback gets the full path
    // once the file is written, or an empty path (logged) when it could not be written or its frame
    // was dropped undrawn. The texture and the callback are kept until then, whatever happens to the
    // texture meanwhile.
    bool saveToFile(const std::string& fileName, bool isRGBA = true, SaveCallback callback = nullptr);
    bool saveToFile(const std::string& fileName, Image::Format format, bool isRGBA = true,
                    SaveCallback callback = nullptr);

    // Retained; not made a child (nor the old one removed).
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);
    // The projection in force at begin is kept.
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
    void setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport);

    bool isAutoDraw() const { return _autoDraw; }
    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }
    float getClearDepth() const { return _clearDepth; }
    void setClearDepth(float clearDepth) { _clearDepth = clearDepth; }
    int getClearStencil() const { return _clearStencil; }
    void setClearStencil(int clearStencil) { _clearStencil = clearStencil; }
    GLbitfield getClearFlags() const { return _clearFlags; }
    void setClearFlags(GLbitfield clearFlags) { _clearFlags = clearFlags; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    // Begin and end at visit time; openGroup is false (nothing queued) when refused. A group that
    // captures visits has every command queued in it copied with what it draws.
    bool isOpen() const;
    bool openGroup(bool capturesVisits);
    bool openWithClear(float r, float g, float b, float a, float depthValue, int stencilValue, GLbitfield flags);
    void closeGroup();
    // What the render-time steps of one begin draw with: the matrices captured by begin and the
    // clear settings.
    struct Steps {
        Mat4 projection;
        Mat4 transform;
        Color4F clearColor;
        float clearDepth;
        int clearStencil;
        GLbitfield clearFlags;
    };
    Steps currentSteps() const;
    // The render-time steps.
    void onBegin(const Steps& steps);
    void onEnd();
    static void onClear(const Steps& steps);
    static void onClearDepth(const Steps& steps);
    // A save waiting for the renderer: its command, its file and whom it answers.
    struct PendingSave {
        CustomCommand command;
        std::string fullPath;
        bool isRGBA = true;
        SaveCallback callback;
        bool answered = false;
    };
    void onSaveToFile(PendingSave* save);
    // Calls the save's callback once with path (empty when nothing was saved) and lets it go.
    void answerSave(PendingSave* save, const std::string& path);
    // Fits the projection to the texture.
    void applyTextureProjection();
    // The quirk of some mobile GPUs: the texture must be re-attached after a clear of a copy.
    void refreshQcomAttachment() const;
    // Queues the step (through the command, or a copy of it for this visit) at that order in the group.
    template <class Step>
    void queueStep(CustomCommand& own, float order, Step step);

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullviewPort;
    GLuint _FBO = 0;
    GLuint _depthRenderBuffer = 0;
    GLint _oldFBO = 0;
    GLint _oldViewport[4] = {};
    // How alpha was blended in the target drawn into before (an enclosing texture's, or the screen's).
    bool _oldAlphaAsCoverage = false;
    // Also held by the sprite; kept here so that a replaced sprite cannot take it away.
    RefPtr<Texture2D> _texture;
    RefPtr<Texture2D> _textureCopy;
    Texture2D::PixelFormat _pixelFormat = Texture2D::PixelFormat::RGBA8888;
    GLbitfield _clearFlags = 0;
    Color4F _clearColor = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    float _clearDepth = 0.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    // Open since a begin in the renderer's frame _openInFrame, with the group's queue, the command
    // that ends it and where the copies made for its visits start.
    bool _open = false;
    uint64_t _openInFrame = 0;
    int _openGroupID = -1;
    CustomCommand* _openEndCommand = nullptr;
    VisitStorage::Mark _copiesSince;
    // Opened inside another texture's begin and end, and so drawn with it.
    bool _drawnWithEnclosing = false;
    // The line saying it was visited into itself is logged once a begin.
    bool _toldVisitedIntoItself = false;
    RefPtr<Sprite> _sprite;
    GroupCommand _groupCommand;
    CustomCommand _beginWithClearCommand;
    CustomCommand _clearDepthCommand;
    CustomCommand _clearCommand;
    CustomCommand _beginCommand;
    CustomCommand _endCommand;
    // Until the renderer's queues that hold them are emptied; a list, as the renderer holds each
    // command by its address.
    std::list<PendingSave> _pendingSaves;
    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

} // namespace qf
