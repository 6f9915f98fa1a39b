#pragma once

#include "scene/AtlasNode.h"

#include <string>

namespace qf {

class Texture2D;

// A one-line text whose characters are cells of a character-map image: the character code minus the
// start character gives the cell. Main thread only.
class LabelAtlas : public AtlasNode {
public:
    // An empty, autoreleased label; initWithString gives it its text and texture.
    static LabelAtlas* create();

    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const;
    std::string getDescription() const override;

protected:
    LabelAtlas();
    ~LabelAtlas() override;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace qf
