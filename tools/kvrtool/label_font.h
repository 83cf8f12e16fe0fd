// The letters of the contact sheet's labels: a small bitmap font of our own (5 x 7 with
// descenders below), enough for the tile list's entries and short notes.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/picture/pcx.h"

namespace kvr::tool {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;    // 7 rows above the base line, 2 below
inline constexpr int kGlyphAdvance = 6;   // one blank column between letters

// True for the characters the font draws; any other is drawn as an open box.
bool has_glyph(char c);
// True where the glyph of `c` is set; row 0 is the top.
bool glyph_pixel(char c, int row, int column);

// Width in pixels of `text` drawn at `scale` (each font pixel scale x scale).
int text_width(std::string_view text, int scale);
// Draws `text` with its top left corner at (left, top); pixels off the image are skipped.
void draw_text(pcx::Image& image, int left, int top, std::string_view text, std::uint32_t colour, int scale);

}  // namespace kvr::tool
