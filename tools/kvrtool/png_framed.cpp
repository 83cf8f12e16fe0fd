/*
 * Builds a PNG file in memory without libpng. It writes the fixed signature and an IHDR chunk,
 * then feeds the rows to one zlib deflate stream and cuts that stream's output into IDAT chunks,
 * and ends with an empty IEND. Each row is a zero filter byte followed by three bytes per pixel.
 * put_chunk appends every chunk with its big-endian length and a CRC-32 computed over the type and
 * data as they lie in `out`. The Deflater ends the zlib stream on every return path once it has
 * been started.
 */
#include "tools/kvrtool/png_write.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <new>

namespace kvr::tool {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Each full output buffer becomes one IDAT chunk of this size, and only the last chunk may be
// shorter.
constexpr std::size_t kIdatSize = 256 * 1024;
constexpr std::uint32_t kMaxSide = 0x7FFFFFFFu;  // PNG's limit on either side

// Big-endian, as PNG stores every length and size: 13 is written as 00 00 00 0D.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data and the CRC-32 of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    // The CRC is read back from `out` over the four type bytes and the data just appended, so the
    // length field before them is left out.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + size));
    put32(out, static_cast<std::uint32_t>(crc));
}

// Owns the z_stream. `open` is set only after deflateInit succeeds, so deflateEnd runs only on a
// stream that was started.
struct Deflater {
    z_stream z{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&z);
    }
};

}  // namespace

bool encode_png_framed(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason) {
    // Both sides are checked before being written as 32-bit values. The pixel count must equal
    // width x height so that the row reads below stay inside the vector.
    if (image.width <= 0 || image.height <= 0 || static_cast<std::uint32_t>(image.width) > kMaxSide ||
        static_cast<std::uint32_t>(image.height) > kMaxSide ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        reason = "no picture to write (" + std::to_string(image.width) + " x " + std::to_string(image.height) + ")";
        return false;
    }
    // insert and push_back may throw std::bad_alloc, which the handler below turns into a reason.
    try {
        out.clear();
        out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
        std::uint8_t header[13];
        const auto w = static_cast<std::uint32_t>(image.width), h = static_cast<std::uint32_t>(image.height);
        // Width and then height, each big-endian, fill the first 8 of the 13 header bytes.
        const std::uint8_t sizes[8] = {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                                       static_cast<std::uint8_t>(w >> 8),  static_cast<std::uint8_t>(w),
                                       static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
                                       static_cast<std::uint8_t>(h >> 8),  static_cast<std::uint8_t>(h)};
        std::memcpy(header, sizes, 8);
        header[8] = 8;   // bits per sample
        header[9] = 2;   // colour type: RGB
        header[10] = 0;  // deflate
        header[11] = 0;  // adaptive filtering (each row says its filter; ours are all "none")
        header[12] = 0;  // no interlacing
        put_chunk(out, "IHDR", header, sizeof header);

        Deflater d;
        if (deflateInit(&d.z, kPngCompressionLevel) != Z_OK) {
            reason = "the compressor could not start";
            return false;
        }
        d.open = true;
        // One filter byte and then three bytes per pixel, so a 100-pixel row takes 301 bytes.
        std::vector<std::uint8_t> row(1 + 3 * static_cast<std::size_t>(image.width));
        std::vector<std::uint8_t> idat(kIdatSize);
        d.z.next_out = idat.data();
        d.z.avail_out = static_cast<uInt>(idat.size());
        // Calls deflate until the row's input is used up (Z_NO_FLUSH) or the stream has ended
        // (Z_FINISH). Each time the buffer fills, it is written out as an IDAT chunk and reused.
        // Z_STREAM_ERROR makes drain return false.
        auto drain = [&](int flush) {
            for (;;) {
                const int rc = deflate(&d.z, flush);
                if (rc == Z_STREAM_ERROR) return false;
                if (d.z.avail_out == 0) {
                    put_chunk(out, "IDAT", idat.data(), idat.size());
                    d.z.next_out = idat.data();
                    d.z.avail_out = static_cast<uInt>(idat.size());
                    continue;
                }
                if (flush == Z_FINISH ? rc == Z_STREAM_END : d.z.avail_in == 0) return true;
            }
        };
        for (int y = 0; y < image.height; ++y) {
            const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
            row[0] = 0;  // filter: none
            std::uint8_t* p = row.data() + 1;
            // Pixels are 0x00RRGGBB, and the top byte is dropped.
            for (int x = 0; x < image.width; ++x) {
                *p++ = static_cast<std::uint8_t>(src[x] >> 16);
                *p++ = static_cast<std::uint8_t>(src[x] >> 8);
                *p++ = static_cast<std::uint8_t>(src[x]);
            }
            // The row buffer can be refilled for the next row because drain returns only once
            // avail_in reaches 0, when deflate has taken all of it.
            d.z.next_in = row.data();
            d.z.avail_in = static_cast<uInt>(row.size());
            if (!drain(Z_NO_FLUSH)) {
                reason = "the compressor failed";
                return false;
            }
        }
        if (!drain(Z_FINISH)) {
            reason = "the compressor failed";
            return false;
        }
        // This is what the finished stream left in the buffer short of a full chunk. It is 0 when
        // the last byte exactly filled the buffer, and then no empty IDAT is written.
        const std::size_t rest = idat.size() - d.z.avail_out;
        if (rest > 0) put_chunk(out, "IDAT", idat.data(), rest);
        // IEND carries no data, so its length is 0 and its CRC covers the type alone.
        put_chunk(out, "IEND", nullptr, 0);
        return true;
    } catch (const std::bad_alloc&) {
        reason = "not enough memory for the PNG file";
        return false;
    }
}

}  // namespace kvr::tool
