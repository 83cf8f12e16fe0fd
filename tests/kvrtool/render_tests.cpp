// kvrtool render: where the markers go and how the tile view's pixels come out, the
// indicator's pixels, the contact sheet and its letters, and the render command's files.
#include <png.h>

#include <set>

#include "editor/ui/marker_pictures.h"
#include "editor/ui/vocabularies.h"
#include "kvrtool_test_support.h"
#include "png_read_support.h"
#include "tests/picture/pcx_test_support.h"
#include "tools/kvrtool/label_font.h"
#include "tools/kvrtool/tile_render.h"

namespace kvr::test {
namespace {

using tool::MarkerView;

// A picture whose every pixel tells where it is.
pcx::Image coordinate_picture(int width, int height) {
    // Pixel (x, y) becomes 0x01XXYY, with x's low byte in green and y's in blue, so (150, 25)
    // gives 0x019619. The fixed 1 in red keeps every pixel nonzero, and coordinates past 255
    // repeat.
    pcx::Image p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(static_cast<std::uint32_t>(((x & 0xFF) << 8) | (y & 0xFF) | 0x010000));
    return p;
}

// Does a row-major lookup with no bounds check; the size_t products keep large images from
// overflowing int.
std::uint32_t at(const pcx::Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

// Slot 0 at (100, 120); slot 1 at the corner; slot 2 empty; slot 3 at the far corner;
// slot 5 with slot 0's x; slot 6 on top of slot 5.
TileRecord sample_tile() {
    // The third and fourth values are the place x and y that the marker tests double, and the
    // second is the orientation that the indicator tests round.
    TileRecord t;
    t.object(0) = {5, 0, 100, 120, true};
    t.object(1) = {17, 16, 0, 0, true};
    t.object(3) = {90, 64, 255, 255, true};
    t.object(5) = {58, 128, 100, 50, true};
    t.object(6) = {58, 0, 100, 50, true};
    return t;
}

// ADD_FAILURE records the miss without stopping the test, and the default MarkerView lets the
// remaining checks run and fail on their own.
MarkerView find(const std::vector<MarkerView>& markers, int slot) {
    for (const MarkerView& m : markers)
        if (m.slot == slot) return m;
    ADD_FAILURE() << "no marker for slot " << slot;
    return {};
}

TEST(TileMarkers, InUseMarkersCentreOnTwiceTheirPlace) {
    const std::vector<MarkerView> markers = tool::tile_markers(sample_tile(), tool::kNoSelection);
    std::vector<int> slots;
    for (const MarkerView& m : markers) slots.push_back(m.slot);
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 3, 5, 6}));  // bottom to top; slot 2 is empty
    for (const MarkerView& m : markers) EXPECT_FALSE(m.selected);
    // A 4-pixel marker starts 2 left of twice the place: 2 × 100 - 2 = 198 and 2 × 120 - 2 = 238.
    // At x = 0 it starts off the view at -2, and 255 gives 508.
    EXPECT_EQ(find(markers, 0).left, 198);
    EXPECT_EQ(find(markers, 0).top, 238);
    EXPECT_EQ(find(markers, 1).left, -2);
    EXPECT_EQ(find(markers, 3).left, 508);
    EXPECT_EQ(find(markers, 3).top, 508);
}

TEST(TileMarkers, SelectionPlacesTheRingAsTheEditorDoes) {
    const TileRecord tile = sample_tile();
    // Slot 1's x and y differ from slot 0's, which its boxes showed: both box rules move it
    // to 2v - 3, and the selection 3 further up and left.
    std::vector<MarkerView> m = tool::tile_markers(tile, 1);
    EXPECT_TRUE(find(m, 1).selected);
    EXPECT_TRUE(find(m, 1).indicator);
    // The box rule gives 2 × 0 - 3 = -3, and the ring takes 3 more, giving -6 on both axes.
    EXPECT_EQ(find(m, 1).left, -6);
    EXPECT_EQ(find(m, 1).top, -6);
    EXPECT_EQ(find(m, 1).end, ui::indicator_end_rounded(16));
    EXPECT_FALSE(find(m, 0).selected);
    EXPECT_EQ(find(m, 0).left, 198);
    // Slot 5 has slot 0's x: that box keeps its text and the marker its in-use left.
    m = tool::tile_markers(tile, 5);
    // The left stays at 198 - 3 = 195, while y = 50 moves to 2 × 50 - 3 = 97 and the ring to 94.
    EXPECT_EQ(find(m, 5).left, 195);
    EXPECT_EQ(find(m, 5).top, 94);
    // Slot 0 is selected by the tile choice: the ring, no indicator.
    m = tool::tile_markers(tile, 0);
    EXPECT_TRUE(find(m, 0).selected);
    EXPECT_FALSE(find(m, 0).indicator);
    // These are 198 - 3 and 238 - 3: the ring is 10 pixels across, reaching 3 beyond the 4-pixel
    // marker on each side.
    EXPECT_EQ(find(m, 0).left, 195);
    EXPECT_EQ(find(m, 0).top, 235);
    // An empty slot selected: nothing of it in sight, the others as they were.
    m = tool::tile_markers(tile, 2);
    EXPECT_EQ(m.size(), 5u);
    for (const MarkerView& v : m) EXPECT_FALSE(v.selected);
}

