#pragma once

#include "core/files/FileUtils.h"
#include "platform/ios/MainBundle.h"

namespace qf {

// The platform's file service: relative resources come from the main bundle (never from outside
// it), absolute paths from the file system, property lists through PropertyList, and the writable
// path defaults to the user's Documents folder.
class FileUtilsApple : public FileUtils {
public:
    // Takes the main bundle as it is at this moment.
    FileUtilsApple();
    ~FileUtilsApple() override;

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool createDirectory(const std::string& dirPath) override;
    bool removeDirectory(const std::string& dirPath) override;

protected:
    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
    void dropNullValues(ValueMap& dict) override;
    void dropNullValues(ValueVector& vector) override;

private:
    const MainBundle _bundle;
};

} // namespace qf
