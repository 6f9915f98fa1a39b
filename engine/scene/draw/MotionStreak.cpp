/*
 * Recent head positions are held in parallel arrays sharing one index, and _pointCount says how
 * much of each is live: per point one life, one position, two strip vertices, eight colour bytes
 * and four texture floats. The position setters only store the head; update then ages and compacts
 * the points, may append the head and refreshes the strip. draw queues a command that reads the
 * arrays at render time, or copies of them when the visit has to be kept. setFadeTime allocates
 * the arrays, so no point is recorded before it has run.
 */
#include "scene/draw/MotionStreak.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "core/math/Polyline.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <cmath>
#include <limits>
#include <new>

namespace qf {

namespace {

// Updates per second the point capacity is sized for.
constexpr float kUpdatesPerSecond = 60.0f;
// Beyond it the arrays of a long fade time would not be allocated in one piece.
constexpr double kMaxPoints = 1 << 24;

template <class T>
std::unique_ptr<T[]> allocateArray(size_t count)
{
    // A failed allocation gives null instead of throwing, and the trailing parentheses zero the
    // floats and bytes.
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

} // namespace

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    return createAutoreleased<MotionStreak>(
        [&](MotionStreak* streak) { return streak->initWithFade(fade, minSeg, stroke, color, texture); });
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path)
{
    return createAutoreleased<MotionStreak>(
        [&](MotionStreak* streak) { return streak->initWithFade(fade, minSeg, stroke, color, path); });
}

MotionStreak::MotionStreak()
{
    // The look is read when the command runs, not when it is queued, so it matches the arrays at
    // the render.
    _customCommand.func = [this] { onDraw(_customCommand.getTransform(), currentLook()); };
}

MotionStreak::~MotionStreak() = default;

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path)
{
    Texture2D* texture = _director ? _director->getTextureCache()->addImage(path) : nullptr;
    if (!texture) {
        log("MotionStreak: the texture \"%s\" could not be loaded; the streak draws nothing", path.c_str());
    }
    // A failed load still initialises the streak: points are recorded, and a texture set later
    // makes them visible.
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    // Qualified on purpose: the override would store a head position and leave the node where it
    // is.
    Node::setPosition(Vec2::ZERO);
    setAnchorPoint(Vec2::ZERO);
    setIgnoreAnchorPointForPosition(true);
    _startingPositionInitialized = false;
    _positionR = Vec2::ZERO;
    _fastMode = true;
    _stroke = stroke;
    // Must follow the assignment of _stroke, from which -1 derives the length.
    setMinSeg(minSeg);
    setFadeTime(fade);
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR));
    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

// Replaces all arrays, so the counts go back to 0 with them. A fade of 0.5 gives a _fadeDelta of 2
// and floor(30) + 2 = 32 points, hence 64 vertices, 256 colour bytes and 128 texture floats.
void MotionStreak::setFadeTime(float fade)
{
    // A fade of no time (or a negative or undefined one) lets every point die at its first update.
    const bool fades = fade > 0.0f;
    _fadeDelta = fades ? 1.0f / fade : std::numeric_limits<float>::infinity();
    _pointCount = 0;
    _previousPointCount = 0;
    const double points = fades ? std::floor(static_cast<double>(fade) * kUpdatesPerSecond) + 2.0 : 2.0;
    // Compared while still a double, because casting a value too large for unsigned int is
    // undefined.
    _maxPoints = points > kMaxPoints ? 0 : static_cast<unsigned int>(points);

    _pointState = allocateArray<float>(_maxPoints);
    _pointVertexes = allocateArray<Vec2>(_maxPoints);
    _vertices = allocateArray<Vec2>(_maxPoints * 2);
    _colorPointer = allocateArray<uint8_t>(_maxPoints * 8);
    _texCoords = allocateArray<float>(_maxPoints * 4);
    if (_maxPoints == 0 || !_pointState || !_pointVertexes || !_vertices || !_colorPointer || !_texCoords) {
        log("MotionStreak: no room for the points of a %g-second fade; the streak records none", fade);
        // With no capacity shouldAppendHead refuses every point, so a null array is never indexed.
        _maxPoints = 0;
    }
}

float MotionStreak::getFadeTime() const
{
    // An infinite _fadeDelta reads back as 0, whatever non-positive fade was given.
    return 1.0f / _fadeDelta;
}

