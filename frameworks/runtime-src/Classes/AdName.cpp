/*
 * Turns script values into the strings the ad plug-ins take, then searches the result for U+FFFD.
 * A failed conversion or a hit empties the output and answers false.
 */
#include "AdName.h"

#include "scripting/script-engine/Conversions.h"

#include <algorithm>

namespace sdkbox {

namespace {

// The replacement character stands where script gave a lone surrogate.
bool isWhole(const std::string& text)
{
    return text.find("\xEF\xBF\xBD") == std::string::npos;
}

} // namespace

bool readAdName(const se::Value& value, std::string* text)
{
    if (!seval_to_std_string(value, text) || !isWhole(*text)) {
        text->clear();
        return false;
    }
    return true;
}

bool readAdParameters(const se::Value& value, std::map<std::string, std::string>* parameters)
{
    // Tested first, so a number or a string is refused unconverted. An empty map passes the check
    // below, as all_of is true for no entries.
    const bool converted = (value.isObject() || value.isNullOrUndefined())
                           && seval_to_std_map_string_string(value, parameters);
    const bool whole = std::all_of(parameters->begin(), parameters->end(), [](const auto& entry) {
        return isWhole(entry.first) && isWhole(entry.second);
    });
    if (!converted || !whole) {
        parameters->clear();
        return false;
    }
    return true;
}

} // namespace sdkbox
