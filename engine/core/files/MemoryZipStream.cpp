/*
 * Lets minizip read an archive straight from memory through a set of I/O callbacks.
 * fillMemoryZipFileFunctions installs them with the source as their opaque pointer; opening makes
 * a cursor, which the other callbacks receive as their stream until closing deletes it. A cursor's
 * position stays between 0 and the source's size, and the subtractions in reading and seeking rely
 * on that.
 */
#include "core/files/MemoryZipStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qf {

namespace {

// One open stream over a source: minizip may open a source more than once, each with its own
// position.
struct MemoryZipCursor {
    const MemoryZipSource* source;
    uint64_t position;
};

voidpf ZCALLBACK openMemory(voidpf opaque, const void* /*filename*/, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    // Without nothrow, a failed allocation would throw through minizip's C code; null tells it
    // that the open failed.
    return new (std::nothrow) MemoryZipCursor{static_cast<const MemoryZipSource*>(opaque), 0};
}

uLong ZCALLBACK readMemory(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size)
{
    auto* cursor = static_cast<MemoryZipCursor*>(stream);
    const uint64_t left = cursor->source->size - cursor->position;
    // At position 90 of 100 bytes, a request for 32 returns 10, and the next returns 0.
    const uLong count = static_cast<uLong>(std::min<uint64_t>(size, left));
    if (count > 0) {
        std::memcpy(buffer, cursor->source->bytes + cursor->position, count);
        cursor->position += count;
    }
    return count;
}

uLong ZCALLBACK writeMemory(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buffer*/, uLong /*size*/)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf /*opaque*/, voidpf stream)
{
    return static_cast<MemoryZipCursor*>(stream)->position;
}

// The offset is unsigned, so seeks only go forward from their base. It is compared with the room
// left, not added first, so a huge value cannot wrap round: from 90 of 100, an offset of 10
// reaches the end and 11 is refused.
long ZCALLBACK seekMemory(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* cursor = static_cast<MemoryZipCursor*>(stream);
    const uint64_t size = cursor->source->size;
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = cursor->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = size;
        break;
    default:
        return -1;
    }
    // Positions outside the archive are refused rather than read as zeros later.
    if (offset > size - base) {
        return -1;
    }
    cursor->position = base + offset;
    return 0;
}

int ZCALLBACK closeMemory(voidpf /*opaque*/, voidpf stream)
{
    delete static_cast<MemoryZipCursor*>(stream);
    return 0;
}

int ZCALLBACK testErrorMemory(voidpf /*opaque*/, voidpf /*stream*/)
{
    return 0;
}

} // namespace

void fillMemoryZipFileFunctions(zlib_filefunc64_def* functions, const MemoryZipSource* source)
{
    functions->zopen64_file = openMemory;
    functions->zread_file = readMemory;
    functions->zwrite_file = writeMemory;
    functions->ztell64_file = tellMemory;
    functions->zseek64_file = seekMemory;
    functions->zclose_file = closeMemory;
    functions->zerror_file = testErrorMemory;
    functions->opaque = const_cast<MemoryZipSource*>(source);
}

} // namespace qf
