#include "scene/FontFreeType.h"

namespace qf {

void FontFreeType::shutdownFreeType()
{
    // No font starts the library yet.
}

} // namespace qf
