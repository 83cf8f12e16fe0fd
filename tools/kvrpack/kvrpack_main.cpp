// kvrpack: makes, lists, checks and unpacks packages, and writes setup files. The same
// program on Linux and on Windows (kvrpack.exe).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decomp32/decomp32_api.h"
#include "decomp32/package_reader.h"
#include "tools/kvrpack/host_system.h"
#include "tools/kvrpack/package_writer.h"

namespace kvrpack {
namespace {

const char kHelp[] =
    "usage: kvrpack COMMAND [OPTIONS] ARGS...\n"
    "\n"
    "Commands:\n"
    "  pack [OPTIONS] PACKAGE INPUT...   make a package from folders, files and lists\n"
    "  list [--key HEX] PACKAGE           show the files of a package\n"
    "  verify [--key HEX] PACKAGE         unpack everything in memory and check it\n"
    "  extract [--key HEX] [--stats] PACKAGE FOLDER\n"
    "                                     unpack into FOLDER (made if missing)\n"
    "  setup [--offset BYTES] LOADER PACKAGE OUTPUT\n"
    "                                     write a setup file: LOADER, padded with zeros to\n"
    "                                     BYTES (default: the loader's own length), then PACKAGE\n"
    "\n"
    "INPUT of pack:\n"
    "  FOLDER      every file below it, named by its path there ('\\' between folders)\n"
    "  FILE        the file, named by its file name\n"
    "  @LIST       a text file, one input per line: SOURCE, or SOURCE<TAB>NAME\n"
    "\n"
    "Options of pack:\n"
    "  -1 .. -9, --level N   bzip2 block size (default 9)\n"
    "  --disk-size BYTES     split into disk files of BYTES each; PACKAGE must contain\n"
    "                        \"%d\", which becomes the disk number 0, 1, ...\n"
    "  --change NAME OLD NEW add NAME as a change (kind 1) that turns OLD into NEW\n"
    "  --plain-directory     leave the directory unenciphered\n"
    "  --key HEX             another package key (14 hex digits); default: the loader's\n"
    "  --quiet               no progress display\n"
    "\n"
    "PACKAGE of list, verify and extract may contain \"%d\" for the disk number.\n"
    "\n"
    "Examples:\n"
    "  kvrpack pack data.lib setup_files/          package from a folder\n"
    "  kvrpack setup bootstrap.exe data.lib setup.exe\n"
    "                                              loader + package = setup file\n"
    "  kvrpack pack --disk-size 1457664 disk%d.lib big/\n"
    "\n"
    "Exit status: 0 on success, 1 on any error, 2 on bad usage.\n";

// Reports bad usage with a pointer to --help and yields exit status 2; parse_args returns this
// value, and main treats any non-zero result from parse_args as the exit status.
int usage(const std::string& message) {
    std::fprintf(stderr, "kvrpack: %s\n(kvrpack --help shows the usage)\n", message.c_str());
    return 2;
}

// Reports a failed operation and yields exit status 1.
int failure(const std::string& message) {
    std::fprintf(stderr, "kvrpack: %s\n", message.c_str());
    return 1;
}

// Accepts only a whole unsigned decimal: null, empty, trailing characters, out-of-range values
// (errno set) and a leading minus are refused, the last because strtoull would otherwise wrap "-1"
// to the largest value. On failure `value` is left unchanged.
bool parse_number(const char* text, std::uint64_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || *end || text[0] == '-') return false;
    value = v;
    return true;
}

// Progress on stderr for larger inputs; whole percents only.
struct ProgressLine {
    const char* verb;
    bool enabled;
    // Last percent printed; -1 so that the first call, even with 0, prints.
    int shown = -1;
    void show(int percent) {
        // Nothing is printed when disabled or when the percent has not changed, so frequent
        // callbacks cost no output.
        if (!enabled || percent == shown) return;
        shown = percent;
        // '\r' returns to the start of the line so each percent overwrites the one before; at 100
        // or more the line is ended.
        std::fprintf(stderr, "\r%s: %3d%%", verb, percent);
        if (percent >= 100) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

// Adapter for the reader's C-style progress hook; ctx is the ProgressLine given in open_package,
// and the result is always true.
bool on_progress(void* ctx, int percent) {
    static_cast<ProgressLine*>(ctx)->show(percent);
    return true;
}

// Blocks until Enter; end of input on stdin leaves the program at once with status 1, without
// closing the package.
void on_disk(void* ctx, unsigned disk) {
    (void)ctx;
    std::fprintf(stderr, "\nPlease insert disk no. #%u! Press Enter when ready (Ctrl-D stops)... ", disk);
    std::fflush(stderr);
    int c;
    while ((c = std::getchar()) != '\n') {
        if (c == EOF) {
            std::fprintf(stderr, "\n");
            std::exit(1);
        }
    }
}

std::string format_time(std::uint32_t t) {
    char buf[32];
    // Unpacks a DOS date and time: year since 1980 in bits 25-31, month in 21-24, day in 16-20,
    // hour in 11-15, minute in 5-10, and halved seconds in 0-4. For 0x00210000 the date half is
    // 0x21, giving 1980-01-01 00:00:00.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (t >> 25), (t >> 21) & 15, (t >> 16) & 31,
                  (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2);
    return buf;
}

// Result of parse_args. key holds the raw bytes from parse_key, empty meaning the default key;
// disk_size and offset stay 0 when not given, since the options refuse 0; changes collects each
// --change triple.
struct Args {
    std::vector<std::string> positional;
    std::string key;
    bool quiet = false;
    bool stats = false;
    bool plain_directory = false;
    int level = 9;
    std::uint64_t disk_size = 0;
    std::uint64_t offset = 0;
    std::vector<InputFile> changes;
};

// Options may come anywhere; "--" ends them.
int parse_args(int argc, char** argv, Args& a) {
    bool options = true;
    // Starts at 2 because argv[1] is the command.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value, or null when none is left, which
        // parse_number and the --key branch turn into a usage error.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        // After "--", or for anything not starting with '-', the argument is positional; a lone
        // "-" is positional too.
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            a.positional.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg.size() == 2 && arg[1] >= '1' && arg[1] <= '9') {
            a.level = arg[1] - '0';
        } else if (arg == "--level") {
            std::uint64_t v = 0;
            if (!parse_number(value("--level"), v) || v < 1 || v > 9) return usage("--level needs 1 to 9");
            a.level = int(v);
        } else if (arg == "--disk-size") {
            if (!parse_number(value("--disk-size"), a.disk_size) || a.disk_size == 0)
                return usage("--disk-size needs a number of bytes");
        } else if (arg == "--offset") {
            if (!parse_number(value("--offset"), a.offset) || a.offset == 0)
                return usage("--offset needs a number of bytes");
        } else if (arg == "--key") {
            const char* hex = value("--key");
            std::string error;
            // parse_key's own message is shown when a value is there but wrong; a missing value
            // gets the generic one.
            if (!hex || !parse_key(hex, a.key, error)) return usage(hex ? error : "--key needs 14 hex digits");
        } else if (arg == "--change") {
            // Needs three more arguments, taken as given even if they start with '-'.
            if (i + 3 >= argc) return usage("--change needs NAME OLD NEW");
            InputFile in;
            in.name = argv[++i];
            in.old_source = argv[++i];
            in.source = argv[++i];
            in.kind = 1;
            a.changes.push_back(in);
        } else if (arg == "--plain-directory") {
            a.plain_directory = true;
        } else if (arg == "--quiet" || arg == "-q") {
            a.quiet = true;
        } else if (arg == "--stats") {
            a.stats = true;
        } else {
            return usage("unknown option " + arg);
        }
    }
    return 0;
}

int cmd_pack(const Args& a) {
    // positional[0] is the package; every later positional is an INPUT.
    if (a.positional.empty()) return usage("pack needs PACKAGE and at least one INPUT");
    std::vector<InputFile> inputs;
    std::string error;
    for (std::size_t i = 1; i < a.positional.size(); ++i)
        if (!collect_inputs(a.positional[i], inputs, error)) return failure(error);
    // Changes from --change follow all other inputs, wherever they stood on the command line.
    inputs.insert(inputs.end(), a.changes.begin(), a.changes.end());
    if (inputs.empty()) return usage("pack needs at least one INPUT");
    PackOptions options;
    options.level = a.level;
    options.disk_size = a.disk_size;
    options.encipher_directory = !a.plain_directory;
    options.key = a.key;
    ProgressLine line{"packing", !a.quiet};
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        // Progress only when the inputs total 16 MiB or more; e.g. 8 MiB done of 32 MiB shows 25.
        if (total >= (16u << 20)) line.show(int(done * 100 / total));
    };
    if (!write_package(a.positional[0], inputs, options, error)) return failure(error);
    return 0;
}

