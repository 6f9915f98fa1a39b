/*
 * Stores uniform and attribute values for one program and sends them to GL when the state is
 * applied. init() builds an entry for each of the program's user uniforms and attributes and marks
 * the state dirty; the next setter, lookup or apply call then refreshes the links to the program's
 * own records through updateUniformsAndAttributes(). Setters only store values, and apply() sends
 * them after making the program current. Two process-wide tables support this: the registered
 * auto-binding resolvers, and the states bound to each node, through which a dying node is
 * forgotten.
 */
#include "renderer/GLProgramState.h"

#include "core/base/ScriptTies.h"
#include "core/math/Mat4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramStateCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qf {

namespace {

// A function-local static exists as soon as the first resolver registers, even one constructed
// before main(), and it outlives resolvers that are static objects themselves.
std::vector<GLProgramState::AutoBindingResolver*>& autoBindingResolvers()
{
    static std::vector<GLProgramState::AutoBindingResolver*> resolvers;
    return resolvers;
}

// The states bound to each node, by node: a node's destruction clears its bindings. A node is bound
// to few states (most bindings are replaced by the next sprite that shares the state).
using StatesByNode = std::unordered_multimap<const Node*, GLProgramState*>;

StatesByNode& statesByBoundNode()
{
    // Allocated once and never deleted, so states and nodes destroyed during program exit can
    // still reach the table.
    static auto* states = new StatesByNode();
    return *states;
}

// Takes the entry of state's binding to node out of the table (empty when there is none).
StatesByNode::node_type extractBinding(const Node* node, const GLProgramState* state)
{
    StatesByNode& states = statesByBoundNode();
    const auto range = states.equal_range(node);
    const auto found =
        std::find_if(range.first, range.second, [state](const auto& entry) { return entry.second == state; });
    // extract() unlinks the entry without freeing it, which lets bindNode() change its key and
    // insert it again.
    return found != range.second ? states.extract(found) : StatesByNode::node_type();
}

// Gives the attribute's bit in the 32-bit enable mask: index 3 gives 8. A null attribute or an
// index of 32 or more gives 0, since shifting a 32-bit value that far is undefined.
uint32_t attributeBit(const VertexAttrib* attribute)
{
    return attribute && attribute->index < 32 ? 1u << attribute->index : 0u;
}

} // namespace

GLProgramState::AutoBindingResolver::AutoBindingResolver()
{
    autoBindingResolvers().push_back(this);
}

GLProgramState::AutoBindingResolver::~AutoBindingResolver()
{
    auto& resolvers = autoBindingResolvers();
    resolvers.erase(std::remove(resolvers.begin(), resolvers.end(), this), resolvers.end());
}

GLProgramState* GLProgramState::create(GLProgram* program)
{
    if (!program) {
        return nullptr;
    }
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) {
        return nullptr;
    }
    state->init(program);
    state->autorelease();
    return state;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& programName)
{
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgram* program = programs ? programs->getGLProgram(programName) : nullptr;
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program)
{
    GLProgramStateCache* states = GLProgramStateCache::getInstance();
    return states ? states->getGLProgramState(program) : nullptr;
}