void MotionStreak::setMinSeg(float minSeg)
{
    // The stroke is read at this call only; a later setStroke leaves the length alone. A stroke of
    // 10 with -1 gives length 2, stored as 4.
    const float length = minSeg == -1.0f ? _stroke / 5.0f : minSeg;
    _minSeg = length * length;
}

void MotionStreak::setTexture(Texture2D* texture)
{
    replaceTied(this, &_texture, texture, TieReason::Texture, keepScriptObjects);
}

void MotionStreak::reset()
{
    // _previousPointCount may stay: texture coordinates depend on the count alone, so those last
    // written still fit that count.
    _pointCount = 0;
}

void MotionStreak::tintWithColor(const Color3B& color)
{
    setColor(color);
    for (unsigned int i = 0; i < _pointCount * 2; ++i) {
        // The fourth byte is the alpha that ageAndCompact maintains, so it is skipped.
        uint8_t* vertexColor = &_colorPointer[i * 4];
        vertexColor[0] = color.r;
        vertexColor[1] = color.g;
        vertexColor[2] = color.b;
    }
}

// The head position

void MotionStreak::setPosition(const Vec2& position)
{
    _startingPositionInitialized = true;
    _positionR = position;
}

void MotionStreak::setPosition(float x, float y)
{
    setPosition(Vec2(x, y));
}

const Vec2& MotionStreak::getPosition() const
{
    return _positionR;
}

void MotionStreak::getPosition(float* x, float* y) const
{
    *x = _positionR.x;
    *y = _positionR.y;
}

void MotionStreak::setPositionX(float x)
{
    // One coordinate is enough to start recording; the other keeps its last value.
    _startingPositionInitialized = true;
    _positionR.x = x;
}

float MotionStreak::getPositionX() const
{
    return _positionR.x;
}

void MotionStreak::setPositionY(float y)
{
    _startingPositionInitialized = true;
    _positionR.y = y;
}

float MotionStreak::getPositionY() const
{
    return _positionR.y;
}

// Updating

void MotionStreak::update(float dt)
{
    // Without this the streak would start with a point at the origin before any position was set.
    if (!_startingPositionInitialized) {
        return;
    }
    // Ageing comes first: it frees slots before the capacity check, and a new head keeps its full
    // life for this frame.
    ageAndCompact(dt);
    if (shouldAppendHead()) {
        appendHead();
    }
    if (!_fastMode) {
        qfVertexLineToPolygon(_pointVertexes.get(), _stroke, _vertices.get(), 0, _pointCount);
    }
    // One point dropped and one appended leave the count, and so the coordinates, unchanged.
    if (_pointCount > 0 && _pointCount != _previousPointCount) {
        writeTextureCoordinates();
        _previousPointCount = _pointCount;
    }
}

void MotionStreak::ageAndCompact(float dt)
{
    // A pause (dt 0) costs no life, even when every point dies at once (infinite fade delta).
    const float lifeLost = dt > 0.0f ? _fadeDelta * dt : 0.0f;
    unsigned int dropped = 0;
    for (unsigned int i = 0; i < _pointCount; ++i) {
        _pointState[i] -= lifeLost;
        if (_pointState[i] <= 0.0f) {
            ++dropped;
            continue;
        }
        // Survivors slide forward over the dead: with the first of four points gone, 1, 2, 3 move
        // to 0, 1, 2. As to never exceeds i, no unread point is overwritten.
        const unsigned int to = i - dropped;
        if (dropped > 0) {
            _pointState[to] = _pointState[i];
            _pointVertexes[to] = _pointVertexes[i];
            // Fast mode does not recompute old vertices, so they must move with their point.
            _vertices[to * 2] = _vertices[i * 2];
            _vertices[to * 2 + 1] = _vertices[i * 2 + 1];
            for (unsigned int channel = 0; channel < 3; ++channel) {
                _colorPointer[to * 8 + channel] = _colorPointer[i * 8 + channel];
                _colorPointer[to * 8 + 4 + channel] = _colorPointer[i * 8 + 4 + channel];
            }
        }
        // Life here is above 0 and at most 1, so the product fits a byte: 0.5 gives 127.
        const auto alpha = static_cast<uint8_t>(_pointState[to] * 255.0f);
        _colorPointer[to * 8 + 3] = alpha;
        _colorPointer[to * 8 + 7] = alpha;
    }
    _pointCount -= dropped;
}

