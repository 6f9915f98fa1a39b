#include "scene/draw/RenderTexture.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/math/Utils.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>

namespace qf {

namespace {

constexpr size_t kBytesPerPixel = 4;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

bool hasQcomQuirk()
{
    const Configuration* configuration = Configuration::getInstance();
    return configuration && configuration->checkForGLExtension("GL_QCOM");
}

// Width × height × 4 bytes, or 0 when that does not fit memory sizes.
size_t pixelBytes(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    return w > SIZE_MAX / kBytesPerPixel / h ? 0 : w * h * kBytesPerPixel;
}

// A zero-filled texture of the buffer size, whose content size is width × height pixels.
Texture2D* makeTexture(const unsigned char* zeros, size_t length, Texture2D::PixelFormat format, int bufferWidth,
                       int bufferHeight, int width, int height)
{
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) {
        return nullptr;
    }
    if (!texture->initWithData(zeros, static_cast<ssize_t>(length), format, bufferWidth, bufferHeight,
                               Size(static_cast<float>(width), static_cast<float>(height)))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

} // namespace

RenderTexture* RenderTexture::create(int width, int height)
{
    return create(width, height, Texture2D::PixelFormat::RGBA8888, 0);
}

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format)
{
    return create(width, height, format, 0);
}

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format, GLuint depthStencilFormat)
{
    return createAutoreleased<RenderTexture>([&](RenderTexture* texture) {
        return texture->initWithWidthAndHeight(width, height, format, depthStencilFormat);
    });
}

RenderTexture::RenderTexture()
{
    for (RenderCommand* command : std::initializer_list<RenderCommand*>{
             &_groupCommand, &_beginWithClearCommand, &_clearDepthCommand, &_clearCommand, &_beginCommand,
             &_endCommand}) {
        command->setOwner(this);
    }
}

RenderTexture::~RenderTexture()
{
    if (_FBO) {
        glDeleteFramebuffers(1, &_FBO);
    }
    if (_depthRenderBuffer) {
        glDeleteRenderbuffers(1, &_depthRenderBuffer);
    }
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format)
{
    return initWithWidthAndHeight(width, height, format, 0);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2D::PixelFormat format,
                                           GLuint depthStencilFormat)
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    const double widthInPixels = static_cast<double>(width) * scale;
    const double heightInPixels = static_cast<double>(height) * scale;
    const Configuration* configuration = Configuration::getInstance();
    const int maxSize = configuration && configuration->getMaxTextureSize() > 0 ? configuration->getMaxTextureSize()
                                                                                : 16384;
    if (!(widthInPixels >= 1.0 && heightInPixels >= 1.0 && widthInPixels <= maxSize && heightInPixels <= maxSize)) {
        log("RenderTexture: a size of %d × %d points cannot be a texture (at most %d pixels a side)", width, height,
            maxSize);
        return false;
    }
    _rtTextureRect = Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    _fullRect = _rtTextureRect;
    const int pixelsWide = static_cast<int>(widthInPixels);
    const int pixelsHigh = static_cast<int>(heightInPixels);
    _fullviewPort = Rect(0.0f, 0.0f, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));

    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    const bool npot = configuration && configuration->supportsNPOT();
    const int bufferWide = npot ? pixelsWide : static_cast<int>(qfNextPOT(static_cast<uint32_t>(pixelsWide)));
    const int bufferHigh = npot ? pixelsHigh : static_cast<int>(qfNextPOT(static_cast<uint32_t>(pixelsHigh)));
    const size_t length = pixelBytes(bufferWide, bufferHigh);
    const PixelBuffer zeros(static_cast<unsigned char*>(length ? std::calloc(length, 1) : nullptr));
    if (!zeros) {
        log("RenderTexture: no memory for %d × %d pixels", bufferWide, bufferHigh);
        return false;
    }

    _pixelFormat = format;
    Texture2D* texture = makeTexture(zeros.get(), length, format, bufferWide, bufferHigh, pixelsWide, pixelsHigh);
    if (!texture) {
        log("RenderTexture: the texture of %d × %d pixels could not be made", bufferWide, bufferHigh);
        return false;
    }
    _texture = texture;
    texture->release();

    GLint oldRenderBuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderBuffer);
    if (hasQcomQuirk()) {
        Texture2D* copy = makeTexture(zeros.get(), length, format, bufferWide, bufferHigh, pixelsWide, pixelsHigh);
        if (!copy) {
            _texture.reset();
            return false;
        }
        _textureCopy = copy;
        copy->release();
    }

    glGenFramebuffers(1, &_FBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    if (depthStencilFormat != 0) {
        glGenRenderbuffers(1, &_depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, _depthRenderBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, bufferWide, bufferHigh);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
        if (depthStencilFormat == DEPTH24_STENCIL8) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRenderBuffer);
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("RenderTexture: the framebuffer cannot be drawn into (status 0x%x)", status);
        return false;
    }

    _texture->setAliasTexParameters();
    Sprite* sprite = Sprite::createWithTexture(_texture);
    if (!sprite) {
        return false;
    }
    setSprite(sprite);
    sprite->setFlippedY(true);
    sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    sprite->setOpacityModifyRGB(true);
    _autoDraw = false;
    addChild(sprite);
    return true;
}

