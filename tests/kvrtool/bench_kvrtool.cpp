// kvrtool against references measured in the same run (CPU time, as the machine is shared):
//  - dump and build of a whole file (every slot, text) against parsing the file image:
//    goal within 20x;
//  - the tile view of one demo tile against decoding its PCX picture and scaling it to
//    200 % as the editor does: goal within 3x; the same with the PNG file made as well;
//  - the contact sheet of the 59 demo tiles, PNG included: goal under 1 s.
// Prints the ratios at the end. Benchmarks are not tests: nothing fails on a time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "editor/data/kvr_file.h"
#include "editor/picture/pcx.h"
#include "editor/ui/vocabularies.h"
#include "tools/kvrtool/dump.h"
#include "tools/kvrtool/dump_read.h"
#include "tools/kvrtool/png_write.h"
#include "tools/kvrtool/tile_render.h"
#include "tests/support/busy_image.h"

namespace {

// Returns the whole file as bytes, or an empty vector if it cannot be read; main checks for that
// case.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Built once on the first call and shared by all benchmarks, so building the image is never timed.
const std::vector<std::uint8_t>& busy_image() {
    static const std::vector<std::uint8_t> image = kvr::test::busy_file_image();
    return image;
}

// The parse result and reason are ignored; the table is returned as filled.
kvr::ObjectTable busy_table() {
    kvr::ObjectTable t;
    std::string reason;
    kvr::parse_file_image(busy_image().data(), busy_image().size(), t, reason);
    return t;
}

const std::vector<std::uint8_t>& demo_data() {
    static const std::vector<std::uint8_t> data = read_file(KVR_DEMO_DIR "/KVR_ZPL.DAT");
    return data;
}

// Each tile's file is cached on first use. An empty result is read again on the next call. `tile`
// must be in 0..kTileCount-1.
const std::vector<std::uint8_t>& demo_tile_file(int tile) {
    static std::array<std::vector<std::uint8_t>, kvr::kTileCount> files;
    auto& f = files[static_cast<std::size_t>(tile)];
    if (f.empty()) f = read_file(KVR_DEMO_DIR "/tiles/" + kvr::ui::tile_picture_file_name(tile));
    return f;
}

// The reference for the dump and build ratios. ClobberMemory keeps the table writes from being
// optimised away.
void BM_ParseFile(benchmark::State& state) {
    kvr::ObjectTable table;
    std::string reason;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kvr::parse_file_image(busy_image().data(), busy_image().size(), table, reason));
        benchmark::ClobberMemory();
    }
}

// The parse runs inside the loop, so BM_DumpAll's ratio to BM_ParseFile counts parse plus dump.
void BM_DumpAll(benchmark::State& state) {
    kvr::ObjectTable table;
    for (auto _ : state) {
        std::string reason;
        kvr::parse_file_image(busy_image().data(), busy_image().size(), table, reason);
        std::string text = kvr::tool::dump_table(table, kvr::tool::DumpFormat::Text, true);
        benchmark::DoNotOptimize(text.data());
    }
}

// The dump text is made once, outside the loop. Each iteration reads it into a fresh table and
// builds the slot image into a buffer of kFileSize bytes.
void BM_BuildAll(benchmark::State& state) {
    const std::string text = kvr::tool::dump_table(busy_table(), kvr::tool::DumpFormat::Text, true);
    std::vector<std::uint8_t> image(kvr::kFileSize);
    for (auto _ : state) {
        kvr::ObjectTable table;
        kvr::tool::ReadFault fault;
        // A failed read marks the run as errored, and RatioReporter then leaves it out.
        if (!kvr::tool::read_dump(text, kvr::tool::DumpFormat::Text, table, fault)) state.SkipWithError(fault.reason.c_str());
        kvr::build_slot_image(table, image.data());
        benchmark::DoNotOptimize(image.data());
    }
}

// Only the CSV dump is timed: unlike BM_DumpAll, the table is parsed once before the loop.
void BM_DumpAllCsv(benchmark::State& state) {
    const kvr::ObjectTable table = busy_table();
    for (auto _ : state) benchmark::DoNotOptimize(kvr::tool::dump_table(table, kvr::tool::DumpFormat::Csv, true).data());
}

// Only the JSON read is timed; no image is built.
void BM_BuildAllJson(benchmark::State& state) {
    const std::string text = kvr::tool::dump_table(busy_table(), kvr::tool::DumpFormat::Json, true);
    for (auto _ : state) {
        kvr::ObjectTable table;
        kvr::tool::ReadFault fault;
        benchmark::DoNotOptimize(kvr::tool::read_dump(text, kvr::tool::DumpFormat::Json, table, fault));
    }
}

// The editor's tile choice: decode the picture and make the 200 % copy.
void BM_DecodeAndScaleTile(benchmark::State& state) {
    // Tile 0 is the one the ratio goals are stated for.
    const auto& file = demo_tile_file(0);
    for (auto _ : state) {
        kvr::pcx::Image picture;
        std::string reason;
        if (!kvr::pcx::decode(file.data(), file.size(), picture, reason)) state.SkipWithError(reason.c_str());
        kvr::pcx::Image big = kvr::pcx::scale(picture, 2);
        benchmark::DoNotOptimize(big.pixels.data());
    }
}

kvr::ObjectTable demo_table() {
    kvr::ObjectTable t;
    std::string reason;
    kvr::parse_file_image(demo_data().data(), demo_data().size(), t, reason);
    return t;
}

using PngEncoder = bool (*)(const kvr::pcx::Image&, std::vector<std::uint8_t>&, std::string&);

