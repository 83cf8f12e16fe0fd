// The Windows build's PNG encoder: Debian has no libpng for mingw, so the rows go through
// zlib and our own framing.
#include "tools/kvrtool/png_write.h"

namespace kvr::tool {

bool encode_png(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason) {
    return encode_png_framed(image, out, reason);
}

}  // namespace kvr::tool
