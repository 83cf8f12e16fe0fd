// make_demo_data OUT_DIR [--keep-ppm]
//
// Writes a demo KVR_ZPL.DAT into OUT_DIR and the 59 tile pictures into OUT_DIR/tiles, each
// first as a PPM and then encoded to an 8-bit paletted PCX by netpbm's ppmtopcx.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "editor/data/kvr_file.h"
#include "tools/demo_data/demo_objects.h"
#include "tools/demo_data/tile_pictures.h"

extern char** environ;

namespace kvr::demo {

namespace {

namespace fs = std::filesystem;

// A 256 × 256 picture run-length encoded at its worst is about 130 KB.
constexpr std::size_t kMaxPictureFile = 1 << 20;

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_demo_data: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// Runs `ppmtopcx -quiet -8bit ppm` with its output going to `pcx`; no shell, so no quoting
// worries about the paths.
bool encode_pcx(const fs::path& ppm, const fs::path& pcx) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string program = "ppmtopcx", quiet = "-quiet", eight = "-8bit", input = ppm.string();
    char* argv[] = {program.data(), quiet.data(), eight.data(), input.data(), nullptr};
    pid_t pid = 0;
    // Without the redirection the picture would land on our own output: no run at all then.
    int rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, pcx.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (rc == 0) rc = posix_spawnp(&pid, "ppmtopcx", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "make_demo_data: cannot run ppmtopcx: %s\n", std::strerror(rc));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "make_demo_data: lost ppmtopcx on %s: %s\n", ppm.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "make_demo_data: ppmtopcx failed on %s\n", ppm.c_str());
        return false;
    }
    return true;
}

// Draws the picture of `tile`, has ppmtopcx encode it and checks what it wrote.
bool write_tile_picture(const fs::path& out, int tile, bool keep_ppm) {
    const TileMaps maps = build_tile_maps(tile_layout(tile));
    const fs::path pcx = tile_picture_output(out, tile);
    const fs::path ppm = fs::path(pcx).replace_extension(".ppm");
    if (!write_file(ppm, ppm_image(maps.colour, kTileSize, kTileSize, demo_palette())) || !encode_pcx(ppm, pcx))
        return false;
    std::vector<std::uint8_t> written;
    std::string reason;
    if (!common::read_whole_file(pcx.string(), kMaxPictureFile, written, reason) ||
        !check_pcx_8bit(written, kTileSize, kTileSize, reason)) {
        std::fprintf(stderr, "make_demo_data: %s: %s\n", pcx.c_str(), reason.c_str());
        return false;
    }
    std::error_code ec;
    if (!keep_ppm) fs::remove(ppm, ec);
    return true;
}

int run(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--keep-ppm") != 0)) {
        std::fprintf(stderr, "usage: make_demo_data OUT_DIR [--keep-ppm]\n");
        return 2;
    }
    const bool keep_ppm = argc == 3;
    const fs::path out = argv[1];
    const fs::path tiles = out / "tiles";
    std::error_code ec;
    fs::create_directories(tiles, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n", tiles.c_str(), ec.message().c_str());
        return 1;
    }
    ObjectTable table = make_demo_table();
    if (!write_file(out / "KVR_ZPL.DAT", build_save_image(table))) return 1;
    for (int tile = 0; tile < kTileCount; ++tile)
        if (!write_tile_picture(out, tile, keep_ppm)) return 1;
    std::printf("make_demo_data: wrote %s and %d tile pictures\n", (out / "KVR_ZPL.DAT").c_str(), kTileCount);
    return 0;
}

}  // namespace

}  // namespace kvr::demo

int main(int argc, char** argv) { return kvr::demo::run(argc, argv); }
