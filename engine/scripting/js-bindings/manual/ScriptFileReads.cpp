#include "scripting/js-bindings/manual/ScriptFileReads.h"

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
    return readWhole<std::string>(files, filename);
}

qf::Data getDataFromFile(qf::FileUtils* files, const std::string& filename)
{
    return readWhole<qf::Data>(files, filename);
}

} // namespace jsb