TEST(RenderedTileView, PictureAtTwiceItsSizeUnderOpaqueMarkers) {
    const pcx::Image picture = coordinate_picture(256, 256);
    const pcx::Image view = tool::render_tile(picture, sample_tile(), tool::kNoSelection);
    ASSERT_EQ(view.width, 512);
    ASSERT_EQ(view.height, 512);
    // The view doubles the picture, so view (x, y) shows picture (x / 2, y / 2). Thus (301, 51)
    // shows (150, 25), and column 511 shows 255.
    EXPECT_EQ(at(view, 0, 300), at(picture, 0, 150));
    EXPECT_EQ(at(view, 301, 51), at(picture, 150, 25));
    EXPECT_EQ(at(view, 511, 400), at(picture, 255, 200));
    // Slot 0's marker over 198..201 x 238..241: red disc, window colour in its corners.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(at(view, 198 + c, 238 + r), ui::marker_pixel(false, r, c) ? ui::kMarkerRed : tool::kWindowColour) << r << "," << c;
    // Column 197, just left of the marker, still shows the picture: 197 / 2 = 98 and 238 / 2 =
    // 119.
    EXPECT_EQ(at(view, 197, 238), at(picture, 98, 119));
    // Slot 1's marker is cut off at the top left: only its last two rows and columns show.
    EXPECT_EQ(at(view, 0, 0), ui::kMarkerRed);
    EXPECT_EQ(at(view, 1, 1), tool::kWindowColour);
    EXPECT_EQ(at(view, 2, 0), at(picture, 1, 0));
}

TEST(RenderedTileView, SelectedRingCarriesTheIndicatorAndLaterSlotsLieAbove) {
    const pcx::Image picture = coordinate_picture(256, 256);
    // With slot 5 selected, its ring spans 195..204 × 94..103. Slot 6, unselected at the same
    // place, has its marker at 198..201 × 98..101, inside the ring.
    const pcx::Image view = tool::render_tile(picture, sample_tile(), 5);
    const ui::IndicatorPixel end = ui::indicator_end_rounded(128);
    int magenta = 0;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const int x = 195 + c, y = 94 + r;
            // Slot 6's own marker (198..201 x 98..101) lies above the ring.
            if (x >= 198 && x < 202 && y >= 98 && y < 102) {
                EXPECT_EQ(at(view, x, y), ui::marker_pixel(false, y - 98, x - 198) ? ui::kMarkerRed : tool::kWindowColour);
                continue;
            }
            // Inside the ring the indicator colour wins over the ring's red, and red wins over the
            // window colour.
            const std::uint32_t expected = ui::indicator_covers(end, r, c) ? tool::kIndicatorColour
                                           : ui::marker_pixel(true, r, c) ? ui::kMarkerRed
                                                                          : tool::kWindowColour;
            EXPECT_EQ(at(view, x, y), expected) << r << "," << c;
            magenta += expected == tool::kIndicatorColour;
        }
    EXPECT_GE(magenta, 4);  // the two rows below slot 6
}

TEST(RenderedTileView, PicturesOfOtherSizesFillTheBoxFromItsCorner) {
    TileRecord empty;
    // A 100 × 80 picture fills view 0..199 × 0..159 from the top left, so (199, 159) shows (99,
    // 79) and the rest of the 512 box is background.
    const pcx::Image small = tool::render_tile(coordinate_picture(100, 80), empty, tool::kNoSelection);
    EXPECT_EQ(at(small, 199, 159), at(coordinate_picture(100, 80), 99, 79));
    EXPECT_EQ(at(small, 200, 10), tool::kBoxBackground);
    EXPECT_EQ(at(small, 10, 160), tool::kBoxBackground);
    EXPECT_EQ(at(small, 511, 511), tool::kBoxBackground);
    const pcx::Image big_picture = coordinate_picture(300, 260);
    // A 300 × 260 picture is cut to its first 256 × 256 pixels, and the view stays 512 × 512.
    const pcx::Image big = tool::render_tile(big_picture, empty, tool::kNoSelection);
    EXPECT_EQ(at(big, 511, 511), at(big_picture, 255, 255));
    EXPECT_EQ(big.pixels.size(), 512u * 512u);
}