// Opens the package of a reading command.
const char* open_package(decomp::PackageReader& r, const Args& a, ProgressLine* line) {
    decomp::ExtractHooks hooks;
    hooks.ctx = line;
    // Without a ProgressLine no progress hook is set.
    hooks.progress = line ? on_progress : nullptr;
    hooks.need_disk = on_disk;
    // An empty key means the default package key, the same default write_package uses.
    const std::string key = a.key.empty() ? std::string(decomp::kPackageKey) : a.key;
    return decomp::package_open(r, host_file_ops(), hooks, a.positional[0].c_str(), key.c_str());
}

int cmd_list(const Args& a) {
    if (a.positional.size() != 1) return usage("list needs PACKAGE");
    decomp::PackageReader r;
    // list shows no progress.
    const char* err = open_package(r, a, nullptr);
    if (!err) {
        std::printf("%-4s %12s %12s  %-19s  %s\n", "kind", "size", "packed", "date", "name");
        std::uint64_t size = 0, packed = 0;
        // Stops at the first entry that fails to decode; the totals line is printed only when
        // every entry was read.
        for (std::uint32_t i = 0; i < r.header.entry_count && !err; ++i) {
            decomp::PackageEntry e;
            if ((err = decomp::package_entry(r, i, e))) break;
            // Kind 0 is shown as a plain file, any other kind as a change.
            std::printf("%-4s %12u %12u  %s  %s\n", e.kind ? "chg" : "file", e.size, e.packed_size,
                        format_time(e.dos_time).c_str(), e.name);
            size += e.size;
            packed += e.packed_size;
        }
        if (!err)
            std::printf("%u files, %llu bytes, %llu packed%s%s\n", r.header.entry_count, (unsigned long long)size,
                        (unsigned long long)packed, decomp::package_is_split(r.header) ? ", split over disks" : "",
                        r.header.directory_enciphered ? "" : ", plain directory");
    }
    // The error text is copied into a std::string before package_close, which runs on success and
    // on failure alike.
    std::string message = err ? err : "";
    decomp::package_close(r);
    return err ? failure(message) : 0;
}

