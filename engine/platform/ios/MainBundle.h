#pragma once

#include <string>

namespace qf {

// The application bundle (a folder of read-only resources) and the user's Documents folder.
// The static accessors are safe from any thread; the setters belong to start-up code.
class MainBundle {
public:
    // The main bundle's folder: the one set with setBundlePath, else $QF_BUNDLE_PATH, else the
    // executable's folder followed by "/Resources". Absolute, without a final "/".
    static std::string bundlePath();
    // An empty path restores the default.
    static void setBundlePath(const std::string& path);

    // The Documents folder, created when asked for: the one set with setDocumentsPath, else
    // $QF_DOCUMENTS_PATH, else the current bundle's own, $XDG_DATA_HOME/Quillfen/NAME-HASH/Documents
    // (else under $HOME/.local/share), where NAME is the bundle folder's name and HASH a hash of its
    // canonical path, the same at every run. Without a final "/"; "" when no home is known.
    static std::string documentsPath();
    // An empty path restores the default.
    static void setDocumentsPath(const std::string& path);

    // The main bundle as it is now; later setBundlePath calls do not change the returned object.
    static MainBundle mainBundle();

    explicit MainBundle(const std::string& path);

    const std::string& path() const { return _path; }

    // The full path of the entry called name in the bundle's folder directory (relative to the
    // bundle), or "" when there is none or when the two together would leave the bundle.
    std::string pathForResource(const std::string& name, const std::string& directory) const;

private:
    std::string _path;
};

} // namespace qf