// What GDI draws for the indicator pen, read off Wine's drawing: a band two pixels wide up
// and left of a straight line, pen ends two pixels square.
TEST(IndicatorPixels, StraightLinesAreTwoPixelBands) {
    // Collects covered ring pixels as (column, row) pairs, while indicator_covers itself takes the
    // row before the column.
    auto covered = [](ui::IndicatorPixel end) {
        std::set<std::pair<int, int>> s;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                if (ui::indicator_covers(end, r, c)) s.insert({c, r});
        return s;
    };
    std::set<std::pair<int, int>> up;  // orientation 0: (5, 5) to (5, 0)
    // Orientation 0 covers columns 4 and 5 in rows 0 through 5, which is 12 pixels.
    for (int r = 0; r <= 5; ++r) up.insert({4, r}), up.insert({5, r});
    EXPECT_EQ(covered(ui::indicator_end_rounded(0)), up);
    std::set<std::pair<int, int>> right;  // orientation 192: (5, 5) to (10, 5)
    // Orientation 192 covers columns 4 to 9 in rows 4 and 5.
    for (int c = 4; c <= 9; ++c) right.insert({c, 4}), right.insert({c, 5});
    EXPECT_EQ(covered(ui::indicator_end_rounded(192)), right);
    // Towards the top left corner: rows 0..5 hold 2, 3, 4, 4, 4, 3 pixels.
    const std::set<std::pair<int, int>> corner = covered(ui::indicator_end_rounded(32));
    const int widths[6] = {2, 3, 4, 4, 4, 3};
    for (int r = 0; r < 6; ++r) {
        int n = 0;
        for (int c = 0; c < 10; ++c) n += corner.count({c, r}) ? 1 : 0;
        EXPECT_EQ(n, widths[r]) << "row " << r;
    }
    for (int o = 0; o < 256; ++o) {
        // For each of the 256 orientations, three points must be covered: the pixel up and left of
        // the rounded end, plus (4, 4) and (5, 5) at the centre. Points falling outside the 10 ×
        // 10 ring are skipped by the range test.
        const ui::IndicatorPixel end = ui::indicator_end_rounded(static_cast<std::uint8_t>(o));
        // The pen ends are always drawn, where they lie inside the marker.
        for (auto [x, y] : {std::pair{end.x - 1, end.y - 1}, {4, 4}, {5, 5}})
            if (x >= 0 && x < 10 && y >= 0 && y < 10) {
                EXPECT_TRUE(ui::indicator_covers(end, y, x)) << o;
            }
    }
}

TEST(LabelFont, EveryTileNameHasItsLettersAndNoTwoGlyphsAlike) {
    // Each tile name's characters need real glyphs, so that no label falls back to the box drawn
    // for unknown characters.
    for (const char* name : ui::TileNames)
        for (const char* c = name; *c; ++c) EXPECT_TRUE(tool::has_glyph(*c)) << name << ": '" << *c << "'";
    std::set<std::vector<bool>> seen;
    int drawn = 0;
    // For characters 33 to 126, each drawn glyph's full bitmap goes into a set; a failed insert
    // means two characters look the same.
    for (int c = 33; c < 127; ++c) {
        if (!tool::has_glyph(static_cast<char>(c))) continue;
        std::vector<bool> bits;
        for (int r = 0; r < tool::kGlyphHeight; ++r)
            for (int x = 0; x < tool::kGlyphWidth; ++x) bits.push_back(tool::glyph_pixel(static_cast<char>(c), r, x));
        EXPECT_TRUE(seen.insert(bits).second) << "'" << static_cast<char>(c) << "' looks like another glyph";
        ++drawn;
    }
    EXPECT_GE(drawn, 62);
    EXPECT_FALSE(tool::has_glyph('~'));
    EXPECT_TRUE(tool::glyph_pixel('~', 0, 0));  // an open box
    // There are 11 characters of 6 columns each, less the gap after the last, times 2: (66 - 1) ×
    // 2 = 130.
    EXPECT_EQ(tool::text_width("00 - Field8", 2), (11 * 6 - 1) * 2);
}

