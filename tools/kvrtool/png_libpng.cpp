/*
 * Encodes through libpng. write_bytes routes its output into `out`, and on_error routes its error
 * messages into a string that becomes the reason. libpng leaves by longjmp, so every call that can
 * jump sits in write_rows behind its setjmp. The row buffer, the message string and the cleared
 * `out` are prepared in encode_png_libpng before that point. Once the write struct exists, it is
 * destroyed on every path.
 */
#include "tools/kvrtool/png_write.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace kvr::tool {

namespace {

// Handed to libpng as its io pointer. `out_of_memory` carries a failed insert out of the catch
// block.
struct Sink {
    std::vector<std::uint8_t>* out;
    bool out_of_memory = false;
};

// libpng calls this for each piece of encoded output, and it only appends to `out`.
void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
    }
    // libpng leaves by longjmp: never from inside the catch.
    if (sink->out_of_memory) png_error(png, "not enough memory for the PNG file");
}

void flush_nothing(png_structp) {}

// libpng reports through these; the message is kept for the caller.
void on_error(png_structp png, png_const_charp message) {
    auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
    // Only the first message is kept, so a later error cannot replace the one that started the
    // failure.
    if (reason != nullptr && reason->empty()) *reason = message;
    // This never returns: it jumps back to the setjmp in write_rows, which then returns false.
    png_longjmp(png, 1);
}

// Warnings are dropped and do not fail the write.
void on_warning(png_structp, png_const_charp) {}

// Everything libpng may jump out of lives here, with nothing that needs destroying.
bool write_rows(png_structp png, png_infop info, const pcx::Image& image, std::uint8_t* row) {
    // setjmp returns nonzero when on_error jumps back here, so a failure in the header, any row or
    // the end makes this function return false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only filter "none" is allowed, so every row goes out unfiltered, as the framed encoder
    // writes them.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kPngCompressionLevel);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* src = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        std::uint8_t* p = row;
        for (int x = 0; x < image.width; ++x) {
            *p++ = static_cast<std::uint8_t>(src[x] >> 16);
            *p++ = static_cast<std::uint8_t>(src[x] >> 8);
            *p++ = static_cast<std::uint8_t>(src[x]);
        }
        // The same buffer is refilled and handed over for each row.
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool encode_png_libpng(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        reason = "no picture to write (" + std::to_string(image.width) + " x " + std::to_string(image.height) + ")";
        return false;
    }
    std::vector<std::uint8_t> row;
    try {
        // Three bytes per pixel for one RGB row. It is allocated before libpng starts, so a
        // bad_alloc is caught by an ordinary try.
        row.resize(3 * static_cast<std::size_t>(image.width));
        out.clear();
    } catch (const std::bad_alloc&) {
        reason = "not enough memory for the PNG file";
        return false;
    }
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_error, on_warning);
    if (png == nullptr) {
        reason = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The sink lives in this frame, and libpng holds its address only until the struct is
    // destroyed below.
    Sink sink{&out};
    bool ok = false;
    if (info != nullptr) {
        png_set_write_fn(png, &sink, write_bytes, flush_nothing);
        ok = write_rows(png, info, image, row.data());
    }
    // `info` is passed only if it was created, while `png` is always freed.
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // `message` stays empty when no error message was reported, for example when the info struct
    // could not be created.
    if (!ok) reason = message.empty() ? "libpng could not write the picture" : message;
    return ok;
}

bool encode_png(const pcx::Image& image, std::vector<std::uint8_t>& out, std::string& reason) {
    return encode_png_libpng(image, out, reason);
}

}  // namespace kvr::tool