void RenderTexture::setSprite(Sprite* sprite)
{
    if (sprite) {
        linkToScript(sprite, TieReason::Part);
    }
    // The same sprite again stays tied.
    if (_sprite && _sprite != sprite) {
        unlinkFromScript(_sprite, TieReason::Part);
    }
    _sprite = sprite;
}

void RenderTexture::setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport)
{
    _rtTextureRect.origin = rtBegin;
    _fullRect = fullRect;
    _fullviewPort = fullViewport;
}

// Begin and end, queued at visit time

namespace {

// The texture's own steps open and close its group, whatever global orders what is drawn in it has.
constexpr float kFirstInGroup = std::numeric_limits<float>::lowest();
constexpr float kLastInGroup = std::numeric_limits<float>::max();

} // namespace

template <class Step>
void RenderTexture::queueStep(CustomCommand& own, float order, Step step)
{
    Renderer* renderer = _director->getRenderer();
    CustomCommand& command = renderer->commandForVisit(own);
    command.init(order);
    // Drawn with an enclosing texture, after the game may begin this one again, the step keeps what
    // it draws with (unless memory runs out: logged).
    const Steps* kept = _drawnWithEnclosing ? renderer->getVisitStorage().copyValue(currentSteps()) : nullptr;
    if (kept) {
        command.func = [step, kept] { step(*kept); };
    } else {
        command.func = [this, step] { step(currentSteps()); };
    }
    renderer->addCommand(&command);
}

RenderTexture::Steps RenderTexture::currentSteps() const
{
    return {_projectionMatrix, _transformMatrix, _clearColor, _clearDepth, _clearStencil, _clearFlags};
}

void RenderTexture::applyTextureProjection()
{
    Director* director = Director::getInstance();
    director->setProjection(director->getProjection());
    const Size window = director->getWinSizeInPixels();
    const Size texture = _texture->getContentSizeInPixels();
    const float widthRatio = window.width / texture.width;
    const float heightRatio = window.height / texture.height;
    Mat4 orthographic;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                      1.0f / heightRatio, -1.0f, 1.0f, &orthographic);
    director->multiplyMatrix(Director::MatrixStackKind::PROJECTION, orthographic);
}

bool RenderTexture::isOpen() const
{
    // The renderer starts every frame from the main queue: a begin left open in an earlier frame is over.
    return _open && _director && _openInFrame == _director->getRenderer()->getRenderedFrames();
}

