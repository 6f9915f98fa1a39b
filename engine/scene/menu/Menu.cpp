/*
 * Turns touches into selecting and activating menu items, and offers layouts that position the
 * children. initWithArray() registers a touch listener: a touch that begins on a usable item moves
 * the menu from WAITING to TRACKING_TOUCH, moves change the selected item, and the end activates
 * it while a cancel only unselects it. The touch handlers share _selectedItem and _state, which
 * removeChild() and onExit() also look after. The layouts walk the children in list order, and the
 * two grid layouts check their counts before moving anything.
 */
#include "scene/menu/Menu.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptEngineManager.h"
#include "core/base/StringUtils.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/Touch.h"
#include "scene/ScriptHooks.h"

#include <algorithm>

namespace qf {

namespace {

constexpr float kDefaultPadding = 5.0f;
// Gaps of the grid layouts, in points.
constexpr int kRowGap = 5;
constexpr int kColumnGap = 10;
constexpr int kColumnAdvanceGap = 5;

// Looks at the parents only; the caller tests the node's own visibility.
bool anyAncestorHidden(const Node* node)
{
    for (const Node* ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) {
            return true;
        }
    }
    return false;
}

// The counts of a grid layout, read as integers: they must be positive and cover every child with the
// groups they list.
bool countsCoverChildren(const ValueVector& counts, size_t children, std::vector<int>* groups)
{
    // Reading stops once the children are covered, so later counts are ignored and the last group
    // may be larger than needed. With 4 children, {2, 3} passes as 2 + 3 = 5, while {2, 1} runs
    // out at 3 and fails. No children passes with no groups. On failure groups may be partly
    // filled.
    size_t covered = 0;
    for (size_t i = 0; covered < children; ++i) {
        if (i >= counts.size()) {
            return false;
        }
        const int count = counts[i].asInt();
        if (count <= 0) {
            return false;
        }
        groups->push_back(count);
        covered += static_cast<size_t>(count);
    }
    return true;
}

} // namespace

Menu* Menu::create()
{
    return createAutoreleased<Menu>();
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items)
{
    return createAutoreleased<Menu>([&](Menu* menu) { return menu->initWithArray(items); });
}

Menu* Menu::createWithItem(MenuItem* item)
{
    Vector<MenuItem*> items;
    // A null item gives an empty menu rather than a failure.
    if (item) {
        items.pushBack(item);
    }
    return createWithArray(items);
}

Menu::Menu() = default;

Menu::~Menu() = default;

bool Menu::init()
{
    return initWithArray(Vector<MenuItem*>());
}

bool Menu::initWithArray(const Vector<MenuItem*>& items)
{
    if (!Layer::init()) {
        return false;
    }
    _enabled = true;
    const Size window = _director ? _director->getWinSize() : Size();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(window);
    // The layouts place items around (0, 0), so the menu's origin goes to the middle of the
    // window.
    setPosition(window.width / 2, window.height / 2);
    int z = 0;
    for (MenuItem* item : items) {
        addChild(item, z++);
    }
    _selectedItem = nullptr;
    _state = State::WAITING;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    EventListenerTouchOneByOne* listener = EventListenerTouchOneByOne::create();
    if (!listener) {
        return false;
    }
    listener->setSwallowTouches(true);
    // The callbacks capture a bare this, so the listener must not outlive the menu; it is
    // registered below with the menu as its node.
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    if (_eventDispatcher) {
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    }
    return true;
}

std::string Menu::getDescription() const
{
    return StringUtils::format("<Menu | Tag = %d>", _tag);
}

// Touches

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/)
{
    // While one touch is tracked the state is not WAITING, so a second touch is refused and can't
    // take over the selection.
    if (_state != State::WAITING || !_visible || !_enabled || anyAncestorHidden(this)) {
        return false;
    }
    _selectedItem = getItemForTouch(touch);
    if (!_selectedItem) {
        return false;
    }
    _state = State::TRACKING_TOUCH;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/)
{
    trackItem(getItemForTouch(touch));
}