// The key joins the three parts with plus signs, so "a.vert", "a.frag" and "FOG" give
// "a.vert+a.frag+FOG". The same files with other defines are therefore a separate program. Only
// the program is shared between calls; each call makes its own state.
GLProgramState* GLProgramState::getOrCreateWithShaders(const std::string& vertexFilename,
                                                       const std::string& fragmentFilename,
                                                       const std::string& compileTimeDefines)
{
    GLProgramCache* programs = GLProgramCache::getInstance();
    if (!programs) {
        return nullptr;
    }
    const std::string key = vertexFilename + "+" + fragmentFilename + "+" + compileTimeDefines;
    GLProgram* program = programs->getGLProgram(key);
    if (!program) {
        program = GLProgram::createWithFilenames(vertexFilename, fragmentFilename, compileTimeDefines);
        if (!program) {
            return nullptr;
        }
        programs->addGLProgram(program, key);
    }
    return create(program);
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState()
{
    // Takes this state out of the node table; otherwise forgetBoundNode() would later write to a
    // destroyed state.
    bindNode(nullptr);
    if (_glprogram) {
        _glprogram->release();
    }
}

GLProgramState* GLProgramState::clone() const
{
    auto* copy = new (std::nothrow) GLProgramState();
    if (!copy) {
        return nullptr;
    }
    // The uniforms' callbacks become the copy's own.
    CallbackCopy copying;
    copying.into(copy);
    copy->_glprogram = _glprogram;
    if (_glprogram) {
        keepScriptObjects(copy, _glprogram, TieReason::Program);
        _glprogram->retain();
    }
    copy->_attributes = _attributes;
    copy->_vertexAttribsFlags = _vertexAttribsFlags;
    // The copied values may point at uniform and attribute records inside the program; the copy
    // retains that same program, so they refer to the same records as the source's.
    copy->_uniformsByName = _uniformsByName;
    copy->_uniforms = _uniforms;
    // A refresh still pending in the source stays pending in the copy, which then does its own.
    copy->_uniformAttributeValueDirty = _uniformAttributeValueDirty;
    copy->_textureUnitIndex = _textureUnitIndex;
    copy->_boundTextureUnits = _boundTextureUnits;
    // The bindings are copied but the node is not, so they are resolved for the copy once
    // setNodeBinding() gives it a node.
    copy->_autoBindings = _autoBindings;
    copy->autorelease();
    return copy;
}

// Null is refused before anything changes. Entries are added with emplace, which keeps what is
// already there, so switching to another program needs resetGLProgram() first, as setGLProgram()
// does.
bool GLProgramState::init(GLProgram* program)
{
    if (!program) {
        return false;
    }
    retieScriptObjects(this, _glprogram, program, TieReason::Program, keepScriptObjects);
    // Retaining before releasing keeps the program alive when it is the one already held and this
    // state has its last reference.
    program->retain();
    if (_glprogram) {
        _glprogram->release();
    }
    _glprogram = program;

    for (auto& entry : program->_vertexAttribs) {
        _attributes.emplace(entry.first, VertexAttribValue(&entry.second));
    }
    for (auto& entry : program->_userUniforms) {
        Uniform& uniform = entry.second;
        // Values are stored by location and names map to locations, so the setters by name and by
        // location reach the same value.
        _uniforms.emplace(uniform.location, UniformValue(&uniform, program));
        _uniformsByName[uniform.name] = uniform.location;
    }
    _uniformAttributeValueDirty = true;
    return true;
}

// Setting the current program again is a no-op that keeps all values. Null leaves the state empty,
// because init() refuses it after the reset.
void GLProgramState::setGLProgram(GLProgram* program)
{
    if (program != _glprogram) {
        resetGLProgram();
        init(program);
    }
}

// Leaves the state without program, values or node. The recorded auto-bindings stay, and the next
// setNodeBinding() resolves them against whatever program is set by then.
void GLProgramState::resetGLProgram()
{
    if (_glprogram) {
        // Untied while the reference is still held, since release() may destroy the program.
        untieScriptObjects(this, _glprogram, TieReason::Program);
        _glprogram->release();
        _glprogram = nullptr;
    }
    // Names, locations and texture units belong to the old program: kept, they would address the
    // wrong uniforms of the next one.
    _uniforms.clear();
    _attributes.clear();
    _uniformsByName.clear();
    _boundTextureUnits.clear();
    _vertexAttribsFlags = 0;
    bindNode(nullptr);
    // Goes together with clearing _boundTextureUnits: restarting the count while old units were
    // still recorded would give two uniforms the same unit.
    _textureUnitIndex = 4;
}

// The program has to come first, because GL uniform writes go to the program in use. A caller that
// runs applyUniforms() alone must have made the program current already.
void GLProgramState::apply(const Mat4& modelView)
{
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView)
{
    updateUniformsAndAttributes();
    if (_glprogram) {
        _glprogram->use();
        _glprogram->setUniformsForBuiltins(modelView);
    }
}

void GLProgramState::applyAttributes(bool applyAttribFlags)
{
    updateUniformsAndAttributes();
    if (_vertexAttribsFlags == 0) {
        return;
    }
    // Without the flag the caller is responsible for which arrays are enabled; the attribute
    // values are still applied below.
    if (applyAttribFlags) {
        GL::enableVertexAttribs(_vertexAttribsFlags);
    }
    for (auto& entry : _attributes) {
        entry.second.apply();
    }
}

void GLProgramState::applyUniforms()
{
    updateUniformsAndAttributes();
    for (auto& entry : _uniforms) {
        entry.second.apply();
    }
}

// Looks up every uniform and attribute again by name and rebuilds the enable mask. It runs once
// after init() and is then skipped until the state is dirty again. Without a program it returns
// with the flag still set, so the work waits for the next init().
void GLProgramState::updateUniformsAndAttributes()
{
    if (!_uniformAttributeValueDirty || !_glprogram) {
        return;
    }
    for (const auto& entry : _uniformsByName) {
        const auto value = _uniforms.find(entry.second);
        if (value != _uniforms.end()) {
            value->second.setUniform(_glprogram->getUniform(entry.first));
        }
    }
    // The mask is rebuilt from zero, so a bit remains only for an attribute that is enabled and
    // that the program still has.
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        VertexAttrib* attribute = _glprogram->getVertexAttrib(entry.first);
        entry.second.setVertexAttrib(attribute);
        if (entry.second.isEnabled()) {
            _vertexAttribsFlags |= attributeBit(attribute);
        }
    }
    _uniformAttributeValueDirty = false;
}

