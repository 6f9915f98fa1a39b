#pragma once

#include "renderer/Image.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

// Property-list text for sprite sheets and other dictionaries written by the tests.
namespace plist {

inline std::string document(const std::string& rootDictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           rootDictBody + "</dict></plist>\n";
}

inline std::string key(const std::string& name)
{
    return "<key>" + name + "</key>";
}

inline std::string string(const std::string& name, const std::string& value)
{
    return key(name) + "<string>" + value + "</string>";
}

inline std::string integer(const std::string& name, int value)
{
    return key(name) + "<integer>" + std::to_string(value) + "</integer>";
}

inline std::string real(const std::string& name, float value)
{
    return key(name) + "<real>" + std::to_string(value) + "</real>";
}

inline std::string boolean(const std::string& name, bool value)
{
    return key(name) + (value ? "<true/>" : "<false/>");
}

inline std::string dict(const std::string& name, const std::string& body)
{
    return key(name) + "<dict>" + body + "</dict>";
}

inline std::string strings(const std::string& name, const std::vector<std::string>& values)
{
    std::string body;
    for (const std::string& value : values) {
        body += "<string>" + value + "</string>";
    }
    return key(name) + "<array>" + body + "</array>";
}

// A sheet of the given format with the frames' dictionaries and further metadata entries.
inline std::string sheet(int format, const std::string& frames, const std::string& metadata = "")
{
    return document(dict("frames", frames) + dict("metadata", integer("format", format) + metadata));
}

} // namespace plist

// Writes width × height RGBA texels (rows from the top) as a PNG file in the folder; false on failure.
inline bool writePng(const TempDir& folder, const std::string& name, int width, int height,
                     const std::vector<uint8_t>& texels)
{
    folder.write(name, "");
    auto* image = new Image();
    const bool written =
        image->initWithRawData(texels.data(), static_cast<ssize_t>(texels.size()), width, height, 8, false) &&
        image->saveToFile(folder.path() + name, false);
    image->release();
    return written;
}

} // namespace qf::test
