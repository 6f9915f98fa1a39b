/*
 * Parses brace notation into points, sizes and rectangles. splitWithForm cuts out the two number
 * texts and readPair converts them; the point and size parsers call it once. RectFromString first
 * strips the outer braces, then hands each inner pair to readPair. A zero result may mean either a
 * failed parse or a text of zeros.
 */
#include "core/math/Geometry.h"

#include "core/math/Utils.h"

namespace qf {

const Size Size::ZERO(0.0f, 0.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

bool splitWithForm(const std::string& text, std::vector<std::string>& parts)
{
    if (text.empty())
        return false;

    const size_t left = text.find('{');
    const size_t right = text.find('}');
    if (left == std::string::npos || right == std::string::npos || right < left)
        return false;

    const std::string content = text.substr(left + 1, right - left - 1);
    // Nested braces end here: "{{1,2}" leaves "{1,2", so a rectangle text is not taken for a
    // point.
    if (content.empty() || content.find_first_of("{}") != std::string::npos)
        return false;

    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = content.find(',', start);
        // A trailing comma still yields a last, empty piece: "1," gives "1" and "", which the
        // check below rejects.
        pieces.push_back(content.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) {
        parts.clear();
        return false;
    }
    parts = std::move(pieces);
    return true;
}

// Reads both pieces of a "{first,second}" text; false when the text does not parse.
static bool readPair(const std::string& text, float* first, float* second)
{
    std::vector<std::string> parts;
    if (!splitWithForm(text, parts))
        return false;
    *first = static_cast<float>(utils::atof(parts[0].c_str()));
    *second = static_cast<float>(utils::atof(parts[1].c_str()));
    return true;
}

Vec2 PointFromString(const std::string& text)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!readPair(text, &x, &y))
        return Vec2::ZERO;
    return Vec2(x, y);
}

Size SizeFromString(const std::string& text)
{
    float width = 0.0f;
    float height = 0.0f;
    if (!readPair(text, &width, &height))
        return Size::ZERO;
    return Size(width, height);
}

Rect RectFromString(const std::string& text)
{
    if (text.empty())
        return Rect::ZERO;

    // The outer braces run from the first '{' to the third '}' (closing point, size, whole).
    const size_t left = text.find('{');
    size_t right = text.find('}');
    // In "{{1,2},{3,4}}" the closing braces are at 5, 11 and 12, so right ends at 12 and the
    // content becomes "{1,2},{3,4}".
    for (int i = 0; i < 2 && right != std::string::npos; ++i)
        right = text.find('}', right + 1);
    if (left == std::string::npos || right == std::string::npos || right < left)
        return Rect::ZERO;

    const std::string content = text.substr(left + 1, right - left - 1);
    const size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos)
        return Rect::ZERO;
    // Searching from the point's closing brace skips the comma inside the point and finds the one
    // between the pairs. Each half keeps its own braces, which readPair needs.
    const size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos)
        return Rect::ZERO;

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    if (!readPair(content.substr(0, comma), &x, &y) || !readPair(content.substr(comma + 1), &width, &height))
        return Rect::ZERO;
    return Rect(x, y, width, height);
}

} // namespace qf
