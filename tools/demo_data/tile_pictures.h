// The demo tile pictures as files: where they go, the PPM that ppmtopcx reads, and a check
// of the PCX it writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo_data/tile_maps.h"

namespace kvr::demo {

// The picture of `tile` below the output folder: tiles/ and the file name the editor opens
// for that tile (tiles/bnField8.pcx, tiles/bnalcty.pcx, ...).
std::filesystem::path tile_picture_output(const std::filesystem::path& out_dir, int tile);

// A binary PPM (P6) of an indexed picture.
std::vector<std::uint8_t> ppm_image(const std::vector<std::uint8_t>& indices, int width, int height,
                                    const std::array<Rgb, 256>& palette);

// Checks that `file` is a run-length PCX of width × height with 8 bits per pixel in one
// plane and a 256-colour palette at its end. On failure returns false and sets `reason`.
bool check_pcx_8bit(const std::vector<std::uint8_t>& file, int width, int height, std::string& reason);

}  // namespace kvr::demo