// Goes from name to location to value, and gives null if either step fails. The pointer refers to
// an element of _uniforms and stays valid until resetGLProgram() clears the map.
UniformValue* GLProgramState::findUniformValue(const std::string& uniformName)
{
    updateUniformsAndAttributes();
    const auto location = _uniformsByName.find(uniformName);
    if (location == _uniformsByName.end()) {
        return nullptr;
    }
    const auto value = _uniforms.find(location->second);
    return value != _uniforms.end() ? &value->second : nullptr;
}

UniformValue* GLProgramState::findUniformValue(GLint uniformLocation)
{
    updateUniformsAndAttributes();
    const auto value = _uniforms.find(uniformLocation);
    return value != _uniforms.end() ? &value->second : nullptr;
}

UniformValue* GLProgramState::getUniformValue(const std::string& uniformName)
{
    return findUniformValue(uniformName);
}

void GLProgramState::setUniformInt(const std::string& uniformName, int value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setInt(value);
    }
}

void GLProgramState::setUniformInt(GLint uniformLocation, int value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setInt(value);
    }
}

void GLProgramState::setUniformFloat(const std::string& uniformName, float value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setFloat(value);
    }
}

void GLProgramState::setUniformFloat(GLint uniformLocation, float value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setFloat(value);
    }
}

void GLProgramState::setUniformVec2(const std::string& uniformName, const Vec2& value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setVec2(value);
    }
}

void GLProgramState::setUniformVec2(GLint uniformLocation, const Vec2& value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setVec2(value);
    }
}

void GLProgramState::setUniformVec3(const std::string& uniformName, const Vec3& value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setVec3(value);
    }
}

void GLProgramState::setUniformVec3(GLint uniformLocation, const Vec3& value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setVec3(value);
    }
}

void GLProgramState::setUniformVec4(const std::string& uniformName, const Vec4& value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setVec4(value);
    }
}

void GLProgramState::setUniformVec4(GLint uniformLocation, const Vec4& value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setVec4(value);
    }
}

void GLProgramState::setUniformMat4(const std::string& uniformName, const Mat4& value)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setMat4(value);
    }
}

void GLProgramState::setUniformMat4(GLint uniformLocation, const Mat4& value)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setMat4(value);
    }
}

void GLProgramState::setUniformVec2v(const std::string& uniformName, size_t count, const Vec2* pointer)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setVec2v(count, pointer);
    }
}

void GLProgramState::setUniformVec2v(GLint uniformLocation, size_t count, const Vec2* pointer)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setVec2v(count, pointer);
    }
}

void GLProgramState::setUniformVec3v(const std::string& uniformName, size_t count, const Vec3* pointer)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setVec3v(count, pointer);
    }
}

void GLProgramState::setUniformVec3v(GLint uniformLocation, size_t count, const Vec3* pointer)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setVec3v(count, pointer);
    }
}

void GLProgramState::setUniformTexture(const std::string& uniformName, Texture2D* texture)
{
    // A null texture is ignored, so the uniform keeps the texture it had.
    if (texture) {
        setUniformTexture(uniformName, texture->getName());
    }
}

void GLProgramState::setUniformTexture(const std::string& uniformName, GLuint textureId)
{
    setTexture(findUniformValue(uniformName), textureId);
}

void GLProgramState::setUniformTexture(GLint uniformLocation, Texture2D* texture)
{
    if (texture) {
        setUniformTexture(uniformLocation, texture->getName());
    }
}

void GLProgramState::setUniformTexture(GLint uniformLocation, GLuint textureId)
{
    setTexture(findUniformValue(uniformLocation), textureId);
}

void GLProgramState::setTexture(UniformValue* value, GLuint textureId)
{
    // The unit is chosen only after these checks, so a name or location the program lacks uses
    // none up.
    if (value && value->getUniform()) {
        value->setTexture(textureId, textureUnitFor(value->getUniform()->name));
    }
}

