// The PNG files: our zlib framing read back by libpng and by netpbm's pngtopnm, libpng's
// own output read by the tests' reader (which the Windows tests use), and both encoders
// agreeing.
#include <png.h>

#include <random>

#include "kvrtool_test_support.h"
#include "png_read_support.h"
#include "tests/picture/pcx_test_support.h"
#include "tools/kvrtool/png_write.h"

namespace kvr::test {
namespace {

// Builds the image row by row. Noisy images draw each pixel from the seeded generator, so a seed
// always gives the same picture, and random data hardly compresses. The others mix x and y: x = 1,
// y = 2 gives (7 << 16) | (6 << 8) | 3 = 0x070603. Both are masked to 24 bits, leaving the top
// byte zero as the readers return it.
pcx::Image sample(int width, int height, unsigned seed, bool noisy) {
    std::mt19937 gen(seed);
    pcx::Image p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(noisy ? gen() & 0xFFFFFF : static_cast<std::uint32_t>((x * 7) << 16 | (y * 3) << 8 | (x ^ y)) & 0xFFFFFF);
    return p;
}

// Uses libpng's simplified API: it reads the header first, then the rows converted to 8-bit RGB
// into a buffer PNG_IMAGE_SIZE long. Those bytes are packed three at a time into 0x00RRGGBB, and
// on failure libpng's message becomes the reason.
bool libpng_decode(const std::vector<std::uint8_t>& file, pcx::Image& out, std::string& reason) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        reason = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for the packed default, so rows lie back to back as the loop below
    // expects.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        reason = image.message;
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.clear();
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.pixels.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return true;
}

struct Size {
    int width, height;
    bool noisy;
};
// The cases run from a single pixel, through 4000-pixel rows, to 3000 rows of two pixels each.
const Size kSizes[] = {{1, 1, false}, {3, 5, true}, {512, 512, false}, {600, 400, true}, {4000, 3, true}, {2, 3000, false}};

TEST(PngFraming, LibpngReadsBackEveryPixel) {
    for (const Size& s : kSizes) {
        const pcx::Image image = sample(s.width, s.height, static_cast<unsigned>(s.width), s.noisy);
        std::vector<std::uint8_t> file;
        std::string reason;
        ASSERT_TRUE(tool::encode_png_framed(image, file, reason)) << reason;
        pcx::Image back;
        ASSERT_TRUE(libpng_decode(file, back, reason)) << s.width << "x" << s.height << ": " << reason;
        EXPECT_EQ(back.width, s.width);
        EXPECT_EQ(back.height, s.height);
        // Whole-vector equality also compares the pixel count, so a lost or extra row fails here.
        EXPECT_TRUE(back.pixels == image.pixels) << s.width << "x" << s.height;
    }
}

TEST(PngFraming, NetpbmReadsItToo) {
    const std::string dir = pcxtest::scratch_dir("kvrtool_png_netpbm");
    const pcx::Image image = sample(600, 400, 9, true);  // several IDAT chunks
    std::vector<std::uint8_t> file;
    std::string reason;
    ASSERT_TRUE(tool::encode_png_framed(image, file, reason)) << reason;
    std::size_t idat = 0;
    // Counts every offset where the next four bytes read IDAT. Here 600 × 400 random pixels make
    // 720000 bytes of RGB before filtering.
    for (std::size_t i = 0; i + 4 <= file.size(); ++i) idat += std::string(file.begin() + static_cast<long>(i), file.begin() + static_cast<long>(i) + 4) == "IDAT";
    EXPECT_GT(idat, 1u);
    write_bytes(dir + "/framed.png", file);
    ASSERT_EQ(pcxtest::run(pcxtest::quote("pngtopnm") + " " + pcxtest::quote(dir + "/framed.png") + " > " + pcxtest::quote(dir + "/framed.ppm") + " 2>/dev/null"), 0);
    pcxtest::Pnm pnm;
    ASSERT_TRUE(pcxtest::read_pnm(dir + "/framed.ppm", pnm, reason)) << reason;
    // Only the width is checked by name, because equal vectors of 240000 pixels already fix the
    // height at 400.
    EXPECT_EQ(pnm.width, 600);
    EXPECT_TRUE(pnm.pixels == image.pixels);
}

TEST(PngFraming, DamageIsCaughtByTheReaders) {
    const pcx::Image image = sample(40, 30, 2, true);
    std::vector<std::uint8_t> file;
    std::string reason;
    ASSERT_TRUE(tool::encode_png_framed(image, file, reason));
    pcx::Image back;
    ASSERT_TRUE(decode_png(file.data(), file.size(), back, reason)) << reason;
    // A changed byte inside the image data: the chunk's CRC no longer matches.
    std::vector<std::uint8_t> damaged = file;
    // IEND fills the last 12 bytes and the last image chunk's CRC the 4 before them, so size - 30
    // lands 14 bytes ahead of that CRC, in the chunk's data.
    damaged[damaged.size() - 30] ^= 0x01;
    EXPECT_FALSE(decode_png(damaged.data(), damaged.size(), back, reason));
    EXPECT_NE(reason.find("CRC"), std::string::npos) << reason;
    EXPECT_FALSE(libpng_decode(damaged, back, reason));
    // Cut short.
    EXPECT_FALSE(decode_png(file.data(), file.size() - 5, back, reason));
    pcx::Image empty;
    // The framing encoder must refuse a 0 × 0 image.
    EXPECT_FALSE(tool::encode_png_framed(empty, file, reason));
}

TEST(PngFraming, TheTestReaderReadsLibpngsFiltersAndBothEncodersAgree) {
    for (const Size& s : kSizes) {
        const pcx::Image image = sample(s.width, s.height, 4, s.noisy);
        // libpng with all of its row filters, so the reader meets every one.
        std::vector<std::uint8_t> file;
        png_image w{};
        w.version = PNG_IMAGE_VERSION;
        w.width = static_cast<png_uint_32>(s.width);
        w.height = static_cast<png_uint_32>(s.height);
        w.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb;
        for (std::uint32_t p : image.pixels) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
        png_alloc_size_t size = 0;
        // The first call only measures the file. The second writes it into a buffer of that size,
        // and the resize afterwards keeps just the bytes written.
        ASSERT_TRUE(png_image_write_get_memory_size(w, size, 0, rgb.data(), 0, nullptr));
        file.resize(size);
        ASSERT_TRUE(png_image_write_to_memory(&w, file.data(), &size, 0, rgb.data(), 0, nullptr));
        file.resize(size);
        pcx::Image back;
        std::string reason;
        ASSERT_TRUE(decode_png(file.data(), file.size(), back, reason)) << reason;
        EXPECT_TRUE(back.pixels == image.pixels) << s.width << "x" << s.height;

        std::vector<std::uint8_t> ours, theirs;
        ASSERT_TRUE(tool::encode_png_framed(image, ours, reason));
        ASSERT_TRUE(tool::encode_png_libpng(image, theirs, reason)) << reason;
        pcx::Image a, b;
        // Each encoder's file goes through a different reader, so agreement cross-checks both
        // readers and both writers.
        ASSERT_TRUE(decode_png(ours.data(), ours.size(), a, reason));
        ASSERT_TRUE(libpng_decode(theirs, b, reason));
        EXPECT_TRUE(a.pixels == b.pixels);
    }
}

}  // namespace
}  // namespace kvr::test
