#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

// Decodes the text of a layer's data element (base64, optionally zlib or gzip compressed, or CSV;
// encoding holds the element's TMXLayerAttrib bits) into a malloc'd block of exactly cellCount GIDs
// for the caller to free. Null, with the reason logged under layerName, when the text does not decode
// or inflate, or holds more or fewer GIDs than cells; inflation stops at the expected size.
uint32_t* decodeTMXTileData(const std::string& text, int encoding, size_t cellCount, const std::string& layerName);

} // namespace qf
