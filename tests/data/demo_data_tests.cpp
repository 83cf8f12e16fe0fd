// The demo data: its tile pictures show what their names say, its objects stand on fitting
// ground, its table is a valid packed file, and (native build) the generated files match.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "editor/data/kvr_file.h"
#include "editor/ui/vocabularies.h"
#include "tools/demo_data/demo_objects.h"
#include "tools/demo_data/tile_layout.h"
#include "tools/demo_data/tile_maps.h"
#include "tools/demo_data/tile_pictures.h"

namespace kvr::demo {
namespace {

// Pixel count of one square tile, used to turn a pixel count into the fraction that share returns.
constexpr int kPixels = kTileSize * kTileSize;

// Every tile's ground and objects, worked out once per test program.
struct Demo {
    // One entry per tile, in tile order, so a tile index selects its maps directly.
    std::vector<TileMaps> maps;
    ObjectTable table;
};

// The function-local static is built once, on first use, and then shared by every test. For each
// tile it makes the layout and ground maps, lets the placer fill that tile's records, and then
// sets object_count from the in_use flags. The count therefore always agrees with what the placer
// marked in use.
const Demo& demo() {
    static const Demo d = [] {
        Demo d;
        for (int t = 0; t < kTileCount; ++t) {
            const TileLayout layout = tile_layout(t);
            d.maps.push_back(build_tile_maps(layout));
            // back() is taken after the push_back, so the placer sees the maps stored in d.maps
            // and not a temporary.
            place_tile_objects(layout, d.maps.back(), d.table.tile(t));
            int n = 0;
            for (const ObjectRecord& r : d.table.tile(t).objects) n += r.in_use;
            d.table.tile(t).object_count = static_cast<std::uint8_t>(n);
        }
        return d;
    }();
    return d;
}

const ObjectTable& demo_table() { return demo().table; }
const std::vector<TileMaps>& all_maps() { return demo().maps; }

// Fraction of the tile's pixels whose use is any of the listed uses. For example, 2048 matching
// pixels out of 4096 would give 0.5. It assumes m.use holds exactly kPixels entries.
double share(const TileMaps& m, std::initializer_list<Use> uses) {
    const auto n = std::count_if(m.use.begin(), m.use.end(),
                                 [&](Use u) { return std::find(uses.begin(), uses.end(), u) != uses.end(); });
    return static_cast<double>(n) / kPixels;
}

std::string name_of(int tile) { return std::string(ui::tile_name(tile)); }
// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The picture file names the editor looks for, in tile order.
const char* const kPictureFiles[kTileCount] = {
    "bnField8.pcx", "bnGrass.pcx",  "bnWater.pcx",  "bnCoast1.pcx", "bnCoast3.pcx", "bnCoast2.pcx", "bnField1.pcx",
    "bnField2.pcx", "bnField5.pcx", "bnField4.pcx", "bnalcty.pcx",  "bnalcty2.pcx", "bnalcty3.pcx", "bnalcty4.pcx",
    "bnRiver1.pcx", "bnRiver2.pcx", "bnRiver9.pcx", "bnRiver4.pcx", "bnRiver5.pcx", "bnRiver6.pcx", "bnRiver7.pcx",
    "bnRiver8.pcx", "bnMount1.pcx", "bnMount4.pcx", "bnMount3.pcx", "bnMount2.pcx", "bnForst4.pcx", "bnForst1.pcx",
    "bnForst5.pcx", "bnForst6.pcx", "bnForst3.pcx", "bnForst2.pcx", "bnCoast4.pcx", "bnCoast5.pcx", "bnRoad1.pcx",
    "bnRoad2.pcx",  "bnRoad6.pcx",  "bnRoad4.pcx",  "bnField7.pcx", "bnRoad8.pcx",  "bnRoad9.pcx",  "bnForst7.pcx",
    "bnalcty5.pcx", "bnRivrND.pcx", "bnCoast6.pcx", "bnRoad10.pcx", "bnalcty9.pcx", "bnField6.pcx", "bnalcty7.pcx",
    "bnalcty8.pcx", "bnCostU1.pcx", "bnCostU2.pcx", "bnCostBR.pcx", "bnRivrBR.pcx", "bnRivrFK.pcx", "bnCostRV.pcx",
    "bnRivrTR.pcx", "bnCostCT.pcx", "bnCostTR.pcx",
};

// Picture paths are out/tiles/ followed by the name in kPictureFiles, in tile order.
TEST(DemoPictures, FileNamesFollowTheTileNames) {
    const std::filesystem::path out = "out";
    for (int t = 0; t < kTileCount; ++t)
        EXPECT_EQ(tile_picture_output(out, t), out / "tiles" / kPictureFiles[t]) << "tile " << t;
}

TEST(DemoPictures, PpmCarriesThePaletteColours) {
    std::array<Rgb, 256> palette{};
    palette[3] = {1, 2, 3};
    palette[200] = {250, 251, 252};
    // A 3 by 1 image with indices 3, 200, 200; each index must become its palette triple after the
    // binary PPM header, so the body is 3 pixels times 3 bytes.
    const std::vector<std::uint8_t> ppm = ppm_image({3, 200, 200}, 3, 1, palette);
    const std::string header = "P6\n3 1\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 9);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<long>(header.size())), header);
    const std::vector<std::uint8_t> pixels(ppm.begin() + static_cast<long>(header.size()), ppm.end());
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3, 250, 251, 252, 250, 251, 252}));
}

