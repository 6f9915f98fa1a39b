#pragma once

#include "renderer/RenderCommand.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace qf {

// The memory of what the renderer keeps for single visits: the copies of commands it makes
// (Renderer::commandForVisit), and of the vertices and values they draw. Allocations are bumped
// through blocks that stay from frame to frame, so that a frame like the one before allocates
// nothing; everything goes at once (release) or back to a mark (releaseTo). Owned by the renderer.
// Main thread only.
class VisitStorage {
public:
    // Where the allocations so far end.
    struct Mark {
        size_t block = 0;
        size_t used = 0;
        size_t commands = 0;
    };

    VisitStorage() = default;
    ~VisitStorage();
    VisitStorage(const VisitStorage&) = delete;
    VisitStorage& operator=(const VisitStorage&) = delete;

    // A copy of the command, destroyed by the release that gives its memory back; null (logged) when
    // memory runs out.
    template <class Command>
    Command* copyCommand(const Command& command)
    {
        static_assert(std::is_base_of<RenderCommand, Command>::value, "commands only");
        void* memory = allocate(sizeof(Command), alignof(Command));
        if (!memory || !reserveCommandSlot()) {
            return nullptr;
        }
        Command* copy = new (memory) Command(command);
        _commands.push_back(copy);
        return copy;
    }
    // A copy of a plain value; null (logged) when memory runs out.
    template <class Value>
    Value* copyValue(const Value& value)
    {
        static_assert(std::is_trivially_destructible<Value>::value, "nothing here is destroyed");
        void* memory = allocate(sizeof(Value), alignof(Value));
        return memory ? new (memory) Value(value) : nullptr;
    }
    // size bytes aligned to alignment (a power of two up to 16); null (logged) when memory runs out.
    void* allocate(size_t size, size_t alignment);
    // A copy of size bytes at source. Kept again while they stay the same (a brush stamped many times
    // in one render texture), the bytes share one copy: it must not be written. Null (logged) when
    // memory runs out; null for 0 bytes.
    void* keep(const void* source, size_t size);

    Mark mark() const;
    // Destroys the commands copied after the mark and takes back the memory allocated after it.
    void releaseTo(const Mark& mark);
    // Everything; the blocks stay, up to a bound.
    void release();

    // The bytes of the blocks held, used or not.
    size_t heldBytes() const;

private:
    struct Block {
        char* memory;
        size_t size;
        size_t used;
    };
    // A recent copy that keep may hand out again.
    struct Kept {
        const void* source;
        size_t size;
        void* copy;
    };
    static constexpr size_t kBlockBytes = 64 * 1024;
    // Blocks beyond this many bytes go at a release: a frame that stamped thousands of times lends
    // its memory only to itself.
    static constexpr size_t kKeptBytes = 4 * 1024 * 1024;
    static constexpr int kKeptCopyBits = 6;
    static constexpr size_t kKeptCopies = size_t(1) << kKeptCopyBits;

    bool reserveCommandSlot();
    bool startBlock(size_t size);
    void forgetKeptCopies();

    std::vector<Block> _blocks;
    // The block allocations come from; every block after it is unused.
    size_t _current = 0;
    std::vector<RenderCommand*> _commands;
    Kept _kept[kKeptCopies] = {};
    bool _reportedNoMemory = false;
};

} // namespace qf
