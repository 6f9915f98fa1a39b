#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "renderer/QuadCommand.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

#include <string>

namespace qf {

class Texture2D;
class TextureAtlas;

// Draws cells of a grid-cut texture (item width × item height each, left to right and top to bottom)
// through a texture atlas of quads, with one render command. Subclasses fill the quads in
// updateAtlasValues. Main thread only.
class AtlasNode : public Node, public TextureProtocol {
public:
    // Autoreleased; null when the tile image cannot be loaded or the item size is not positive.
    static AtlasNode* create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);

    AtlasNode();
    ~AtlasNode() override;

    // The image through the director's texture cache.
    bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);
    // False (logged) for a null texture, an item size that is not positive or an atlas that cannot be
    // made for itemsToRender quads.
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    // Fills the quads; the plain atlas node has none to fill.
    virtual void updateAtlasValues();

    // Item sizes count in pixels instead of points; takes effect at the next initialisation and
    // update of the quads.
    void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor);
    // At most the atlas's quads in use are drawn.
    int getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(int quadsToDraw) { _quadsToDraw = quadsToDraw; }
    // Not retained for the caller.
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Retained.
    void setTextureAtlas(TextureAtlas* textureAtlas);

    // With opacity modifying RGB the node's colour is the set colour premultiplied by the opacity;
    // getColor answers the set colour.
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Not retained for the caller.
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

protected:
    // Straight or premultiplied alpha, after the atlas's texture.
    void updateBlendFunc();
    // Cells across and down the texture.
    void calculateMaxItems();
    // The item size in texture pixels: points × the content scale factor, unless it is ignored.
    float itemWidthInPixels() const;
    float itemHeightInPixels() const;

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified;
    RefPtr<TextureAtlas> _textureAtlas;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc;
    int _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

} // namespace qf
