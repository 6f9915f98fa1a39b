#pragma once

#include "core/base/Value.h"
#include "scene/tilemap/TMXValues.h"

#include <cstring>
#include <string>

namespace qf {

// The attributes of one start tag, read as the map parser reads them: an absent attribute is a null
// Value (empty text, 0, false), and a repeated name keeps its first value. Valid during the SAX call.
class TMXAttributes {
public:
    // name, value, name, value ... ended by null; null stands for none.
    explicit TMXAttributes(const char** pairs) : _pairs(pairs) {}

    const char* find(const char* name) const
    {
        for (const char** pair = _pairs; pair && pair[0] && pair[1]; pair += 2) {
            if (std::strcmp(pair[0], name) == 0) {
                return pair[1];
            }
        }
        return nullptr;
    }

    Value value(const char* name) const
    {
        const char* text = find(name);
        return text ? Value(text) : Value();
    }
    std::string text(const char* name) const
    {
        const char* found = find(name);
        return found ? std::string(found) : std::string();
    }
    bool has(const char* name) const { return find(name) != nullptr; }
    int integer(const char* name) const { return value(name).asInt(); }
    unsigned int unsignedInteger(const char* name) const { return value(name).asUnsignedInt(); }
    float number(const char* name) const { return value(name).asFloat(); }
    // The float value truncated toward zero.
    int truncated(const char* name) const { return truncateToInt(number(name)); }
    bool flag(const char* name, bool absent) const { return has(name) ? value(name).asBool() : absent; }

private:
    const char** _pairs;
};

} // namespace qf