// Calls the items only when the selection changes, so moving within one item does not select it
// again. A null item means the touch is over none: the old one is unselected, and sliding back
// selects it again.
void Menu::trackItem(MenuItem* item)
{
    if (item == _selectedItem) {
        return;
    }
    if (_selectedItem) {
        _selectedItem->unselected();
    }
    _selectedItem = item;
    if (_selectedItem) {
        _selectedItem->selected();
    }
}

void Menu::onTouchEnded(Touch* /*touch*/, Event* /*event*/)
{
    // An item's callback may take the menu out of the scene.
    RefPtr<Menu> keepAlive(this);
    if (_selectedItem) {
        // The item is unselected before its callback runs. The state returns to WAITING only
        // afterwards, so a touch that begins during the callback is refused.
        _selectedItem->unselected();
        _selectedItem->activate();
    }
    _state = State::WAITING;
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/)
{
    RefPtr<Menu> keepAlive(this);
    if (_selectedItem) {
        _selectedItem->unselected();
    }
    _state = State::WAITING;
}

MenuItem* Menu::getItemForTouch(Touch* touch)
{
    if (!touch) {
        return nullptr;
    }
    const Vec2 location = touch->getLocation();
    // The first match in child order wins where items overlap. The location is converted to the
    // item's own space, so its size is compared unscaled, and edges count as inside: on a 100 by
    // 40 item, (100, 40) hits and (101, 10) misses.
    for (Node* child : _children) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        const Vec2 local = item->convertToNodeSpace(location);
        const Size size = item->rect().size;
        if (local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height) {
            return item;
        }
    }
    return nullptr;
}

// Life cycle

void Menu::removeChild(Node* child, bool cleanup)
{
    // Forgets the item before it goes, so that later steps of the same touch don't call into a
    // removed child. The touch stays tracked and may still move to another item.
    if (child && child == _selectedItem) {
        _selectedItem = nullptr;
    }
    Node::removeChild(child, cleanup);
}

void Menu::onEnter()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onEnter)) {
        return;
    }
    Layer::onEnter();
}

void Menu::onExit()
{
    if (scriptHandledLifeCycle(this, _scriptType, NodeScriptEvent::onExit)) {
        return;
    }
    // Leaving in the middle of a touch must reset the state; otherwise a menu entered again would
    // still be tracking and onTouchBegan() would refuse new touches.
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem) {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
        _state = State::WAITING;
    }
    Layer::onExit();
}

// Layouts

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(kDefaultPadding);
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    // Each child adds one padding, so starting at minus one leaves gaps only between items. Two
    // items 40 high with padding 5 give 85: y starts at 42.5 and the items land at 22.5 and -22.5.
    float height = -padding;
    for (const Node* child : _children) {
        height += child->getContentSize().height * child->getScaleY() + padding;
    }
    float y = height / 2.0f;
    for (Node* child : _children) {
        const float childHeight = child->getContentSize().height * child->getScaleY();
        child->setPosition(0, y - childHeight / 2.0f);
        y -= childHeight + padding;
    }
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(kDefaultPadding);
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    // Same scheme from left to right: widths 100 and 50 with padding 5 give 155, so x starts at
    // -77.5 and the items land at -27.5 and 52.5.
    float width = -padding;
    for (const Node* child : _children) {
        width += child->getContentSize().width * child->getScaleX() + padding;
    }
    float x = -width / 2.0f;
    for (Node* child : _children) {
        const float childWidth = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + childWidth / 2.0f, 0);
        x += childWidth + padding;
    }
}

