#pragma once

namespace qf {

// TrueType fonts drawn through FreeType; one library instance for the process. Main thread only.
class FontFreeType {
public:
    // Ends the library when it was started and forgets the cached font data.
    static void shutdownFreeType();
};

} // namespace qf
