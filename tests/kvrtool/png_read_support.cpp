/*
 * Decodes a PNG held in memory into a pcx::Image of 0xRRGGBB pixels, so that tests can compare
 * kvrtool's output with expected pictures. It walks the chunks, checking each CRC with zlib, takes
 * the size and channel count from IHDR and gathers IDAT bodies in order until IEND. The gathered
 * data is then inflated in one call and the row filters are undone line by line. Only 8-bit RGB or
 * RGBA without interlacing is accepted, and alpha is dropped. On any failure it returns false with
 * a reason and leaves `out` as it was.
 */
#include "png_read_support.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kvr::test {

namespace {

// Reads four bytes as a big-endian number, the byte order PNG uses.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Returns whichever of left (a), up (b) or upper-left (c) lies closest to a+b-c, with ties going
// to a and then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c wins.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

bool fail(std::string& reason, const std::string& why) {
    reason = why;
    return false;
}

}  // namespace

bool decode_png(const std::uint8_t* data, std::size_t size, pcx::Image& out, std::string& reason) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return fail(reason, "no PNG signature");
    std::size_t at = 8;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    bool header = false, end = false;
    std::vector<std::uint8_t> compressed;
    while (!end) {
        // This is tested first so that the subtraction in the next check cannot wrap. The 12 bytes
        // are the length, the type and the CRC.
        if (size - at < 12) return fail(reason, "a chunk runs past the end of the file");
        const std::uint32_t length = be32(data + at);
        if (length > size - at - 12) return fail(reason, "a chunk runs past the end of the file");
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = type + 4;
        // The CRC covers the type and the body but not the length field.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, 4 + length);
        if (crc != be32(body + length)) return fail(reason, "bad CRC in chunk " + std::string(reinterpret_cast<const char*>(type), 4));
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return fail(reason, "IHDR is not 13 bytes");
            width = be32(body);
            height = be32(body + 4);
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return fail(reason, "not an 8-bit RGB(A) picture without interlacing");
            channels = body[9] == 2 ? 3 : 4;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        } else if ((type[0] & 0x20) == 0) {
            return fail(reason, "unknown critical chunk");
        }
        at += 12 + length;
    }
    // The 65536 limits keep the buffer sizes computed below within range.
    if (!header || width == 0 || height == 0 || width > 65536 || height > 65536) return fail(reason, "no usable IHDR");
    const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(channels);
    // Each row is one filter byte followed by stride bytes. For example, width 512 in RGB gives a
    // stride of 1536 and rows of 1537.
    std::vector<std::uint8_t> raw((stride + 1) * height);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    // The inflated size must match exactly; shorter or longer data fails.
    if (uncompress(raw.data(), &raw_size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        raw_size != raw.size())
        return fail(reason, "the image data does not inflate to the picture's size");
    std::vector<std::uint8_t> previous(stride, 0), current(stride);
    pcx::Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = raw.data() + y * (stride + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // `a` is the same channel one pixel to the left, or 0 at the start of a row.
            // `previous` begins zeroed, so row 0 sees 0 above.
            const int a = i >= static_cast<std::size_t>(channels) ? current[i - static_cast<std::size_t>(channels)] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<std::size_t>(channels) ? previous[i - static_cast<std::size_t>(channels)] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: return fail(reason, "unknown row filter " + std::to_string(filter));
            }
            // The cast wraps the sum modulo 256, as PNG filters require.
            current[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = current.data() + std::size_t{x} * static_cast<std::size_t>(channels);
            image.pixels[std::size_t{y} * width + x] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
        // After the swap this row serves as the one above; the old buffer is overwritten in full
        // on the next row.
        previous.swap(current);
    }
    out = std::move(image);
    return true;
}

}  // namespace kvr::test
