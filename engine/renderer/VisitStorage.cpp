/*
 * Serves allocations by raising an offset through a list of blocks, with _current naming the one
 * in use. allocate moves on to the next block or has startBlock insert one, and keep and the
 * header's copy templates build on it. A Mark is a position in that list plus a command count, so
 * releaseTo can destroy later commands and rewind without freeing, while release also trims the
 * blocks. Both empty the table of recent copies, whose pointers would otherwise name reused
 * memory.
 */
#include "renderer/VisitStorage.h"

#include "core/base/Log.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qf {

VisitStorage::~VisitStorage()
{
    // The commands live inside the blocks, so they must be destroyed before the blocks are freed.
    releaseTo(Mark());
    for (const Block& block : _blocks) {
        std::free(block.memory);
    }
}

void* VisitStorage::allocate(size_t size, size_t alignment)
{
    for (;;) {
        if (_current < _blocks.size()) {
            Block& block = _blocks[_current];
            // Rounds up to a multiple of alignment: used 20 with alignment 16 gives (20 + 15) &
            // ~15 = 32.
            const size_t start = (block.used + alignment - 1) & ~(alignment - 1);
            if (start <= block.size && size <= block.size - start) {
                block.used = start + size;
                return block.memory + start;
            }
            // The next block, when it is there and large enough, is unused.
            if (_current + 1 < _blocks.size() && _blocks[_current + 1].size >= size + alignment) {
                ++_current;
                _blocks[_current].used = 0;
                continue;
            }
        }
        // The extra alignment bytes cover the rounding, so the next pass of the loop fits.
        if (!startBlock(size + alignment)) {
            return nullptr;
        }
    }
}

bool VisitStorage::startBlock(size_t size)
{
    const size_t bytes = size > kBlockBytes ? size : kBlockBytes;
    auto* memory = static_cast<char*>(std::malloc(bytes));
    if (!memory) {
        if (!_reportedNoMemory) {
            log("Renderer: no memory for %zu bytes of what a visit draws; it draws what its node holds at the render",
                bytes);
            _reportedNoMemory = true;
        }
        return false;
    }
    // After the block in use (with the unused ones after it), so that marks stay where they are.
    const size_t at = _blocks.empty() ? 0 : _current + 1;
    // With _current 0 of three blocks, the new one becomes index 1 and the two unused ones move to
    // 2 and 3.
    _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(at), Block{memory, bytes, 0});
    _current = at;
    return true;
}

bool VisitStorage::reserveCommandSlot()
{
    // Room is made before copyCommand constructs the command, so its push_back cannot fail and
    // leave a built command unrecorded.
    if (_commands.size() < _commands.capacity()) {
        return true;
    }
    try {
        _commands.reserve(_commands.empty() ? 256 : _commands.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void* VisitStorage::keep(const void* source, size_t size)
{
    if (size == 0 || !source) {
        return nullptr;
    }
    // The high bits of a multiplicative hash: addresses share their low bits.
    const uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(source)) * 0x9E3779B97F4A7C15ull;
    Kept& recent = _kept[hash >> (64 - kKeptCopyBits)];
    // The bytes are compared as well, because the caller may have rewritten the same address since
    // the copy was made.
    if (recent.source == source && recent.size == size && std::memcmp(recent.copy, source, size) == 0) {
        return recent.copy;
    }
    void* copy = allocate(size, 16);
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, source, size);
    recent = {source, size, copy};
    return copy;
}

VisitStorage::Mark VisitStorage::mark() const
{
    if (_current >= _blocks.size()) {
        return {0, 0, _commands.size()};
    }
    return {_current, _blocks[_current].used, _commands.size()};
}

void VisitStorage::releaseTo(const Mark& mark)
{
    // Latest first, as they were made.
    while (_commands.size() > mark.commands) {
        RenderCommand* command = _commands.back();
        _commands.pop_back();
        command->~RenderCommand();
    }
    if (mark.block < _blocks.size()) {
        _current = mark.block;
        // Later blocks keep stale used counts; allocate resets each on entering it.
        _blocks[_current].used = mark.used;
    }
    forgetKeptCopies();
}

void VisitStorage::release()
{
    releaseTo(Mark());
    size_t held = 0;
    size_t kept = 0;
    // Keeps leading blocks up to 4 MiB in total: 64 blocks of 64 KiB stay, a 65th is freed.
    for (; kept < _blocks.size() && held + _blocks[kept].size <= kKeptBytes; ++kept) {
        held += _blocks[kept].size;
    }
    // The first block stays whatever its size: the next frame will likely want as much.
    kept = kept == 0 && !_blocks.empty() ? 1 : kept;
    for (size_t i = kept; i < _blocks.size(); ++i) {
        std::free(_blocks[i].memory);
    }
    _blocks.resize(kept);
    _current = 0;
    if (!_blocks.empty()) {
        _blocks[0].used = 0;
    }
}

void VisitStorage::forgetKeptCopies()
{
    for (Kept& recent : _kept) {
        recent = {};
    }
}

size_t VisitStorage::heldBytes() const
{
    size_t held = 0;
    for (const Block& block : _blocks) {
        held += block.size;
    }
    return held;
}

} // namespace qf
