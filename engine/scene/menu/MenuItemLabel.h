#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Colors.h"
#include "scene/menu/MenuItem.h"

#include <string>

namespace qf {

// An item that shows a label (held as a child, and retained: script may remove the child), zooms to
// 1.2 × its scale while pressed and greys out while disabled. Main thread only.
class MenuItemLabel : public MenuItem {
public:
    // The tag of the zoom action run on a pressed item.
    static constexpr int kZoomActionTag = 0x51F0A2E1;

    // Autoreleased.
    static MenuItemLabel* create(Node* label, const ccMenuCallback& callback = ccMenuCallback());

    bool initWithLabel(Node* label, const ccMenuCallback& callback);

    Node* getLabel() const { return _label; }
    // The label's anchor point becomes (0, 0) and the item takes its size; the old label is removed.
    void setLabel(Node* label);
    // The label's text; nothing (logged) when the label shows no text.
    void setString(const std::string& text);
    std::string getString() const;
    const Color3B& getDisabledColor() const { return _disabledColor; }
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    Color3B _colorBackup = Color3B::BLACK;
    float _originalScale = 0.0f;
    Color3B _disabledColor = Color3B::BLACK;
    RefPtr<Node> _label;
};

// A label item showing an atlas-font label.
class MenuItemAtlasFont : public MenuItemLabel {
public:
    // Autoreleased; null when the character map cannot be loaded.
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap,
                                     const ccMenuCallback& callback = ccMenuCallback());

    bool initWithString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const ccMenuCallback& callback);
};

// A label item showing a system-font label, made with the class-wide default font name and size.
class MenuItemFont : public MenuItemLabel {
public:
    // Autoreleased.
    static MenuItemFont* create(const std::string& value = "", const ccMenuCallback& callback = ccMenuCallback());

    // Defaults for items made afterwards: 32 and "Marker Felt" at start.
    static void setFontSize(int size);
    static int getFontSize();
    static void setFontName(const std::string& name);
    static const std::string& getFontName();

    bool initWithString(const std::string& value, const ccMenuCallback& callback);
    void setFontSizeObj(int size);
    int getFontSizeObj() const { return _fontSize; }
    void setFontNameObj(const std::string& name);
    const std::string& getFontNameObj() const { return _fontName; }

protected:
    int _fontSize = 0;
    std::string _fontName;
};

} // namespace qf