bool RenderTexture::openGroup(bool capturesVisits)
{
    if (!_texture || !_director) {
        return false;
    }
    if (isOpen()) {
        // Its group command would be filed into its own queue, which the renderer would walk for ever.
        log("RenderTexture: begin called again before end; the second begin is ignored");
        return false;
    }
    _director->pushMatrix(Director::MatrixStackKind::PROJECTION);
    _projectionMatrix = _director->getMatrix(Director::MatrixStackKind::PROJECTION);
    _director->pushMatrix(Director::MatrixStackKind::MODELVIEW);
    _transformMatrix = _director->getMatrix(Director::MatrixStackKind::MODELVIEW);
    if (!_keepMatrix) {
        applyTextureProjection();
    }
    // What is visited until end draws into the texture, and is culled against it.
    Renderer::pushVisibleProjection(_director->getMatrix(Director::MatrixStackKind::PROJECTION));

    Renderer* renderer = _director->getRenderer();
    // Inside another texture's begin and end, this one is drawn with it, in the order visited: what
    // that one holds of this texture's sprite is this texture as it was at each visit.
    _drawnWithEnclosing = renderer->isCapturingVisits();
    GroupCommand& group = renderer->commandForVisit(_groupCommand);
    group.init(_globalZOrder);
    renderer->addCommand(&group);
    // Every copy made from here until end is filed into the group, and goes once end has drawn it.
    _copiesSince = renderer->getVisitStorage().mark();
    // Ready to be filed by the renderer should end never come: the frame then still leaves the texture.
    CustomCommand& endCommand = renderer->commandForVisit(_endCommand);
    endCommand.init(kLastInGroup);
    endCommand.func = [this] { onEnd(); };
    renderer->pushGroup(group.getRenderQueueID(), &endCommand, capturesVisits);
    queueStep(_beginCommand, kFirstInGroup, [this](const Steps& steps) { onBegin(steps); });
    _openGroupID = group.getRenderQueueID();
    _openEndCommand = &endCommand;
    _open = true;
    _toldVisitedIntoItself = false;
    _openInFrame = renderer->getRenderedFrames();
    return true;
}

void RenderTexture::closeGroup()
{
    _open = false;
    Renderer* renderer = _director->getRenderer();
    renderer->addCommand(_openEndCommand);
    renderer->popGroup();
    _director->popMatrix(Director::MatrixStackKind::PROJECTION);
    _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    Renderer::popVisibleProjection();
    // The texture gets what was visited as it was then: a map moved for a minimap and put back, or
    // a node freed, before the frame renders changes nothing in it.
    if (!_drawnWithEnclosing) {
        renderer->renderGroupNow(_openGroupID, &_copiesSince);
    }
}

bool RenderTexture::openWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                  GLbitfield flags)
{
    if (!openGroup(true)) {
        return false;
    }
    _clearColor = Color4F(r, g, b, a);
    _clearDepth = depthValue;
    _clearStencil = stencilValue;
    _clearFlags = flags;
    queueStep(_beginWithClearCommand, kFirstInGroup, [](const Steps& steps) { onClear(steps); });
    return true;
}

void RenderTexture::begin()
{
    // The game may change what it visits before end: every visit is kept as it was.
    openGroup(true);
}

