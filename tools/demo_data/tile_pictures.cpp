/*
 * Turns the demo tile pictures into files: the path each tile picture goes to under the output
 * folder, a binary PPM built from palette indices for ppmtopcx to read, and a check of the PCX
 * that comes back. The check reads only fixed header fields and the palette marker, never the
 * run-length pixel data.
 */
#include "tools/demo_data/tile_pictures.h"

#include "editor/ui/vocabularies.h"

namespace kvr::demo {

std::filesystem::path tile_picture_output(const std::filesystem::path& out_dir, int tile) {
    return out_dir / "tiles" / ui::tile_picture_file_name(tile);
}

std::vector<std::uint8_t> ppm_image(const std::vector<std::uint8_t>& indices, int width, int height,
                                    const std::array<Rgb, 256>& palette) {
    // P6 header with width, height and 255 as the largest sample, so each pixel takes three bytes;
    // for 2 x 1 indices the result is the 11-byte header "P6\n2 1\n255\n" plus 6 colour bytes.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.reserve(out.size() + indices.size() * 3);
    for (std::uint8_t i : indices) {
        const Rgb c = palette[i];
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

bool check_pcx_8bit(const std::vector<std::uint8_t>& f, int width, int height, std::string& reason) {
    constexpr std::size_t kHeader = 128;
    constexpr std::size_t kPalette = 769;
    if (f.size() < kHeader + kPalette) {
        reason = "too short for a PCX header and a palette";
        return false;
    }
    // Little-endian 16-bit field at byte `at`, as PCX stores them; the size check above keeps
    // every offset read here, up to byte 67, inside the file.
    auto word = [&f](std::size_t at) { return f[at] | (f[at + 1] << 8); };
    const int xmin = word(4), ymin = word(6), xmax = word(8), ymax = word(10);
    if (f[0] != 0x0A || f[2] != 1) {
        reason = "not a run-length PCX file";
    } else if (f[3] != 8 || f[65] != 1) {
        reason = std::to_string(f[3]) + " bits in " + std::to_string(f[65]) + " planes, not 8 bits in one plane";
    } else if (xmax - xmin + 1 != width || ymax - ymin + 1 != height) {
        reason = "picture is " + std::to_string(xmax - xmin + 1) + " x " + std::to_string(ymax - ymin + 1);
    } else if (word(66) < width) {
        reason = "lines shorter than the picture";
    } else if (f[f.size() - kPalette] != 0x0C) {
        reason = "no 256-colour palette at the end";
    } else {
        return true;
    }
    return false;
}

}  // namespace kvr::demo
