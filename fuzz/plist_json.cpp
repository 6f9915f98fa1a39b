// The JSON text that scripts' qf.PlistParser builds from property-list text must be well-formed
// JSON (or empty, for a list that is none) whatever the text holds: no key, string or number can
// change the shape of the result or leave text the JSON reader would read otherwise.
#include "scripting/js-bindings/manual/JSPlistDelegator.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string json = JSPlistDelegator::getInstance()->parse(text);
    if (json.empty()) {
        return 0;
    }
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError()) {
        std::fprintf(stderr, "invalid JSON (%s at %zu): %s\n", rapidjson::GetParseError_En(document.GetParseError()),
                     document.GetErrorOffset(), json.c_str());
        std::abort();
    }
    return 0;
}
