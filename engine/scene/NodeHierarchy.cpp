/*
 * Keeps the tree of nodes: takes children in, finds them by tag, name or name pattern, orders them
 * and lets them go. An added child is checked, put in the list, named or tagged, linked to its
 * parent and stamped, and enters last, when the rest is in place. A removed child exits, and is
 * cleaned up if asked, while it still has its parent and its place in the list. Order is kept
 * lazily: appending and reordering only raise _reorderChildDirty, and sortAllChildren does the
 * work later.
 */
#include "scene/Node.h"

#include "core/base/Log.h"
#include "scene/Scene.h"

#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qf {

namespace {

constexpr size_t kReservedChildren = 4;
// Put in front of a pattern ending in "/..": one level further down, below any alphanumeric name.
const char* const kParentLevelPattern = "[[:alnum:]]+/";

// Shared by all nodes, so stamps compare across parents too. Being unsigned, it wraps to 0 after
// 4294967295.
uint32_t s_globalOrderOfArrival = 0;

// A name pattern cut at "/" into its levels, each compiled once for the whole search. RE2 matches in
// time linear in the name and never recurses per character, so a name of any length is safe; patterns
// that need backtracking (back-references, look-around) are refused as invalid.
using LevelPatterns = std::vector<std::unique_ptr<RE2>>;

// The cut comes before the compiling, so a "/" ends a level even inside brackets: "[a/b]" starts
// with the level "[a" and is refused. On success there is at least one level, which matchChildPath
// needs for levels[0]. An empty pattern or a trailing "/" gives an empty level, which matches only
// an empty name.
bool compileLevels(const std::string& pattern, LevelPatterns* levels)
{
    RE2::Options options;
    options.set_log_errors(false);
    size_t start = 0;
    for (;;) {
        const size_t slash = pattern.find('/', start);
        const std::string level = pattern.substr(start, slash == std::string::npos ? slash : slash - start);
        auto compiled = std::make_unique<RE2>(level, options);
        if (!compiled->ok()) {
            log("enumerateChildren: \"%s\" is not a valid regular expression (%s)", level.c_str(),
                compiled->error().c_str());
            return false;
        }
        levels->push_back(std::move(compiled));
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The children of node whose names match the level, then their children against the next level;
// true as soon as the callback returns true. By index: a callback may remove children.
bool matchChildPath(const Node* node, const LevelPatterns& levels, size_t level,
                    const std::function<bool(Node*)>& callback)
{
    const Vector<Node*>& children = node->getChildren();
    for (size_t index = 0; index < children.size(); ++index) {
        Node* child = children.at(index);
        if (!RE2::FullMatch(child->getName(), *levels[level])) {
            continue;
        }
        const bool stop = level + 1 == levels.size() ? callback(child)
                                                     : matchChildPath(child, levels, level + 1, callback);
        if (stop) {
            return true;
        }
    }
    return false;
}

// Tries the whole pattern from this node first, then from each child in turn, whatever that child
// is called. A true from the callback unwinds the whole recursion and ends the search.
bool matchChildPathDeep(const Node* node, const LevelPatterns& levels, const std::function<bool(Node*)>& callback)
{
    if (matchChildPath(node, levels, 0, callback)) {
        return true;
    }
    const Vector<Node*>& children = node->getChildren();
    for (size_t index = 0; index < children.size(); ++index) {
        if (matchChildPathDeep(children.at(index), levels, callback)) {
            return true;
        }
    }
    return false;
}

} // namespace

// In the walk below only the top of this node's chain can match, since a child that has a parent
// was turned away before. With A above B, B.addChild(A) looks at B, then at A, and refuses.
bool Node::acceptsNewChild(const Node* child) const
{
    if (!child) {
        log("a null child can't be added");
        return false;
    }
    if (child->_parent) {
        log("child already added. It can't be added again");
        return false;
    }
    // A cycle would make every walk over the tree endless.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->_parent) {
        if (ancestor == child) {
            log("a node can't be added to itself or to one of its descendants");
            return false;
        }
    }
    return true;
}

void Node::stampOrderOfArrival()
{
    // Only the low 32 bits are replaced; the high 32 stay as they were. The counter is raised
    // first, so the first stamp is 1.
    _localZOrderAndArrival = (_localZOrderAndArrival & 0xFFFFFFFF00000000ull) | ++s_globalOrderOfArrival;
}

// Adding

void Node::addChild(Node* child)
{
    if (!child) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getName());
}

void Node::addChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    addChild(child, localZOrder, child->getName());
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    attachChild(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    // INVALID_TAG is a filler here: with setTag false it is not written, and the child keeps the
    // tag it had.
    attachChild(child, localZOrder, INVALID_TAG, name, false);
}

void Node::attachChild(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (!child || !acceptsNewChild(child)) {
        return;
    }
    if (_children.empty()) {
        _children.reserve(kReservedChildren);
    }
    appendChild(child, localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    // Has to come before enterNewChild: code run by the child's onEnter may ask for its parent or
    // its scene, and getScene gives null without a parent.
    child->setParent(this);
    child->stampOrderOfArrival();
    enterNewChild(child);
}

// The child lands at the end whatever its z, hence the dirty flag. _transformUpdated makes the
// next visit pass FLAGS_TRANSFORM_DIRTY down, so that the new child computes its model view.
void Node::appendChild(Node* child, int localZOrder)
{
    linkToScript(child, TieReason::Child);
    _reorderChildDirty = true;
    _transformUpdated = true;
    _children.pushBack(child);
    child->_setLocalZOrder(localZOrder);
}

// Brings a late child up to the state of its parent. During a transition it gets only onEnter; the
// parent's own onEnterTransitionDidFinish reaches it later. If the parent is not running, the
// child waits for the parent's onEnter.
void Node::enterNewChild(Node* child)
{
    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }
    if (_cascadeColorEnabled) {
        child->updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        child->updateCascadeOpacity();
    }
}