// kvrtool render of one tile: decode, draw at 200 % with the markers, and with `encode` the PNG.
void time_render_tile(benchmark::State& state, PngEncoder encode) {
    const auto& file = demo_tile_file(0);
    // The table is parsed once, outside the timed loop.
    const kvr::ObjectTable table = demo_table();
    for (auto _ : state) {
        kvr::pcx::Image picture;
        std::string reason;
        if (!kvr::pcx::decode(file.data(), file.size(), picture, reason)) state.SkipWithError(reason.c_str());
        const kvr::pcx::Image view = kvr::tool::render_tile(picture, table.tile(0), 3);
        benchmark::DoNotOptimize(view.pixels.data());
        // With a null encoder only the decode and render are timed.
        if (!encode) continue;
        std::vector<std::uint8_t> png;
        if (!encode(view, png, reason)) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(png.data());
    }
}

void BM_RenderTile(benchmark::State& state) { time_render_tile(state, nullptr); }

void BM_RenderTileToPng(benchmark::State& state) { time_render_tile(state, kvr::tool::encode_png); }

// The Windows build's encoder (our framing around zlib), on the same view.
void BM_RenderTileToPngFramed(benchmark::State& state) { time_render_tile(state, kvr::tool::encode_png_framed); }

// Each iteration decodes every tile. A tile that fails to decode leaves a null entry in
// `pictures`, and the sheet is drawn without it. `loaded` owns the images until the sheet is
// rendered, because `pictures` holds raw pointers into them.
void BM_ContactSheetToPng(benchmark::State& state) {
    const kvr::ObjectTable table = demo_table();
    for (auto _ : state) {
        std::vector<std::unique_ptr<kvr::pcx::Image>> loaded;
        std::array<const kvr::pcx::Image*, kvr::kTileCount> pictures{};
        std::array<std::string, kvr::kTileCount> notes;
        for (int t = 0; t < kvr::kTileCount; ++t) {
            auto picture = std::make_unique<kvr::pcx::Image>();
            std::string reason;
            const auto& file = demo_tile_file(t);
            if (kvr::pcx::decode(file.data(), file.size(), *picture, reason)) pictures[static_cast<std::size_t>(t)] = picture.get();
            loaded.push_back(std::move(picture));
        }
        const kvr::pcx::Image sheet = kvr::tool::render_contact_sheet(pictures, notes, table);
        std::vector<std::uint8_t> png;
        std::string reason;
        if (!kvr::tool::encode_png(sheet, png, reason)) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(png.data());
    }
}

BENCHMARK(BM_ParseFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DumpAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DumpAllCsv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAllJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeAndScaleTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTileToPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTileToPngFramed)->Unit(benchmark::kMicrosecond);
// The contact sheet is reported in milliseconds and runs a fixed 3 iterations instead of a count
// the library chooses.
BENCHMARK(BM_ContactSheetToPng)->Unit(benchmark::kMillisecond)->Iterations(3);

// Records per-iteration CPU seconds by function name, as accumulated CPU time divided by
// iterations. Only plain iteration runs count; errored runs and aggregates are left out. OO_None
// turns off the console reporter's colour and other output options.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                seconds[r.run_name.function_name] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // At least kFileSize bytes of demo data and a readable tile 0 are required; otherwise the
    // program exits with 1 before any benchmark runs.
    if (demo_data().size() < kvr::kFileSize || demo_tile_file(0).empty()) {
        std::fprintf(stderr, "bench_kvrtool: no demo data in %s (the native build makes it)\n", KVR_DEMO_DIR);
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Returns 0 for a benchmark that did not run, errored or was filtered out; ratio then prints
    // nothing for it.
    auto at = [&](const char* name) {
        const auto it = reporter.seconds.find(name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    // With goal > 0 the line also says met or MISSED: 400 µs against a 25 µs parse is 16.00x,
    // which is within 20x and so met. With goal 0 only the ratio is printed.
    auto ratio = [&](const char* name, const char* reference, double goal, const char* what) {
        const double a = at(name), b = at(reference);
        if (a <= 0 || b <= 0) return;
        if (goal > 0)
            std::printf("%-22s %7.2fx %s (goal within %.0fx): %s\n", name, a / b, what, goal, a / b <= goal ? "met" : "MISSED");
        else
            std::printf("%-22s %7.2fx %s\n", name, a / b, what);
    };
    std::printf("\n");
    ratio("BM_DumpAll", "BM_ParseFile", 20, "the file parse");
    ratio("BM_BuildAll", "BM_ParseFile", 20, "the file parse");
    ratio("BM_DumpAllCsv", "BM_ParseFile", 0, "the file parse");
    ratio("BM_BuildAllJson", "BM_ParseFile", 0, "the file parse");
    ratio("BM_RenderTile", "BM_DecodeAndScaleTile", 3, "the PCX decode and 200% scale");
    ratio("BM_RenderTileToPng", "BM_DecodeAndScaleTile", 0, "the PCX decode and 200% scale (PNG file included)");
    ratio("BM_RenderTileToPngFramed", "BM_DecodeAndScaleTile", 0,
          "the PCX decode and 200% scale (PNG file of the Windows build's encoder included)");
    // `sheet` is already seconds per iteration and is compared with 1 s.
    const double sheet = at("BM_ContactSheetToPng");
    if (sheet > 0)
        std::printf("%-22s %7.3f s CPU for 59 tiles and the PNG (goal under 1 s): %s\n", "BM_ContactSheetToPng", sheet,
                    sheet < 1.0 ? "met" : "MISSED");
    // Always returns 0, whether or not the goals are met.
    return 0;
}