// A minimal 8-bit paletted PCX of w x h, every pixel colour 0.
std::vector<std::uint8_t> tiny_pcx(int w, int h) {
    // Builds a 128-byte header, then one run-length run per row, then a marker byte and a 768-byte
    // palette of 256 triples.
    std::vector<std::uint8_t> f(128, 0);
    f[0] = 0x0A;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    // Width and height are stored as the last coordinate, w - 1 and h - 1, in one byte each, so w
    // and h must not exceed 256.
    f[8] = static_cast<std::uint8_t>(w - 1);
    f[10] = static_cast<std::uint8_t>(h - 1);
    f[65] = 1;
    // Bytes per line is the width rounded up to even: 5 becomes 6, and 6 stays 6.
    f[66] = static_cast<std::uint8_t>(w + (w & 1));
    for (int y = 0; y < h; ++y) {
        // A byte with both top bits set starts a run whose length is its low six bits, as
        // decode_pcx reads it. Here 0xC6 followed by 0 gives six zero pixels for w = 5, so w + (w
        // & 1) must stay at or below 63.
        f.push_back(static_cast<std::uint8_t>(0xC0 | (w + (w & 1))));
        f.push_back(0);
    }
    f.push_back(0x0C);
    // Appends the 768 palette bytes after the 0x0C marker that check_pcx_8bit looks for.
    f.resize(f.size() + 768, 0x40);
    return f;
}

// Accepts the exact picture made above. Each failing case changes one thing and must be refused
// with a non-empty reason.
TEST(DemoPictures, PcxCheckAcceptsOnlyEightBitPalettedPictures) {
    std::string reason;
    EXPECT_TRUE(check_pcx_8bit(tiny_pcx(5, 3), 5, 3, reason)) << reason;

    auto fails = [](std::vector<std::uint8_t> f, int w, int h, const char* what) {
        std::string why;
        EXPECT_FALSE(check_pcx_8bit(f, w, h, why)) << what;
        EXPECT_FALSE(why.empty()) << what;
    };
    // Same file, but the expected width (and in the next line the height) differs from the one
    // stored.
    fails(tiny_pcx(5, 3), 6, 3, "other width");
    fails(tiny_pcx(5, 3), 5, 4, "other height");
    auto f = tiny_pcx(5, 3);
    f[3] = 1;
    f[65] = 4;
    fails(f, 5, 3, "16-colour planes");
    f = tiny_pcx(5, 3);
    f[65] = 3;
    fails(f, 5, 3, "24-bit");
    f = tiny_pcx(5, 3);
    // size - 769 is the byte just before the 768-byte palette, which is where tiny_pcx put the
    // marker.
    f[f.size() - 769] = 0;
    fails(f, 5, 3, "no palette marker");
    f = tiny_pcx(5, 3);
    f[2] = 0;
    fails(f, 5, 3, "not run-length");
    // 600 bytes cannot hold the 128-byte header, the marker and the 768-byte palette, which
    // together need 897.
    fails(std::vector<std::uint8_t>(600, 0x0A), 5, 3, "too short");
}