TEST(ContactSheet, EachCellIsTheTileViewUnderItsLabel) {
    const pcx::Image picture = coordinate_picture(256, 256);
    // All tiles share one picture except tile 7, which has none and a note instead. Slot 63 of
    // tile 58 is the highest slot, since --select 64 is refused below.
    std::array<const pcx::Image*, kTileCount> pictures{};
    std::array<std::string, kTileCount> notes;
    pictures.fill(&picture);
    pictures[7] = nullptr;
    notes[7] = "no picture: bnField2.pcx";
    ObjectTable table;
    table.object(3, 0) = {1, 0, 10, 10, true};
    table.object(58, 63) = {1, 0, 250, 20, true};
    const pcx::Image sheet = tool::render_contact_sheet(pictures, notes, table);
    ASSERT_GT(sheet.width, 8 * 512);
    for (int t : {0, 3, 8, 58}) {
        const tool::SheetPlace p = tool::sheet_place(t);
        const pcx::Image view = tool::render_tile(picture, table.tile(t), tool::kNoSelection);
        // Scanning stops at the first differing pixel. Each cell must equal render_tile of that
        // tile's own record, so a table entry shows only in its own cell.
        bool same = true;
        for (int y = 0; y < 512 && same; ++y)
            for (int x = 0; x < 512 && same; ++x) same = at(sheet, p.left + x, p.top + y) == at(view, x, y);
        EXPECT_TRUE(same) << "tile " << t;
        // The label above: some black letters, nothing but letters and background.
        int black = 0;
        // The label strip is the 22 rows above the cell, in its first 200 columns. Only black (0)
        // and the sheet background may appear there, and over 50 black pixels show text was drawn.
        for (int y = p.top - 22; y < p.top; ++y)
            for (int x = p.left; x < p.left + 200; ++x) {
                const std::uint32_t c = at(sheet, x, y);
                EXPECT_TRUE(c == 0 || c == tool::kSheetBackground);
                black += c == 0;
            }
        EXPECT_GT(black, 50) << "tile " << t;
    }
    const tool::SheetPlace missing = tool::sheet_place(7);
    EXPECT_EQ(at(sheet, missing.left + 5, missing.top + 5), tool::kMissingGrey);
    int white = 0;
    // Row 256 runs through the middle of the missing tile's square, and white pixels there come
    // from the note's letters.
    for (int x = missing.left; x < missing.left + 512; ++x) white += at(sheet, x, missing.top + 256) == 0xFFFFFF;
    EXPECT_GT(white, 20) << "the note is written on the grey square";
    // The cells of the last row and column stay inside the sheet.
    EXPECT_LE(tool::sheet_place(58).top + 512, sheet.height);
    EXPECT_LE(tool::sheet_place(7).left + 512, sheet.width);
}

// --- the command ---------------------------------------------------------------------------

pcx::Image read_png_with_libpng(const fs::path& path) {
    // Packs pixels the way libpng_decode does, but reads from a file. A failure is recorded with
    // ADD_FAILURE and an empty image is returned.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    pcx::Image out;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) {
        ADD_FAILURE() << "libpng: " << image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng: " << image.message;
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.pixels.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return out;
}

// A tile picture file as the editor's folder holds them.
std::vector<std::uint8_t> tile_pcx(int tile) {
    // Indices form 16 × 16 blocks, (x / 16 + y / 16 + tile) % 256, so each tile's file differs.
    // Palette entry i is i × 0x010307, so index 2 (tile 0, x 32..47, y 0..15) is 0x02060E.
    pcxtest::Layout l;
    l.width = 256;
    l.height = 256;
    std::vector<std::uint8_t> indices(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) indices[static_cast<std::size_t>(y * 256 + x)] = static_cast<std::uint8_t>((x / 16 + y / 16 + tile) % 256);
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i) * 0x010307u;
    return pcxtest::encode_file(l, pcxtest::pack_indices(l, indices), palette);
}

