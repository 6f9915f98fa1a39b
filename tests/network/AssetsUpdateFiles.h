#pragma once

#include "support/TempDir.h"

#include <string>

namespace qf {
class FontAtlas;
}

namespace qf::test {

// The files a game's update tests publish, and what the game reads back of them.

// The DejaVu fonts' folder.
extern const std::string kFonts;
// A PNG of wide × high pixels, all of one colour, written by the engine's own encoder.
std::string pngBytes(const TempDir& scratch, int wide, int high);
// A sheet of one frame "f.png", size × size at the corner of "sheet.png".
std::string sheetPlist(int size);
// The atlas of a TrueType font file at that size, with one reference for the caller.
FontAtlas* ttfAtlas(const std::string& fontFile, float size);
// The advance of a letter in an atlas; -1 without an atlas or the letter.
int advanceOf(FontAtlas* atlas, char16_t letter);
// A map of one 4 × 4 tile from "tiles.png" beside it, whose magenta is transparent.
extern const char* const kKeyedTileMap;
// A bitmap font's description (glyph "A" at the corner of "sheet.png"), as a game keeps it.
extern const char* const kBitmapFont;
// A particle file as editors export it, its picture (PNG bytes) inside it.
std::string particlePlist(const std::string& png);
// A Spine atlas of one page "spine.png", size × size, with the 1 × 1 region "white".
std::string spineAtlas(int size);
// A Spine 3.5 skeleton whose root bone lies at x = rootX, with a slot showing "white".
std::string spineSkeleton(int rootX);
// DragonBones data "D" of the armature "hero" (one slot showing "white"), at 10 + version frames a
// second; its atlas "D", of "dragon.png", whose region "white" is side × side.
std::string dragonSkeleton(int version);
std::string dragonAtlas(int side);

// The bytes of a TrueType font file whose family is renamed (its name table replaced by one of family,
// "Regular" and the full and PostScript names made of family): the glyphs of one file under the name
// of another, as a game's updated font keeps its family. "" when the file is not a TrueType font.
std::string fontNamed(const std::string& fontFile, const std::string& family);

} // namespace qf::test
