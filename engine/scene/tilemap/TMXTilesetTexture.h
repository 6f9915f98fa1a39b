#pragma once

namespace qf {

class Texture2D;
class TMXTilesetInfo;

// The texture of the tileset's image from the director's texture cache, with the image's colour key
// (the tileset's transparentColor) made transparent, the keyed picture cached under a name of its
// own; null when the image cannot be loaded (the texture cache says why). The tileset's image size
// becomes the texture's. Not retained for the caller. Main thread only.
Texture2D* tilesetTexture(TMXTilesetInfo* tileset);

} // namespace qf
