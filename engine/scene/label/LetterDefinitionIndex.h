#pragma once

#include <array>
#include <memory>

namespace qf {

struct LetterDefinition;

// Where the definitions of the Basic Multilingual Plane's characters lie, found by two array steps
// instead of hashing: a text laid out again every frame looks each of its letters up several times.
// 256 blocks of 256 characters, each block made when one of its characters is first indexed. The
// index does not own the definitions: its owner re-indexes whenever their storage changes, and looks
// elsewhere for what the index does not hold (a character beyond the plane, or one whose block could
// not be made).
class LetterDefinitionIndex {
public:
    static constexpr char32_t LAST_CHARACTER = 0xFFFF;

    // Null when character is not indexed (or lies beyond LAST_CHARACTER).
    const LetterDefinition* find(char32_t character) const
    {
        if (character > LAST_CHARACTER) {
            return nullptr;
        }
        const Block* block = _blocks[character >> 8].get();
        return block ? (*block)[character & 0xFF] : nullptr;
    }

    // Characters beyond LAST_CHARACTER are ignored, and so is a character whose block cannot be made.
    void set(char32_t character, const LetterDefinition* definition);
    // Forgets every entry; the blocks are kept for the next definitions.
    void clear();

private:
    using Block = std::array<const LetterDefinition*, 256>;
    std::array<std::unique_ptr<Block>, 256> _blocks;
};

} // namespace qf