// Each picture shows what its name promises.
TEST(DemoPictures, TilesShowWhatTheirNamesSay) {
    // Each name prefix brings its own lower bounds on ground shares. Sea is allowed only on Water,
    // which must be all sea, and on coast tiles, which must hold between 10% and 90% sea plus some
    // shore.
    for (int t = 0; t < kTileCount; ++t) {
        const TileMaps& m = all_maps()[static_cast<std::size_t>(t)];
        const std::string name = name_of(t);
        SCOPED_TRACE(name);
        const double sea = share(m, {Use::Sea});
        if (name == "Water") {
            EXPECT_EQ(sea, 1.0);
        }
        if (starts(name, "Coast") || starts(name, "Cost")) {
            EXPECT_GT(sea, 0.1);
            EXPECT_LT(sea, 0.9);
            EXPECT_GT(share(m, {Use::Shore}), 0.005);
        }
        if (!starts(name, "Coast") && !starts(name, "Cost") && name != "Water") {
            EXPECT_EQ(sea, 0.0);
        }
        if (starts(name, "River") || starts(name, "Rivr") || name == "CostRV") {
            EXPECT_GT(share(m, {Use::River}), 0.015);
        }
        if (starts(name, "City") || name == "CostCT") {
            EXPECT_GT(share(m, {Use::Building}), 0.05);
        }
        if (starts(name, "Forst") || name == "CostTR") {
            EXPECT_GT(share(m, {Use::Wood}), 0.25);
        }
        if (starts(name, "Mount")) {
            EXPECT_GT(share(m, {Use::Rock}), 0.1);
            EXPECT_GT(share(m, {Use::Snow}), 0.0);
        }
        if (starts(name, "Road")) {
            EXPECT_GT(share(m, {Use::Road}), 0.02);
        }
        if (starts(name, "Field")) {
            EXPECT_GT(share(m, {Use::Hedge}), 0.01);
            EXPECT_GT(share(m, {Use::Open, Use::Hedge}), 0.5);
        }
        if (name == "RivrND") {
            EXPECT_GT(share(m, {Use::Lake}), 0.03);
        }
        if (name == "RivrBR" || name == "CostBR" || name == "River8") {
            EXPECT_GT(share(m, {Use::Bridge}), 0.0);
        }
        // Comparing two bools makes this run both ways: Field8 must have runway pixels, and no
        // other tile may have any.
        EXPECT_EQ(share(m, {Use::Runway}) > 0, name == "Field8");
    }
}

TEST(DemoPictures, TileOutsideTheDemoIsAProgrammingError) {
    // Both ends just outside the range must end the process with the message that names the bad
    // index and the valid range.
    EXPECT_DEATH(tile_layout(kTileCount), "tile index 59 outside 0..58");
    EXPECT_DEATH(tile_layout(-1), "tile index -1 outside 0..58");
}

// Packed means that in-use records fill slots 0 to n - 1 with no gap, unused slots are default
// records, types lie in 1..72, and the stored count equals n. The table must then survive a save
// and a parse unchanged.
TEST(DemoObjects, TableIsAPackedCountedFile) {
    const ObjectTable& t = demo_table();
    for (int tile = 0; tile < kTileCount; ++tile) {
        int n = 0;
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = t.object(tile, k);
            if (!r.in_use) {
                EXPECT_EQ(r, ObjectRecord{}) << tile << "/" << k;
                continue;
            }
            EXPECT_EQ(k, n++) << "tile " << tile << ": a gap before slot " << k;
            EXPECT_GE(r.type, 1) << tile << "/" << k;
            EXPECT_LE(r.type, 72) << tile << "/" << k;
        }
        EXPECT_EQ(t.tile(tile).object_count, n) << tile;
    }
    // Written and read back, nothing changes.
    ObjectTable copy = t;
    const std::vector<std::uint8_t> image = build_save_image(copy);
    ObjectTable back;
    std::string reason;
    ASSERT_TRUE(parse_file_image(image.data(), image.size(), back, reason)) << reason;
    EXPECT_EQ(back, t);
}

// make_demo_table must yield exactly the table built here, including the counts derived from
// in_use.
TEST(DemoObjects, MakeDemoTableCountsWhatThePlacerPlaced) { EXPECT_EQ(make_demo_table(), demo_table()); }

// A tile has no objects exactly when demo_tile_is_empty says so. At least three tiles are empty,
// and exactly one is full, which is tile 10.
TEST(DemoObjects, TilesRangeFromEmptyToFull) {
    const ObjectTable& t = demo_table();
    int empty = 0, full = 0;
    for (int tile = 0; tile < kTileCount; ++tile) {
        const int n = t.tile(tile).object_count;
        EXPECT_EQ(n == 0, demo_tile_is_empty(tile)) << tile;
        empty += n == 0;
        full += n == kSlotCount;
    }
    EXPECT_GE(empty, 3);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(t.tile(10).object_count, kSlotCount);
    EXPECT_GE(t.tile(0).object_count, 12);  // the first tile the editor shows
}

