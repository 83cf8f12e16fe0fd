// A PNG reader for the tests (8-bit RGB or RGBA, not interlaced, any row filter), so that
// the Windows tests, which have zlib but no libpng, can read what kvrtool.exe wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/picture/pcx.h"

namespace kvr::test {

// Checks the signature and every chunk's CRC, inflates the IDAT stream and undoes the row
// filters. Pixels come out as 0x00RRGGBB (alpha dropped). On failure false with a reason.
bool decode_png(const std::uint8_t* data, std::size_t size, pcx::Image& out, std::string& reason);

}  // namespace kvr::test
