#pragma once

#include <string>

namespace qf::test {

// A fresh directory under the system's temporary directory, removed with its contents on
// destruction. path() ends with "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // Writes bytes to path() + relativePath, creating missing folders; returns the full path.
    std::string write(const std::string& relativePath, const std::string& bytes) const;

private:
    std::string _path;
};

} // namespace qf::test