TEST(DemoObjects, ManyTypesAndEveryHeading) {
    std::set<int> types;
    std::array<int, 8> octants{};
    for (const TileRecord& tile : demo_table().tiles)
        for (const ObjectRecord& r : tile.objects)
            if (r.in_use) {
                types.insert(r.type);
                // Dividing the heading by 32 maps 0..255 onto octants 0..7, so each octant covers
                // a 45 degree turn.
                ++octants[r.orientation / 32];
            }
    EXPECT_GE(types.size(), 65u);
    for (int o = 0; o < 8; ++o) EXPECT_GE(octants[static_cast<std::size_t>(o)], 10) << "octant " << o;
}

// Where each kind of object may stand.
bool fits(std::uint8_t type, Use u) {
    // Ships need sea, bridges need bridge pixels, trains need rail, the airfield needs runway,
    // city blocks and churches need buildings, forests need wood, and vehicles and marchers need
    // road, street, apron or open ground. For example, a church on a Road pixel does not fit. Any
    // other type may stand on any ground that is not water, bridge or runway.
    const bool water = is_water(u);
    switch (type) {
        case kFreighter:
        case kDestroyer:
            return u == Use::Sea;
        case kRoadBridgeStone:
        case kRoadBridgeWood:
        case kRoadBridgeIron:
        case kRailBridgeStone:
        case kRailBridgeWood:
        case kRailBridgeIron:
            return u == Use::Bridge;
        case kTrainEngine:
        case kTrainTender:
        case kTrainBoxcar:
        case kTrainOilTanker:
        case kTrainFlatbed:
        case kTrainFlatbedTanks:
        case kTrainFlatbedGuns:
            return u == Use::Rail;
        case kAirfield:
            return u == Use::Runway;
        case kCityBlock1:
        case kCityBlock2:
        case kCityBlock3:
        case kCityBlock4:
        case kChurch:
        case kCathedral:
            return u == Use::Building;
        case kForest3D:
        case kForest3DB:
        case kForest3DC:
            return u == Use::Wood;
        case kFuelTruck:
        case kTruck:
        case kTruckB:
        case kHalfTrack:
        case kKubelwagen:
        case kPantherTank:
        case kShermanTank:
        case kPeopleMarching:
            return u == Use::Road || u == Use::Street || u == Use::Apron || u == Use::Open;
        default:
            return !water && u != Use::Bridge && u != Use::Runway;
    }
}

TEST(DemoObjects, ObjectsStandOnFittingGround) {
    const ObjectTable& t = demo_table();
    for (int tile = 0; tile < kTileCount; ++tile) {
        const TileMaps& m = all_maps()[static_cast<std::size_t>(tile)];
        // Only slots below object_count are checked, which covers every in-use record because the
        // table is packed.
        for (int k = 0; k < t.tile(tile).object_count; ++k) {
            const ObjectRecord& r = t.object(tile, k);
            // The record's x and y are used directly as pixel coordinates into the tile's use map.
            const Use u = m.use_at(r.x, r.y);
            EXPECT_TRUE(fits(r.type, u)) << name_of(tile) << " slot " << k << ": type " << int(r.type) << " at ("
                                         << int(r.x) << ", " << int(r.y) << ") on ground " << int(u);
        }
    }
}

TEST(DemoObjects, BridgesLieAlongTheirRoad) {
    // A bridge heading along its road: stepping from the bridge along its heading stays on
    // the bridge or road for a few pixels.
    const ObjectTable& t = demo_table();
    int bridges = 0;
    for (int tile = 0; tile < kTileCount; ++tile) {
        const TileMaps& m = all_maps()[static_cast<std::size_t>(tile)];
        for (const ObjectRecord& r : t.tile(tile).objects) {
            // Takes only in-use records whose type lies between kRoadBridgeStone and
            // kRailBridgeIron, inclusive.
            if (!r.in_use || r.type < kRoadBridgeStone || r.type > kRailBridgeIron) continue;
            ++bridges;
            // A heading byte of 0..255 covers a full turn. With direction (-sin, -cos), heading 0
            // points towards smaller y, and 64 is a quarter turn to (-1, 0), towards smaller x.
            const double turn = r.orientation / 256.0 * 2 * kPi;
            const Point dir{-std::sin(turn), -std::cos(turn)};
            for (double step : {-4.0, 4.0}) {
                // Starts from the pixel's centre, r.x + 0.5, and steps 4 pixels each way along the
                // heading; floor then picks the pixel that was landed on.
                const int x = static_cast<int>(std::floor(r.x + 0.5 + dir.x * step));
                const int y = static_cast<int>(std::floor(r.y + 0.5 + dir.y * step));
                const Use u = m.use_at(x, y);
                EXPECT_TRUE(u == Use::Bridge || u == Use::Road || u == Use::Rail)
                    << name_of(tile) << " bridge at (" << int(r.x) << ", " << int(r.y) << ") heading "
                    << int(r.orientation);
            }
        }
    }
    // Requiring at least six bridges keeps the loop from passing with nothing to check.
    EXPECT_GE(bridges, 6);
}

