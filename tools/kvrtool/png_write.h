// PNG files of rendered pictures: 8-bit RGB, no interlacing, rows unfiltered.
// The tool writes through libpng where Debian has it (Linux); the Windows build, for which
// Debian has zlib but no libpng, frames the zlib stream itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/picture/pcx.h"

namespace kvr::tool {

// Fast rather than small: rendered views are large and compress well at any level.
inline constexpr int kPngCompressionLevel = 3;

// The tool's encoder (one of the two below). `image` holds 0x00RRGGBB pixels. On failure
// returns false with a reason; `out` is then unspecified.
bool encode_png(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason);

// Our framing around zlib: the signature, IHDR, the zlib stream of the rows in IDAT chunks,
// IEND, each chunk with its CRC-32.
bool encode_png_framed(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason);

#if KVR_WITH_LIBPNG
bool encode_png_libpng(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason);
#endif

}  // namespace kvr::tool
