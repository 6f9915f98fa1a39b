/*
 * Presents a menu item through up to three child images, switched by visibility. The image setters
 * go through replaceImage(), which swaps the child and reports whether anything changed; after a
 * change updateImagesVisibility() chooses again from the enabled flag alone. Pressing and
 * releasing switch the images directly in selected() and unselected(). The image item makes
 * sprites from file names or sprite frames and hands them to the same setters.
 */
#include "scene/menu/MenuItemSprite.h"

#include "scene/sprites/Sprite.h"

namespace qf {

namespace {

// Accepts an empty slot, since an item may lack any of its images.
void setShown(Node* image, bool shown)
{
    if (image) {
        image->setVisible(shown);
    }
}

Sprite* spriteFromFile(const std::string& file)
{
    return file.empty() ? nullptr : Sprite::create(file);
}

} // namespace

// Sprite item

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                       const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItemSprite>([&](MenuItemSprite* item) {
        return item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback);
    });
}

bool MenuItemSprite::initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                          const ccMenuCallback& callback)
{
    // initItem() comes first because it sets the enabled flag, from which the setters below choose
    // the visible image.
    initItem(callback);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    if (_normalImage) {
        setContentSize(_normalImage->getContentSize());
    }
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool MenuItemSprite::replaceImage(RefPtr<Node>& slot, Node* image)
{
    // The normal image is refused for the other two slots: a node has one parent, and hiding it as
    // the selected image would hide the normal look too. With A as the normal image,
    // setSelectedImage(A) leaves the selected slot as it was.
    if (image == slot || (image && image == _normalImage && &slot != &_normalImage)) {
        return false;
    }
    if (image) {
        addChild(image);
        image->setAnchorPoint(Vec2::ZERO);
    }
    if (slot) {
        removeChild(slot, true);
    }
    // Assigning the slot gives up its hold on the old image, so this waits until removeChild() has
    // used it.
    slot = image;
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    if (!replaceImage(_normalImage, image)) {
        return;
    }
    if (image) {
        setContentSize(image->getContentSize());
    }
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    if (replaceImage(_selectedImage, image)) {
        updateImagesVisibility();
    }
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (replaceImage(_disabledImage, image)) {
        updateImagesVisibility();
    }
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    if (!_normalImage) {
        return;
    }
    setShown(_disabledImage, false);
    if (_selectedImage) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        // Without a selected image the normal one stays visible during the press.
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    if (!_normalImage) {
        return;
    }
    _normalImage->setVisible(true);
    setShown(_selectedImage, false);
    setShown(_disabledImage, false);
}

void MenuItemSprite::setEnabled(bool enabled)
{
    // An unchanged flag leaves the images alone, so a pressed item keeps its selected image when
    // it is enabled again.
    if (_enabled != enabled) {
        MenuItem::setEnabled(enabled);
        updateImagesVisibility();
    }
}

void MenuItemSprite::updateImagesVisibility()
{
    // Each branch hides the selected image, because the pressed state is not consulted here.
    // Setting a new image on an enabled item during a press therefore brings the normal image
    // back.
    if (_enabled) {
        setShown(_normalImage, true);
        setShown(_selectedImage, false);
        setShown(_disabledImage, false);
    } else if (_disabledImage) {
        setShown(_normalImage, false);
        setShown(_selectedImage, false);
        _disabledImage->setVisible(true);
    } else {
        setShown(_normalImage, true);
        setShown(_selectedImage, false);
    }
}

// Image item

MenuItemImage* MenuItemImage::create()
{
    return createAutoreleased<MenuItemImage>();
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const ccMenuCallback& callback)
{
    return createAutoreleased<MenuItemImage>([&](MenuItemImage* item) {
        return item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback);
    });
}

bool MenuItemImage::init()
{
    return initWithNormalImage("", "", "", ccMenuCallback());
}

bool MenuItemImage::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                        const std::string& disabledImage, const ccMenuCallback& callback)
{
    return initWithNormalSprite(spriteFromFile(normalImage), spriteFromFile(selectedImage),
                                spriteFromFile(disabledImage), callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    // A new sprite is made on each call, so the old image is replaced even when the frame is the
    // one already shown.
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

} // namespace qf
