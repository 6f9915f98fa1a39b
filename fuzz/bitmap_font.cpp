// A bitmap font's description comes from script as JSON text: any text must be refused cleanly (a log
// line, no configuration) or give a configuration whose glyphs, character set and kerning agree.
#include "core/base/AutoreleasePool.h"
#include "scene/label/BMFontConfiguration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string description(reinterpret_cast<const char*>(data), size);
    qf::BMFontConfiguration* configuration = qf::BMFontConfiguration::create(description, nullptr);
    if (configuration) {
        if (configuration->getFontSize() <= 0 || configuration->getCommonHeight() <= 0
            || configuration->getCharacterSet().size() != configuration->getGlyphs().size()) {
            std::abort();
        }
        for (const auto& entry : configuration->getGlyphs()) {
            const qf::BitmapGlyph& glyph = entry.second;
            if (entry.first != glyph.charID || configuration->getCharacterSet().count(glyph.charID) != 1
                || glyph.rect.size.width < 0 || glyph.rect.size.height < 0) {
                std::abort();
            }
            configuration->getKerning(glyph.charID & 0xFFFF, glyph.charID >> 16);
        }
    }
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
