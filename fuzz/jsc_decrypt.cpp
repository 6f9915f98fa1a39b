#include "ScriptFuzzSupport.h"

#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kKey = "fuzz-key-0123456";

qf::fuzz::MemoryFileUtils* setUp()
{
    qf::fuzz::MemoryFileUtils* files = qf::fuzz::MemoryFileUtils::install();
    jsb_set_xxtea_key(kKey);
    jsb_init_file_operation_delegate();
    return files;
}

} // namespace

// The first byte chooses the input's meaning: odd, the rest are plain bytes that are encrypted
// here, so that the archive reader sees them; even, the rest is the ".jsc" file as shipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qf::fuzz::MemoryFileUtils* files = setUp();
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    files->files["main.jsc"] = (data[0] & 1) ? qf::fuzz::encryptScript(rest, kKey) : rest;

    const se::ScriptEngine::FileOperationDelegate& delegate =
        se::ScriptEngine::getInstance()->getFileOperationDelegate();
    const std::string text = delegate.onGetStringFromFile("main.js");
    bool called = false;
    std::string bytes;
    delegate.onGetDataFromFile("main.js", [&](const unsigned char* received, unsigned long length) {
        if (length != 0 && !received) {
            std::abort();
        }
        called = true;
        bytes.assign(reinterpret_cast<const char*>(received), length);
    });
    // Both reads take the same decisions: the same script, or no script at all.
    if (called ? bytes != text : !text.empty()) {
        std::abort();
    }
    return 0;
}
