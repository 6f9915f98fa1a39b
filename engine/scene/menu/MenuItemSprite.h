#pragma once

#include "core/base/RefPtr.h"
#include "scene/menu/MenuItem.h"

#include <string>

namespace qf {

class SpriteFrame;

// An item that shows one of three images (held as children, and retained: script may remove the
// children): normal, selected while pressed, disabled while disabled. Main thread only.
class MenuItemSprite : public MenuItem {
public:
    // Autoreleased.
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite = nullptr,
                                  const ccMenuCallback& callback = ccMenuCallback());

    bool initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                              const ccMenuCallback& callback);

    Node* getNormalImage() const { return _normalImage; }
    // The item takes the normal image's size.
    void setNormalImage(Node* image);
    Node* getSelectedImage() const { return _selectedImage; }
    void setSelectedImage(Node* image);
    Node* getDisabledImage() const { return _disabledImage; }
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    virtual void updateImagesVisibility();

protected:
    // Swaps slot's image for image as a child; image given as the normal image or as slot's own changes
    // nothing. Answers whether the slot changed.
    bool replaceImage(RefPtr<Node>& slot, Node* image);

    RefPtr<Node> _normalImage;
    RefPtr<Node> _selectedImage;
    RefPtr<Node> _disabledImage;
};

// A sprite item whose images come from files or sprite frames.
class MenuItemImage : public MenuItemSprite {
public:
    // Autoreleased; an empty file name gives no image.
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage = "",
                                 const ccMenuCallback& callback = ccMenuCallback());

    bool init() override;
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const ccMenuCallback& callback);
    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

} // namespace qf