void Node::insertChildBefore(Node* child, Node* relativeChild)
{
    if (!child) {
        return;
    }
    if (child->_parent) {
        log("child already added. It can't be added again");
        return;
    }
    if (!relativeChild || relativeChild->_parent != this) {
        log("The relativeChild is not a child of this node");
        return;
    }
    // With a sort still pending, the insertion would not leave a sorted list. Sorted first, the
    // list needs no dirty flag afterwards.
    if (_reorderChildDirty) {
        sortAllChildren();
    }
    linkToScript(child, TieReason::Child);
    _transformUpdated = true;
    child->_setLocalZOrder(relativeChild->getLocalZOrder());
    const auto index = static_cast<size_t>(_children.getIndex(relativeChild));
    // Inserted where relativeChild was, the children stay sorted.
    _children.insert(index, child);
    // Stamps have to rise along the list as well. With A, B, C stamped 1, 2, 3, putting X before B
    // gives X 4, B 5, C 6, and A keeps 1.
    for (size_t renumbered = index; renumbered < _children.size(); ++renumbered) {
        _children.at(renumbered)->stampOrderOfArrival();
    }
    child->setParent(this);
    enterNewChild(child);
}

// Finding

Node* Node::getChildByTag(int tag) const
{
    // Looks at direct children only. Where tags repeat, the first in the present list order wins,
    // so a sort can change the answer.
    for (Node* child : _children) {
        if (child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    if (name.empty()) {
        return nullptr;
    }
    // The hash spares a string comparison for most mismatches; the names are still compared, as
    // two names can share a hash. It must be made the same way as _hashOfName, or nothing would be
    // found.
    const auto hash = static_cast<uint32_t>(std::hash<std::string>()(name));
    for (Node* child : _children) {
        if (child->_hashOfName == hash && child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

// A leading "//" searches the whole subtree and a trailing "/.." goes one level further down. For
// "//a/.." start is 2 and patternLength 6 − 2 − 3 = 1, so "a" becomes "[[:alnum:]]+/a".
void Node::enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const
{
    if (!callback) {
        log("enumerateChildren: no callback for \"%s\"", name.c_str());
        return;
    }
    const size_t length = name.length();
    size_t start = 0;
    size_t patternLength = length;
    const bool searchRecursively = length > 2 && name.compare(0, 2, "//") == 0;
    if (searchRecursively) {
        start = 2;
        patternLength -= 2;
    }
    const bool searchFromParent = length > 3 && name.compare(length - 3, 3, "/..") == 0;
    if (searchFromParent) {
        // "//.." shares its slash between both marks: nothing is left of the pattern.
        patternLength = patternLength >= 3 ? patternLength - 3 : 0;
    }
    std::string pattern = name.substr(start, patternLength);
    if (searchFromParent) {
        pattern.insert(0, kParentLevelPattern);
    }

    // Every level is compiled before the first match, so one bad level ends the call without any
    // callback.
    LevelPatterns levels;
    if (!compileLevels(pattern, &levels)) {
        return;
    }
    if (searchRecursively) {
        matchChildPathDeep(this, levels, callback);
    } else {
        matchChildPath(this, levels, 0, callback);
    }
}

Vector<Node*>& Node::getChildren()
{
    return _children;
}

const Vector<Node*>& Node::getChildren() const
{
    return _children;
}

size_t Node::getChildrenCount() const
{
    return _children.size();
}

// Sets the link only; the lists of children are the caller's task.
void Node::setParent(Node* parent)
{
    _parent = parent;
    markTransformDirty();
}

Node* Node::getParent()
{
    return _parent;
}

const Node* Node::getParent() const
{
    return _parent;
}

Scene* Node::getScene() const
{
    if (!_parent) {
        return nullptr;
    }
    // Climbs to the root. A tree whose root is not a Scene gives null through the dynamic_cast.
    const Node* root = _parent;
    while (root->_parent) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// Removing

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || _children.empty()) {
        return;
    }
    // A negative index means the node is not a child here, and the call does nothing.
    const std::ptrdiff_t index = _children.getIndex(child);
    if (index >= 0) {
        removeChildAtIndex(child, static_cast<size_t>(index), cleanup);
    }
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (name.empty()) {
        return;
    }
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::detachChild(Node* child, bool cleanup)
{
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    unlinkFromScript(child, TieReason::Child);
    // The link goes last, so that exit and cleanup code can still reach the parent.
    child->setParent(nullptr);
}

void Node::removeChildAtIndex(Node* child, size_t index, bool cleanup)
{
    detachChild(child, cleanup);
    // The calls above may have run script code that changed the children.
    if (_children.at(index) != child) {
        // A negative index means that code has already taken the child out, and nothing is left to
        // erase.
        const std::ptrdiff_t current = _children.getIndex(child);
        if (current < 0) {
            return;
        }
        index = static_cast<size_t>(current);
    }
    _children.erase(index);
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    for (size_t index = 0; index < _children.size(); ++index) {
        detachChild(_children.at(index), cleanup);
    }
    _children.clear();
}

// Order

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    // The child does not move yet; the next sortAllChildren moves it. It has to be a child of this
    // node, because it is this node's flag that is raised.
    _reorderChildDirty = true;
    child->stampOrderOfArrival();
    child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    // Only the z order is compared, and the stable sort leaves siblings of equal z in the order
    // they hold in the list.
    std::stable_sort(_children.begin(), _children.end(),
                     [](const Node* a, const Node* b) { return a->_localZOrder < b->_localZOrder; });
    _reorderChildDirty = false;
}

} // namespace qf
