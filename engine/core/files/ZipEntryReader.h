#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>

namespace qf {

// Reads the entry that is open in zip (unzOpenCurrentFile) up to declaredSize bytes, in a buffer
// that starts small and doubles as bytes arrive, so that a forged size in the entry's header
// costs no more memory than the entry really holds. Returns a malloc'd buffer of at least one
// byte that the caller frees, with the bytes read stored through filled (fewer than declaredSize
// when the entry ends early or is damaged); null when memory runs out. Does not close the entry.
unsigned char* readCurrentZipEntry(unzFile zip, uint64_t declaredSize, size_t* filled);

} // namespace qf