// Units are handed out by uniform name, counting up from 4. The first texture uniform set gets 4
// and the second 5; setting the first again returns 4. Setting by location uses the same name, so
// it finds the same unit.
GLuint GLProgramState::textureUnitFor(const std::string& uniformName)
{
    const auto bound = _boundTextureUnits.find(uniformName);
    if (bound != _boundTextureUnits.end()) {
        return static_cast<GLuint>(bound->second);
    }
    const int unit = _textureUnitIndex++;
    _boundTextureUnits[uniformName] = unit;
    return static_cast<GLuint>(unit);
}

void GLProgramState::setUniformCallback(const std::string& uniformName, const UniformValue::Callback& callback)
{
    if (UniformValue* uniform = findUniformValue(uniformName)) {
        uniform->setCallback(callback);
    }
}

void GLProgramState::setUniformCallback(GLint uniformLocation, const UniformValue::Callback& callback)
{
    if (UniformValue* uniform = findUniformValue(uniformLocation)) {
        uniform->setCallback(callback);
    }
}

VertexAttribValue* GLProgramState::findVertexAttribValue(const std::string& name)
{
    updateUniformsAndAttributes();
    const auto found = _attributes.find(name);
    // An entry whose attribute the program no longer reports counts as missing, so callers may use
    // getVertexAttrib() without a null check.
    return found != _attributes.end() && found->second.getVertexAttrib() ? &found->second : nullptr;
}

void GLProgramState::setVertexAttribCallback(const std::string& name, const VertexAttribValue::Callback& callback)
{
    if (VertexAttribValue* value = findVertexAttribValue(name)) {
        value->setCallback(callback);
        // The mask is updated directly because the refresh has already run and will not pick up
        // this change. An attribute at index 2 adds 4 to it.
        _vertexAttribsFlags |= attributeBit(value->getVertexAttrib());
    }
}

void GLProgramState::setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                            GLsizei stride, const GLvoid* pointer)
{
    if (VertexAttribValue* value = findVertexAttribValue(name)) {
        value->setPointer(size, type, normalized, stride, pointer);
        _vertexAttribsFlags |= attributeBit(value->getVertexAttrib());
    }
}

// Keeps the table and _nodeBinding in step: a bound state has exactly one entry, under its node,
// and an unbound state has none. Null unbinds.
void GLProgramState::bindNode(Node* node)
{
    // Binding the same node again must stop here, before the entry is taken out and put back for
    // nothing.
    if (node == _nodeBinding) {
        return;
    }
    // The entry moves to the new node: a sprite made with a shared state allocates nothing here.
    StatesByNode::node_type entry = extractBinding(_nodeBinding, this);
    _nodeBinding = node;
    // When unbinding, the extracted entry is simply freed on return; null is never used as a key.
    if (!node) {
        return;
    }
    // There is no entry to reuse when the state was unbound before, so a new one is made.
    if (entry) {
        entry.key() = node;
        statesByBoundNode().insert(std::move(entry));
    } else {
        statesByBoundNode().emplace(node, this);
    }
}

void GLProgramState::forgetBoundNode(const Node* node)
{
    auto& states = statesByBoundNode();
    const auto range = states.equal_range(node);
    for (auto entry = range.first; entry != range.second; ++entry) {
        // The field is cleared directly, because bindNode() would take the entry out of the table
        // while this loop is walking it.
        entry->second->_nodeBinding = nullptr;
    }
    states.erase(range.first, range.second);
}

// Binding the node it already has still resolves every auto-binding again. Resolvers must not add
// bindings to this state meanwhile, since an insertion can invalidate the loop's iterator.
void GLProgramState::setNodeBinding(Node* node)
{
    bindNode(node);
    for (const auto& binding : _autoBindings) {
        applyAutoBinding(binding.first, binding.second);
    }
}

void GLProgramState::setParameterAutoBinding(const std::string& uniformName, const std::string& bindingName)
{
    // Recorded even when no node is bound; setNodeBinding() resolves it later. A second binding
    // for the same uniform replaces the first.
    _autoBindings[uniformName] = bindingName;
    if (_nodeBinding) {
        applyAutoBinding(uniformName, bindingName);
    }
}

void GLProgramState::applyAutoBinding(const std::string& uniformName, const std::string& bindingName)
{
    // The first resolver that returns true ends the search; if none does, nothing further happens.
    // The loop walks the live list, so a resolver must not create or destroy resolvers while it is
    // being asked.
    for (AutoBindingResolver* resolver : autoBindingResolvers()) {
        if (resolver->resolveAutoBinding(this, _nodeBinding, uniformName, bindingName)) {
            break;
        }
    }
}

} // namespace qf