#ifdef KVR_DEMO_OUTPUT

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    // The bound is 1 << 20 bytes. A failed read marks the test as failed but still returns the
    // bytes, which read_whole_file leaves empty on failure.
    EXPECT_TRUE(common::read_whole_file(path, 1 << 20, bytes, reason)) << reason;
    return bytes;
}

// The pixels of an 8-bit run-length PCX as RGB triples via its own palette.
std::vector<Rgb> decode_pcx(const std::vector<std::uint8_t>& f, int w, int h) {
    // Bytes per line is stored little-endian at offsets 66 and 67, and the palette is the last 768
    // bytes.
    const int line = f[66] | (f[67] << 8);
    const std::size_t pal = f.size() - 768;
    std::vector<Rgb> out;
    std::size_t at = 128;
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint8_t> row;
        // Each row is decoded until it holds a full line or the data reaches the palette. For
        // tiny_pcx(5, 3), line is 6, and the bytes 0xC6 0x00 give six zeros per row.
        while (static_cast<int>(row.size()) < line && at < pal) {
            std::uint8_t b = f[at++];
            int run = 1;
            if ((b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                b = f[at++];
            }
            row.insert(row.end(), static_cast<std::size_t>(run), b);
        }
        // Only the first w bytes of each row are pixels; the padding that makes the line even is
        // dropped. row.at throws if a row came out shorter than w.
        for (int x = 0; x < w; ++x) {
            // Each index selects a 3-byte RGB triple in the trailing palette.
            const std::size_t i = pal + 3u * row.at(static_cast<std::size_t>(x));
            out.push_back({f[i], f[i + 1], f[i + 2]});
        }
    }
    return out;
}

TEST(DemoFiles, DataFileIsTheDemoTable) {
    const std::vector<std::uint8_t> file = read_file(std::string(KVR_DEMO_OUTPUT) + "/KVR_ZPL.DAT");
    // Stops the test here if the file's length differs from kFileSize, since nothing after this
    // check would mean anything.
    ASSERT_EQ(file.size(), kFileSize);
    ObjectTable loaded;
    std::string reason;
    ASSERT_TRUE(parse_file_image(file.data(), file.size(), loaded, reason)) << reason;
    EXPECT_EQ(loaded, demo_table());
    int empty = 0;
    bool full = false;
    for (const TileRecord& tile : loaded.tiles) {
        empty += tile.object_count == 0;
        // Full means all of a tile's slots are in use, whatever its stored count says.
        full = full ||
               std::all_of(tile.objects.begin(), tile.objects.end(), [](const ObjectRecord& r) { return r.in_use; });
    }
    EXPECT_TRUE(full);
    EXPECT_GE(empty, 3);
}

TEST(DemoFiles, EveryTilePictureIsAnEightBitPcxOfItsTile) {
    for (int t = 0; t < kTileCount; ++t) {
        const std::filesystem::path picture = tile_picture_output(KVR_DEMO_OUTPUT, t);
        // The picture is written first as a PPM, and that file must be gone once the PCX exists;
        // replace_extension works on a copy, so the PCX path is kept.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(picture).replace_extension(".ppm")))
            << "the PPM of " << picture << " was left behind";
        const std::string path = picture.string();
        const std::vector<std::uint8_t> f = read_file(path);
        std::string reason;
        ASSERT_TRUE(check_pcx_8bit(f, kTileSize, kTileSize, reason)) << path << ": " << reason;
        const std::vector<Rgb> pixels = decode_pcx(f, kTileSize, kTileSize);
        const TileMaps& m = all_maps()[static_cast<std::size_t>(t)];
        // Every decoded pixel must equal the demo palette's colour for the map's colour index.
        // ASSERT stops at the first mismatch, so one bad tile does not flood the log.
        for (int i = 0; i < kPixels; ++i)
            ASSERT_EQ(pixels[static_cast<std::size_t>(i)], demo_palette()[m.colour[static_cast<std::size_t>(i)]])
                << path << " pixel " << i;
    }
}

#endif

}  // namespace
}  // namespace kvr::demo
