/*
 * Sorts single code points into classes for text layout: one test searches a table of ranges, the
 * others compare fixed values or ask GLib, and no state is kept.
 */
#include "platform/ios/text/TextCharacters.h"

#include <glib.h>

#include <algorithm>
#include <iterator>

namespace qf {

namespace {

// Default_Ignorable_Code_Point of Unicode 15 (DerivedCoreProperties.txt), neighbouring ranges joined.
constexpr struct {
    // Both ends belong to the range. Ranges must stay ascending and disjoint, or the binary search
    // misses some.
    char32_t first;
    char32_t last;
} kDefaultIgnorables[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

} // namespace

bool isDefaultIgnorable(char32_t character)
{
    if (character < kDefaultIgnorables[0].first) {
        return false;
    }
    // By their last code point, in order.
    const auto range = std::lower_bound(std::begin(kDefaultIgnorables), std::end(kDefaultIgnorables), character,
                                        [](const auto& each, char32_t c) { return each.last < c; });
    // U+200C lands on 200B to 200F and passes; U+2010 lands on 202A to 202E, which starts above
    // it, and fails.
    return range != std::end(kDefaultIgnorables) && character >= range->first;
}

bool isParagraphSeparator(char32_t character)
{
    return character == U'\n' || character == U'\r' || character == 0x2028 || character == 0x2029 || character == 0x85;
}

bool isControl(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

bool isBreakingSpace(char32_t character)
{
    // GLib counts these three as spaces too, so they are excluded by hand.
    return g_unichar_isspace(character) && character != 0xA0 && character != 0x202F && character != 0x2007;
}

} // namespace qf