void RenderTexture::end()
{
    if (!_texture || !_director) {
        return;
    }
    if (!isOpen()) {
        // Popping would close whatever group is open around it.
        log("RenderTexture: end called without begin; ignored");
        return;
    }
    if (!_director->getRenderer()->isInnermostGroup(_openGroupID)) {
        // Popping would close the group opened after it (another texture's begin without its end
        // yet), which would then be ended again by its own end.
        log("RenderTexture: end called before the end of a render texture begun after this one's begin; "
            "ignored (end the inner one first, or both end with the frame)");
        return;
    }
    closeGroup();
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a, 0.0f, 0, GL_COLOR_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue)
{
    beginWithClear(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue)
{
    beginWithClear(r, g, b, a, depthValue, stencilValue,
                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                   GLbitfield flags)
{
    openWithClear(r, g, b, a, depthValue, stencilValue, flags);
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    if (openWithClear(r, g, b, a, 0.0f, 0, GL_COLOR_BUFFER_BIT)) {
        closeGroup();
    }
}

void RenderTexture::clearDepth(float depthValue)
{
    if (openGroup(false)) {
        _clearDepth = depthValue;
        queueStep(_clearDepthCommand, kFirstInGroup, [](const Steps& steps) { onClearDepth(steps); });
        closeGroup();
    }
}

void RenderTexture::clearStencil(int stencilValue)
{
    GLint previous = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &previous);
    glClearStencil(stencilValue);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(previous);
}

// The steps at render time

void RenderTexture::onBegin(const Steps& steps)
{
    // The viewport of the target drawn into before: the window's, or an outer texture's.
    glGetIntegerv(GL_VIEWPORT, _oldViewport);
    Director* director = Director::getInstance();
    _oldProjMatrix = director->getMatrix(Director::MatrixStackKind::PROJECTION);
    director->loadMatrix(Director::MatrixStackKind::PROJECTION, steps.projection);
    _oldTransMatrix = director->getMatrix(Director::MatrixStackKind::MODELVIEW);
    director->loadMatrix(Director::MatrixStackKind::MODELVIEW, steps.transform);
    if (!_keepMatrix) {
        applyTextureProjection();
    }

    const float viewportX = (_fullRect.origin.x - _rtTextureRect.origin.x) * _fullviewPort.size.width /
                            _fullRect.size.width;
    const float viewportY = (_fullRect.origin.y - _rtTextureRect.origin.y) * _fullviewPort.size.height /
                            _fullRect.size.height;
    glViewport(static_cast<GLint>(viewportX), static_cast<GLint>(viewportY),
               static_cast<GLsizei>(_fullviewPort.size.width), static_cast<GLsizei>(_fullviewPort.size.height));

    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
    refreshQcomAttachment();
    // The texture holds premultiplied paint (its sprite shows it so): what is drawn into it keeps its alpha.
    _oldAlphaAsCoverage = GL::isAlphaBlendedAsCoverage();
    GL::setAlphaBlendedAsCoverage(true);
}

void RenderTexture::refreshQcomAttachment() const
{
    if (!_textureCopy || !hasQcomQuirk()) {
        return;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _textureCopy->getName(), 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
}

void RenderTexture::onEnd()
{
    Director* director = Director::getInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    GL::setAlphaBlendedAsCoverage(_oldAlphaAsCoverage);
    glViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]);
    director->loadMatrix(Director::MatrixStackKind::PROJECTION, _oldProjMatrix);
    director->loadMatrix(Director::MatrixStackKind::MODELVIEW, _oldTransMatrix);
    if (_open) {
        // The frame ended it (an exception between begin and end, say): the matrices its begin
        // pushed go too.
        log("RenderTexture: begin() had no end() by the end of the frame; what was drawn after it went into the "
            "render texture, not the screen");
        _open = false;
        director->popMatrix(Director::MatrixStackKind::PROJECTION);
        director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
}

void RenderTexture::onClear(const Steps& steps)
{
    GLfloat oldColor[4] = {};
    GLfloat oldDepth = 0.0f;
    GLint oldStencil = 0;
    const GLbitfield flags = steps.clearFlags;
    if (flags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
        glClearColor(steps.clearColor.r, steps.clearColor.g, steps.clearColor.b, steps.clearColor.a);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepthf(steps.clearDepth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(steps.clearStencil);
    }
    glClear(flags);
    if (flags & GL_COLOR_BUFFER_BIT) {
        glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glClearDepthf(oldDepth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glClearStencil(oldStencil);
    }
}

void RenderTexture::onClearDepth(const Steps& steps)
{
    GLfloat oldDepth = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
    glClearDepthf(steps.clearDepth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepthf(oldDepth);
}

// Drawing

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Visited (itself or through a parent) between its own begin and end: its sprite would read the
    // texture it draws into, which GL leaves undefined.
    const bool intoItself = isOpen();
    if (intoItself && !_toldVisitedIntoItself) {
        _toldVisitedIntoItself = true;
        log("RenderTexture: visited between its own begin() and end(); a render texture cannot draw itself into "
            "itself, so it is left out of what is drawn into it (visit it after end())");
    }
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (_director) {
        _director->pushMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    }
    if (_sprite && !intoItself) {
        _sprite->visit(renderer, _modelViewTransform, flags);
    }
    if (!intoItself) {
        draw(renderer, _modelViewTransform, flags);
    }
    if (_director) {
        _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    }
    endVisit(renderer);
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_autoDraw || !_texture || !_director) {
        return;
    }
    // Nothing runs between this visit and the draw at end: the children's own commands serve.
    if (!openGroup(false)) {
        return;
    }
    queueStep(_clearCommand, kFirstInGroup, [](const Steps& steps) { onClear(steps); });
    sortAllChildren();
    for (size_t index = 0; index < _children.size(); ++index) {
        Node* child = _children.at(index);
        if (child != _sprite.get()) {
            child->visit(renderer, transform, flags);
        }
    }
    closeGroup();
}

// Reading back and saving

Image* RenderTexture::newImage(bool flipImage)
{
    if (!_texture) {
        return nullptr;
    }
    const Size size = _texture->getContentSizeInPixels();
    const auto width = static_cast<int>(size.width);
    const auto height = static_cast<int>(size.height);
    const size_t length = pixelBytes(width, height);
    if (length == 0 || length > static_cast<size_t>(SSIZE_MAX)) {
        log("RenderTexture: %d × %d pixels cannot be read back", width, height);
        return nullptr;
    }
    auto* image = new (std::nothrow) Image();
    if (!image) {
        return nullptr;
    }
    const PixelBuffer read(static_cast<unsigned char*>(std::malloc(length)));
    const PixelBuffer flipped(static_cast<unsigned char*>(flipImage ? std::malloc(length) : nullptr));
    if (!read || (flipImage && !flipped)) {
        log("RenderTexture: no memory to read back %d × %d pixels", width, height);
        return image;
    }

    GLint oldFBO = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _FBO);
    refreshQcomAttachment();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.get());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO));

    const unsigned char* pixels = read.get();
    if (flipImage) {
        const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
        for (int row = 0; row < height; ++row) {
            std::memcpy(flipped.get() + static_cast<size_t>(row) * rowBytes,
                        read.get() + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes);
        }
        pixels = flipped.get();
    }
    // What is drawn into the texture is blended as premultiplied colour (and the sprite shows it so):
    // the image says so, so that a save divides the colours back and a texture made from it blends alike.
    image->initWithRawData(pixels, static_cast<ssize_t>(length), width, height, 8, true);
    return image;
}

bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA, SaveCallback callback)
{
    std::string lowerCase = fileName;
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowerCase.find(".png") != std::string::npos) {
        return saveToFile(fileName, Image::Format::PNG, isRGBA, std::move(callback));
    }
    return saveToFile(fileName, Image::Format::JPG, false, std::move(callback));
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format /*format*/, bool isRGBA,
                               SaveCallback callback)
{
    FileUtils* files = FileUtils::getInstance();
    // The name is the game's: it may name a file in a folder of the writable path, nothing outside.
    const bool inside = !fileName.empty() && fileName.front() != '/' && files && !files->getWritablePath().empty() &&
                        !files->pathForChange(fileName).empty();
    if (!inside || !_texture || !_director) {
        log("RenderTexture: \"%s\" names no file inside the writable path; nothing is saved", fileName.c_str());
        return false;
    }
    const auto save = _pendingSaves.emplace(_pendingSaves.end());
    save->command.setOwner(this);
    save->fullPath = files->getWritablePath() + fileName;
    save->isRGBA = isRGBA;
    save->callback = std::move(callback);
    PendingSave* pending = &*save;
    save->command.init(_globalZOrder);
    save->command.func = [this, pending] { onSaveToFile(pending); };
    _director->getRenderer()->addCommand(&save->command);
    // The renderer runs the save after the scene may have let this texture go, or drops it undrawn
    // with its frame: the texture stays until then, and the save is answered either way.
    retain();
    _director->getRenderer()->whenQueuesEmptied([this, save] {
        if (!save->answered) {
            log("RenderTexture: the frame the save to \"%s\" waited for was dropped undrawn; nothing is saved",
                save->fullPath.c_str());
            answerSave(&*save, std::string());
        }
        _pendingSaves.erase(save);
        release();
    });
    return true;
}

void RenderTexture::onSaveToFile(PendingSave* save)
{
    Image* image = newImage(true);
    const bool saved = image && image->saveToFile(save->fullPath, !save->isRGBA);
    if (image) {
        image->release();
    }
    if (!saved) {
        log("RenderTexture: the image could not be saved to \"%s\"", save->fullPath.c_str());
    }
    answerSave(save, saved ? save->fullPath : std::string());
}

void RenderTexture::answerSave(PendingSave* save, const std::string& path)
{
    // The callback answers this save only: what it keeps goes once it has.
    save->answered = true;
    const SaveCallback callback = std::move(save->callback);
    save->callback = nullptr;
    if (callback) {
        callback(this, path);
    }
}

} // namespace qf
