#pragma once

#include <string>

namespace qf {

// Why an asset did not load.
enum class AssetProblem {
    NOT_FOUND,     // no file of that name in the search paths
    UNREADABLE,    // the file is there, but its bytes cannot be read
    NOT_DECODABLE, // its bytes are not what the loader reads
};

// One asset load in progress on this thread, from the moment a loader is given a file name until
// it has the asset or knows it cannot have it; made on the stack. It words the one line a failed
// load logs, "<Kind>: cannot load "<path>": <why>", with the path as the game gave it and why in
// the words of AssetProblem ("not found in the search paths", "unreadable (...)", "not decodable
// (...)"). Loads nest (a sprite sheet loads its texture, which loads its image): only the
// outermost load of the thread that fails logs, with the reason of the innermost one ("its image
// "res/a.png": not found in the search paths" when that was another file), so that one failure is
// one line. A load that calls no fail function succeeded, and what loads inside it reported is
// forgotten. Any thread; a load and the loads inside it stay on one.
class AssetLoad {
public:
    // kind: how the line names the asset ("Image", "Sound"); a string literal.
    AssetLoad(const char* kind, std::string path);
    ~AssetLoad();
    AssetLoad(const AssetLoad&) = delete;
    AssetLoad& operator=(const AssetLoad&) = delete;

    // Each marks the load failed and returns false, for `return load.fail...;`. A reason known
    // already (an inner load's, or one a decoder reported) stays.
    // The file gave no bytes: finds out whether it is missing or unreadable.
    bool failReading();
    // The bytes are not what the loader reads; detail says how.
    bool failDecoding(const std::string& detail);
    bool fail(AssetProblem problem, const std::string& detail);

    // The loader logged a line of its own for the failure: neither this load nor those around it
    // log another.
    bool failLogged();
    // For a loader that keeps a line of its own for the failure: why it failed, in the words of
    // the line after the path; the load then logs nothing.
    std::string takeReason();

private:
    friend void reportAssetProblem(const char* component, const char* format, ...);

    void adopt(const AssetLoad& inner);

    const char* _kind;
    std::string _path;
    std::string _reason;
    bool _failed = false;
    bool _reported = false;
    AssetLoad* _outer;
};

// What a decoder or parser gives as its reason for refusing the bytes it was handed: inside an
// AssetLoad of this thread it becomes that load's reason (the first one stays); outside any, it is
// logged as a line of its own, "<component>: <text>".
void reportAssetProblem(const char* component, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Why reading the file named path (resolved through the search paths) gave no bytes, in the words
// of the load line: "not found in the search paths", "unreadable (Permission denied)", "not
// decodable (the file is empty)".
std::string describeReadFailure(const std::string& path);

} // namespace qf