int cmd_unpack(const Args& a, bool write) {
    if (a.positional.size() != (write ? 2u : 1u)) return usage(write ? "extract needs PACKAGE FOLDER" : "verify needs PACKAGE");
    if (write) {
        const decomp::FileOps& io = host_file_ops();
        // Only kFailed stops; any other result of make_dir lets extraction go on.
        if (io.make_dir(io.ctx, a.positional[1].c_str()) == decomp::MadeDir::kFailed)
            return failure("cannot make folder " + a.positional[1]);
    }
    // Progress only when not quiet and stderr is a terminal, so redirected output gets no
    // carriage-return lines.
    ProgressLine line{write ? "unpacking" : "verifying", !a.quiet && stderr_is_terminal()};
    decomp::PackageReader r;
    const char* err = open_package(r, a, &line);
    if (!err)
        err = decomp::package_extract_all(r, write ? a.positional[1].c_str() : nullptr,
                                          write ? decomp::UnpackMode::kWrite : decomp::UnpackMode::kVerify);
    const std::string message = err ? err : "";
    // Read before package_close, after which the reader is not used.
    const std::uint32_t count = r.header.entry_count;
    decomp::package_close(r);
    if (err) return failure(message);
    std::printf("%s: %u files %s\n", a.positional[0].c_str(), count, write ? "unpacked" : "ok");
    // Prints -1 when the peak memory is unknown.
    if (a.stats) std::printf("peak memory: %ld KB\n", peak_memory_kb());
    return 0;
}

int cmd_setup(const Args& a) {
    if (a.positional.size() != 3) return usage("setup needs LOADER PACKAGE OUTPUT");
    std::string error;
    if (!write_setup(a.positional[0], a.positional[1], a.positional[2], a.offset, error))
        return failure(error);
    return 0;
}

}  // namespace
}  // namespace kvrpack

int main(int argc, char** argv) {
    using namespace kvrpack;
    if (argc < 2) return usage("no command");
    const std::string command = argv[1];
    // Help wins over everything up to "--": "help" as the command, or --help or -h anywhere before
    // it, argv[1] included.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (command == "help" || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    Args a;
    // A non-zero rc is a usage error that has already been reported.
    if (const int rc = parse_args(argc, argv, a)) return rc;
    if (command == "pack") return cmd_pack(a);
    if (command == "list") return cmd_list(a);
    if (command == "verify") return cmd_unpack(a, false);
    if (command == "extract") return cmd_unpack(a, true);
    if (command == "setup") return cmd_setup(a);
    // Options are parsed first, so a bad option is reported before an unknown command.
    return usage("unknown command " + command);
}
