#include "scripting/js-bindings/manual/ScriptFileReads.h"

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
    // A script string holds text: bytes that are not UTF-8 read as U+FFFD instead of turning the
    // whole file into "".
    std::string text = readWhole<std::string>(files, filename);
    qf::StringUtils::replaceInvalidUTF8InFile(text, filename);
    return text;
}

qf::Data getDataFromFile(qf::FileUtils* files, const std::string& filename)
{
    return readWhole<qf::Data>(files, filename);
}

} // namespace jsb
