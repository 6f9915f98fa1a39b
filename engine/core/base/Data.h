#pragma once

#include <sys/types.h>

namespace qf {

// An owned byte buffer. The buffer comes from malloc/realloc and is released with free: a buffer
// handed out by takeBuffer belongs to the receiver, a buffer given to fastSet must come from
// malloc. Not thread-safe; buffers cross threads only by handing over ownership.
class Data {
public:
    // A process-wide empty Data.
    static const Data Null;

    Data();
    Data(const Data& other); // deep copy
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other); // deep copy
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Frees the held buffer, then copies size bytes; size <= 0 leaves the Data empty and bytes
    // unread. The Data stays empty when the allocation fails.
    void copy(const unsigned char* bytes, ssize_t size);
    // Adopts a malloc'd buffer without copying. The previous buffer is NOT freed: use it on an
    // empty Data or after takeBuffer.
    void fastSet(unsigned char* bytes, ssize_t size);
    void clear();
    bool isNull() const;
    // Hands the buffer to the caller (who frees it) and empties the Data; size may be null.
    unsigned char* takeBuffer(ssize_t* size);

private:
    unsigned char* _bytes;
    ssize_t _size;
};

} // namespace qf