class RenderCommand : public ::testing::Test {
protected:
    // The save holds only two used slots, both in tile 4, so tile 4 is the tile with markers to
    // draw.
    void SetUp() override {
        folder_ = test_folder();
        fs::create_directories(folder_ / "tiles");
        table_.object(4, 0) = {1, 0, 50, 60, true};
        table_.object(4, 1) = {2, 96, 70, 80, true};
        write_bytes(folder_ / "data.dat", build_save_image(table_));
    }
    // Without a name the file gets the editor's name for the tile; passing a name lets a test try
    // other spellings, such as upper case.
    void write_picture(int tile, const std::string& name = {}) {
        write_bytes(folder_ / "tiles" / (name.empty() ? ui::tile_picture_file_name(tile) : name), tile_pcx(tile));
    }
    pcx::Image expected_view(int tile, int selected) {
        const std::vector<std::uint8_t> file = tile_pcx(tile);
        pcx::Image picture;
        std::string reason;
        EXPECT_TRUE(pcx::decode(file.data(), file.size(), picture, reason)) << reason;
        // The expected view goes through the same save-file round trip as the command, written by
        // build_save_image and read back by load before rendering.
        return tool::render_tile(picture, load(build_save_image(table_)).tile(tile), selected);
    }
    RunResult render(std::vector<std::string> extra) {
        // Every run reads the fixture's data.dat and tiles folder; each test adds the tile choice,
        // the selection and the output.
        std::vector<std::string> args = {"render", (folder_ / "data.dat").string(), "--pictures", (folder_ / "tiles").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return kvrtool(args);
    }
    fs::path folder_;
    ObjectTable table_;
};

TEST_F(RenderCommand, WritesTheTileViewAsAPng) {
    write_picture(4);
    const RunResult r = render({"--tile", "4", "--select", "1", "-o", (folder_ / "t4.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const pcx::Image png = read_png_with_libpng(folder_ / "t4.png");
    EXPECT_EQ(png.width, 512);
    EXPECT_TRUE(png.pixels == expected_view(4, 1).pixels);
    // A tile by name, without selection.
    ASSERT_EQ(render({"--tile", "Coast3", "-o", (folder_ / "t4b.png").string()}).status, 0);
    // Coast3 names tile 4, the tile chosen by number above.
    EXPECT_TRUE(read_png_with_libpng(folder_ / "t4b.png").pixels == expected_view(4, tool::kNoSelection).pixels);
}

TEST_F(RenderCommand, FindsAPictureWhoseNameDiffersInCase) {
    write_picture(4, "BNCOAST3.PCX");
    EXPECT_EQ(render({"--tile", "4", "-o", (folder_ / "t.png").string()}).status, 0);
}

TEST_F(RenderCommand, AMissingOrBrokenPictureOfOneTileIsAnError) {
    RunResult r = render({"--tile", "4", "-o", (folder_ / "t.png").string()});
    // The run exits with status 2, the message names the missing file, and no output file is left.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bnCoast3.pcx"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder_ / "t.png"));
    // Three bytes are no PCX file, so the message gives the file name, a colon and the decoder's
    // reason.
    write_bytes(folder_ / "tiles" / "bnCoast3.pcx", {10, 5, 1});
    r = render({"--tile", "4", "-o", (folder_ / "t.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bnCoast3.pcx: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder_ / "t.png"));
    // These combinations are refused: --tile with --all, neither one, no -o, --select with --all,
    // slot 64, and an unknown tile name.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--tile", "4", "--all", "-o", "x.png"},
             {"-o", "x.png"},
             {"--tile", "4"},
             {"--all", "--select", "1", "-o", "x.png"},
             {"--tile", "4", "--select", "64", "-o", "x.png"},
             {"--tile", "Nowhere", "-o", "x.png"}}) {
        EXPECT_EQ(render(bad).status, 2) << bad[0] << " " << bad[1];
    }
}

TEST_F(RenderCommand, ContactSheetDrawsMissingTilesGrey) {
    // Every tile but 10 gets its picture, so the sheet is still written and only tile 10 is drawn
    // grey.
    for (int t = 0; t < kTileCount; ++t)
        if (t != 10) write_picture(t);
    const RunResult r = render({"--all", "-o", (folder_ / "sheet.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The missing tile is reported on stderr by number and name, with a count over all 59 tiles,
    // while the status stays 0.
    EXPECT_NE(r.err.find("tile 10 \"City1\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 59 tiles without a picture"), std::string::npos) << r.err;
    const pcx::Image sheet = read_png_with_libpng(folder_ / "sheet.png");
    const pcx::Image view = expected_view(4, tool::kNoSelection);
    const tool::SheetPlace p4 = tool::sheet_place(4);
    bool same = true;
    for (int y = 0; y < 512 && same; ++y)
        for (int x = 0; x < 512 && same; ++x) same = at(sheet, p4.left + x, p4.top + y) == at(view, x, y);
    EXPECT_TRUE(same);
    const tool::SheetPlace p10 = tool::sheet_place(10);
    EXPECT_EQ(at(sheet, p10.left + 3, p10.top + 3), tool::kMissingGrey);
}

}  // namespace
}  // namespace kvr::test
