#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "scene/Node.h"

namespace qf {

class Texture2D;
class TextureAtlas;

// Draws cells of a grid-cut texture (item width × item height each) through a texture atlas of quads,
// with one render command. Subclasses fill the quads in updateAtlasValues. Main thread only.
class AtlasNode : public Node {
public:
    ~AtlasNode() override;

    virtual void updateAtlasValues();
    // Item sizes count in pixels instead of points; takes effect at the next initialisation and
    // update of the quads.
    void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor);
    int getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(int quadsToDraw) { _quadsToDraw = quadsToDraw; }

    // False when the texture is null or the atlas cannot be made.
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

protected:
    AtlasNode();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified;
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc;
    int _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
};

} // namespace qf
