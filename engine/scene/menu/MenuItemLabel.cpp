/*
 * Shows a label as a child and scales the whole item as press feedback. selected() stores the
 * resting scale and starts a tagged zoom, unselected() zooms back to the stored scale, and
 * activate() ends the zoom at once before the callback runs. setEnabled() swaps the item's colour
 * with a backup, which reaches the label through colour cascading. The atlas-font and system-font
 * items build their own kind of label and hand it to initWithLabel().
 */
#include "scene/menu/MenuItemLabel.h"

#include "core/base/Log.h"
#include "scene/LabelProtocol.h"
#include "scene/actions/TransformActions.h"
#include "scene/atlas/LabelAtlas.h"
#include "scene/label/Label.h"

namespace qf {

namespace {

constexpr float kZoomSeconds = 0.1f;
constexpr float kZoomFactor = 1.2f;
const Color3B kDisabledGrey(126, 126, 126);

int s_defaultFontSize = 32;

// The string is allocated once and never deleted, so the name stays usable while static objects
// are destroyed at exit.
std::string& defaultFontName()
{
    static std::string* name = new std::string("Marker Felt");
    return *name;
}

} // namespace

// Label item

MenuItemLabel* MenuItemLabel::create(Node* label, const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItemLabel>(
        [&](MenuItemLabel* item) { return item->initWithLabel(label, callback); });
}

bool MenuItemLabel::initWithLabel(Node* label, const ccMenuCallback& callback)
{
    initItem(callback);
    _originalScale = 1.0f;
    _colorBackup = Color3B::WHITE;
    setDisabledColor(kDisabledGrey);
    setLabel(label);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemLabel::setLabel(Node* label)
{
    // Removing the label held already would leave the field pointing at a released node.
    if (label == _label) {
        return;
    }
    // A null label leaves the item with the content size it had before.
    if (label) {
        label->setAnchorPoint(Vec2::ZERO);
        setContentSize(label->getContentSize());
        addChild(label);
    }
    if (_label) {
        removeChild(_label, true);
    }
    _label = label;
}

void MenuItemLabel::setString(const std::string& text)
{
    auto* protocol = dynamic_cast<LabelProtocol*>(_label.get());
    if (!protocol) {
        log("MenuItemLabel: the label shows no text");
        return;
    }
    protocol->setString(text);
    // New text can change the label's size, and rect() is computed from the item's own content
    // size.
    setContentSize(_label->getContentSize());
}

std::string MenuItemLabel::getString() const
{
    const auto* protocol = dynamic_cast<const LabelProtocol*>(_label.get());
    return protocol ? protocol->getString() : std::string();
}

void MenuItemLabel::activate()
{
    if (!_enabled) {
        return;
    }
    // This stops every action on the item, not just the zoom. The scale is then set directly, so
    // the callback finds the item at its resting size.
    stopAllActions();
    setScale(_originalScale);
    MenuItem::activate();
}

void MenuItemLabel::selected()
{
    if (!_enabled) {
        return;
    }
    MenuItem::selected();
    // While a zoom is running the current scale is an in-between value, so the stored resting
    // scale is kept. Pressing an item of resting scale 1 again while it shrinks through 1.1 still
    // aims at 1.2, not at 1.32.
    if (Action* zoom = getActionByTag(kZoomActionTag)) {
        stopAction(zoom);
    } else {
        _originalScale = getScale();
    }
    Action* zoomIn = ScaleTo::create(kZoomSeconds, _originalScale * kZoomFactor);
    zoomIn->setTag(kZoomActionTag);
    runAction(zoomIn);
}

void MenuItemLabel::unselected()
{
    if (!_enabled) {
        return;
    }
    MenuItem::unselected();
    stopActionByTag(kZoomActionTag);
    Action* zoomOut = ScaleTo::create(kZoomSeconds, _originalScale);
    // The zoom back carries the same tag, so a press that comes during it is recognised in
    // selected().
    zoomOut->setTag(kZoomActionTag);
    runAction(zoomOut);
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Colours are swapped only when the flag changes. Otherwise a second disable would save the
    // disabled colour as the backup, and enabling would not bring the real one back.
    if (_enabled != enabled) {
        if (enabled) {
            setColor(_colorBackup);
        } else {
            _colorBackup = getColor();
            setColor(_disabledColor);
        }
    }
    MenuItem::setEnabled(enabled);
}

// Atlas-font item

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap, const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItemAtlasFont>([&](MenuItemAtlasFont* item) {
        return item->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, callback);
    });
}

bool MenuItemAtlasFont::initWithString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                       int itemHeight, char startCharMap, const ccMenuCallback& callback)
{
    LabelAtlas* label = LabelAtlas::create();
    if (!label || !label->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap)) {
        return false;
    }
    return initWithLabel(label, callback);
}

// Font item

MenuItemFont* MenuItemFont::create(const std::string& value, const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItemFont>([&](MenuItemFont* item) { return item->initWithString(value, callback); });
}

void MenuItemFont::setFontSize(int size)
{
    s_defaultFontSize = size;
}

int MenuItemFont::getFontSize()
{
    return s_defaultFontSize;
}

void MenuItemFont::setFontName(const std::string& name)
{
    defaultFontName() = name;
}

const std::string& MenuItemFont::getFontName()
{
    return defaultFontName();
}

bool MenuItemFont::initWithString(const std::string& value, const ccMenuCallback& callback)
{
    // The defaults are copied into the item, so changing them later leaves this item as it is.
    _fontName = defaultFontName();
    _fontSize = s_defaultFontSize;
    Label* label = Label::createWithSystemFont(value, _fontName, static_cast<float>(_fontSize));
    return label && initWithLabel(label, callback);
}

void MenuItemFont::setFontSizeObj(int size)
{
    _fontSize = size;
    // setLabel() can put another kind of node here; then only the stored size changes.
    if (auto* label = dynamic_cast<Label*>(_label.get())) {
        label->setSystemFontSize(static_cast<float>(size));
        setContentSize(label->getContentSize());
    }
}

void MenuItemFont::setFontNameObj(const std::string& name)
{
    _fontName = name;
    if (auto* label = dynamic_cast<Label*>(_label.get())) {
        label->setSystemFontName(name);
        setContentSize(label->getContentSize());
    }
}

} // namespace qf
