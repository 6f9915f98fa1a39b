#include "AdName.h"

#include "scripting/script-engine/Conversions.h"

namespace sdkbox {

bool readAdName(const se::Value& value, std::string* text)
{
    // The replacement character stands where script gave a lone surrogate.
    if (!seval_to_std_string(value, text) || text->find("\xEF\xBF\xBD") != std::string::npos) {
        text->clear();
        return false;
    }
    return true;
}

} // namespace sdkbox