bool MotionStreak::shouldAppendHead() const
{
    if (_pointCount >= _maxPoints) {
        return false;
    }
    if (_pointCount == 0) {
        return true;
    }
    // Both sides are squared. With a _minSeg of 0 even a resting head is appended, since 0 < 0 is
    // false.
    if (_pointVertexes[_pointCount - 1].distanceSquared(_positionR) < _minSeg) {
        return false;
    }
    // Also keeps the head off the point before last, as when it doubles back. For a length of 2,
    // _minSeg is 4 and that distance must reach √8, about 2.83.
    return !(_pointCount > 1 && _pointVertexes[_pointCount - 2].distanceSquared(_positionR) < _minSeg * 2.0f);
}

// Relies on shouldAppendHead having found a free slot; the index is not checked here.
void MotionStreak::appendHead()
{
    const unsigned int index = _pointCount;
    _pointVertexes[index] = _positionR;
    _pointState[index] = 1.0f;
    for (unsigned int vertex = 0; vertex < 2; ++vertex) {
        uint8_t* color = &_colorPointer[index * 8 + vertex * 4];
        color[0] = _displayedColor.r;
        color[1] = _displayedColor.g;
        color[2] = _displayedColor.b;
        color[3] = 255;
    }
    if (_fastMode && index > 0) {
        // A lone point has no direction to give its strip width, so the first two points get their
        // vertices together.
        if (index == 1) {
            qfVertexLineToPolygon(_pointVertexes.get(), _stroke, _vertices.get(), 0, 2);
        } else {
            qfVertexLineToPolygon(_pointVertexes.get(), _stroke, _vertices.get(), index, 1);
        }
    }
    ++_pointCount;
}

void MotionStreak::writeTextureCoordinates()
{
    // The caller ensures a count above 0. Four points get 0, 0.25, 0.5 and 0.75 along the streak;
    // 1 is never reached.
    const float step = 1.0f / static_cast<float>(_pointCount);
    for (unsigned int i = 0; i < _pointCount; ++i) {
        float* coordinates = &_texCoords[i * 4];
        coordinates[0] = 0.0f;
        coordinates[1] = step * static_cast<float>(i);
        coordinates[2] = 1.0f;
        coordinates[3] = step * static_cast<float>(i);
    }
}

// Drawing

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A strip needs at least two points, that is four vertices.
    if (_pointCount <= 1 || !_texture || !renderer) {
        return;
    }
    CustomCommand& command = renderer->commandForVisit(_customCommand);
    command.init(_globalZOrder, transform, flags);
    command.setOwner(this);
    // The node's own command keeps the function set in the constructor; only a visit copy needs
    // its own data.
    if (!command.isVisitCopy()) {
        renderer->addCommand(&command);
        return;
    }
    // Drawn later than the streak may move on: the strip this visit shows is kept (or, when memory
    // runs out, not drawn).
    VisitStorage& storage = renderer->getVisitStorage();
    const size_t points = _pointCount;
    Look look = currentLook();
    look.vertices = static_cast<const Vec2*>(storage.keep(look.vertices, sizeof(Vec2) * 2 * points));
    look.texCoords = static_cast<const float*>(storage.keep(look.texCoords, sizeof(float) * 4 * points));
    look.colors = static_cast<const uint8_t*>(storage.keep(look.colors, 8 * points));
    struct Kept {
        Mat4 transform;
        Look look;
    };
    const Kept* kept = look.vertices && look.texCoords && look.colors ? storage.copyValue(Kept{transform, look})
                                                                        : nullptr;
    if (kept) {
        command.func = [this, kept] { onDraw(kept->transform, kept->look); };
        // The kept look holds just the texture's GL name, which does not keep the texture alive.
        renderer->holdUntilDrawn(_texture.get());
        renderer->addCommand(&command);
    }
}

MotionStreak::Look MotionStreak::currentLook() const
{
    return {_vertices.get(), _texCoords.get(), _colorPointer.get(), static_cast<GLsizei>(_pointCount * 2),
            _texture ? _texture->getName() : 0, _blendFunc};
}

void MotionStreak::onDraw(const Mat4& transform, const Look& look)
{
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins(transform);
    GL::bindVAO(0);
    // With no buffer bound, the attribute pointers below are read as client memory addresses
    // rather than buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    GL::blendFunc(look.blendFunc.src, look.blendFunc.dst);
    GL::bindTexture2D(look.texture);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, look.vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, look.texCoords);
    // GL_TRUE maps the bytes 0 to 255 onto 0 to 1 for the shader.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, look.colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, look.vertexCount);
    if (Renderer* renderer = _director ? _director->getRenderer() : nullptr) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(look.vertexCount);
    }
}

} // namespace qf
