/*
 * Fills and empties a two-level table keyed by a character's high and low bytes.
 */
#include "scene/label/LetterDefinitionIndex.h"

#include <new>

namespace qf {

void LetterDefinitionIndex::set(char32_t character, const LetterDefinition* definition)
{
    if (character > LAST_CHARACTER) {
        return;
    }
    // U+4E2D, for example, goes to block 0x4E, slot 0x2D.
    std::unique_ptr<Block>& block = _blocks[character >> 8];
    if (!block) {
        block.reset(new (std::nothrow) Block());
        if (!block) {
            return;
        }
        block->fill(nullptr);
    }
    (*block)[character & 0xFF] = definition;
}

void LetterDefinitionIndex::clear()
{
    // Nulling the slots keeps find from returning definitions the owner has dropped.
    for (const std::unique_ptr<Block>& block : _blocks) {
        if (block) {
            block->fill(nullptr);
        }
    }
}

} // namespace qf