// Each entry of rows is the number of items in that row. A first pass measures the total height, a
// second places the items from the top down.
void Menu::alignItemsInColumnsWithArray(const ValueVector& rows)
{
    std::vector<int> rowColumns;
    if (!countsCoverChildren(rows, _children.size(), &rowColumns)) {
        log("Menu: the row counts do not match the %zu items", _children.size());
        return;
    }
    int height = -kRowGap;
    size_t row = 0;
    int rowHeight = 0;
    int placed = 0;
    for (const Node* child : _children) {
        // The tallest item sets the row height, with fractions cut off. Rows {2, 1} with heights
        // 40, 30 and 20 give rows of 40 and 20, and a total of -5 + 45 + 25 = 65.
        rowHeight = static_cast<int>(std::max(static_cast<float>(rowHeight), child->getContentSize().height));
        if (++placed >= rowColumns[row]) {
            height += rowHeight + kRowGap;
            placed = 0;
            rowHeight = 0;
            ++row;
        }
    }

    const Size window = _director ? _director->getWinSize() : Size();
    row = 0;
    rowHeight = 0;
    placed = 0;
    float w = 0.0f;
    float x = 0.0f;
    // Integer division: a total of 65 starts the first row's top at 32.
    auto y = static_cast<float>(height / 2);
    for (Node* child : _children) {
        if (placed == 0) {
            // Splits the window into one more part than the row has items. With a width of 480 and
            // two items, w is 160 and the items stand at 160 and 320, which is -80 and 80 from the
            // middle.
            w = window.width / static_cast<float>(1 + rowColumns[row]);
            x = w;
        }
        const float childHeight = child->getContentSize().height;
        rowHeight = static_cast<int>(std::max(static_cast<float>(rowHeight), childHeight));
        // y is the row's top edge, so items of different heights line up along their tops.
        child->setPosition(x - window.width / 2, y - childHeight / 2);
        x += w;
        if (++placed >= rowColumns[row]) {
            y -= static_cast<float>(rowHeight + kRowGap);
            placed = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void Menu::alignItemsInRowsWithArray(const ValueVector& columns)
{
    // One entry per column: the number of items it holds. The check guarantees that
    // columnRows[column] exists for every child in both loops below.
    std::vector<int> columnRows;
    if (!countsCoverChildren(columns, _children.size(), &columnRows)) {
        log("Menu: the column counts do not match the %zu items", _children.size());
        return;
    }
    // Placing an item needs the width and height of its whole column, so these are measured first
    // and kept by column index.
    std::vector<int> columnWidths;
    std::vector<int> columnHeights;
    int width = -kColumnGap;
    int columnHeight = -kRowGap;
    size_t column = 0;
    int columnWidth = 0;
    int placed = 0;
    for (const Node* child : _children) {
        const Size size = child->getContentSize();
        columnWidth = static_cast<int>(std::max(static_cast<float>(columnWidth), size.width));
        // The column height starts at minus one gap, so heights of 40 and 30 give -5 + 45 + 35 =
        // 75.
        columnHeight += static_cast<int>(size.height + kRowGap);
        if (++placed >= columnRows[column]) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += columnWidth + kColumnGap;
            placed = 0;
            columnWidth = 0;
            columnHeight = -kRowGap;
            ++column;
        }
    }
    // A last column left short of its count still has its size recorded.
    if (placed > 0) {
        // The placing loop reads both vectors for these items too; without the entry it would
        // index past the end.
        columnWidths.push_back(columnWidth);
        columnHeights.push_back(columnHeight);
    }

    const Size window = _director ? _director->getWinSize() : Size();
    column = 0;
    columnWidth = 0;
    placed = 0;
    auto x = static_cast<float>(-width / 2);
    float y = 0.0f;
    for (Node* child : _children) {
        if (placed == 0) {
            y = static_cast<float>(columnHeights[column]);
        }
        const Size size = child->getContentSize();
        columnWidth = static_cast<int>(std::max(static_cast<float>(columnWidth), size.width));
        // The x is the column's middle, so narrower items are centred on the widest one, given a
        // centred anchor point.
        child->setPosition(x + static_cast<float>(columnWidths[column] / 2), y - window.height / 2);
        y -= size.height + static_cast<float>(kColumnGap);
        if (++placed >= columnRows[column]) {
            x += static_cast<float>(columnWidth + kColumnAdvanceGap);
            placed = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

} // namespace qf
