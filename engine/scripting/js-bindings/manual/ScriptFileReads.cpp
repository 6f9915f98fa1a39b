#include "scripting/js-bindings/manual/ScriptFileReads.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"

namespace jsb {

namespace {

template <typename Contents>
Contents readWhole(qf::FileUtils* files, const std::string& filename)
{
    qf::AssetLoad load("File", filename);
    Contents contents;
    qf::ResizableBufferAdapter<Contents> buffer(&contents);
    if (files->getContents(filename, &buffer) != qf::FileUtils::Status::OK) {
        load.failReading();
    }
    return contents;
}

} // namespace

std::string getStringFromFile(qf::FileUtils* files, const std::string& filename)
{
    // A script string holds text: bytes that are not UTF-8 (a stray Latin-1 letter) read as U+FFFD
    // instead of turning the whole file into "".
    std::string text = readWhole<std::string>(files, filename);
    const size_t invalid = qf::StringUtils::replaceInvalidUTF8(text);
    if (invalid != std::string::npos) {
        qf::log("File: \"%s\" is not UTF-8 from byte %zu on; what is not reads as U+FFFD", filename.c_str(), invalid);
    }
    return text;
}

qf::Data getDataFromFile(qf::FileUtils* files, const std::string& filename)
{
    return readWhole<qf::Data>(files, filename);
}

} // namespace jsb
