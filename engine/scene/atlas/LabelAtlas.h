#pragma once

#include "scene/LabelProtocol.h"
#include "scene/atlas/AtlasNode.h"

#include <string>

namespace qf {

class Texture2D;

// A one-line text whose characters are cells of a character-map image: the character's byte minus the
// start character (modulo 256) gives the cell. Main thread only.
class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    // An empty, autoreleased label; initWithString gives it its text and texture.
    static LabelAtlas* create();
    // Autoreleased; null when the character map cannot be loaded or the item size is not positive.
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                              int itemHeight, int startCharMap);

    // The character map through the director's texture cache.
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        int startCharMap);
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);
    LabelAtlas();
    ~LabelAtlas() override;

    // One quad per byte; the content size becomes (length × item width, item height).
    void setString(const std::string& text) override;
    const std::string& getString() const override;
    // "<LabelAtlas | Tag = %d, Label = '%s'>".
    std::string getDescription() const override;

    void updateAtlasValues() override;

protected:
    void updateColor() override;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace qf
