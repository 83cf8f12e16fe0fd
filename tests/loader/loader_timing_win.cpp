// Figures of the loader under Wine (not a test; run by scripts/time-loader.sh): the package
// copy against the system's CopyFile of the same bytes in the same run, how soon a Cancel
// in the middle of the copy is answered and how the bar moves meanwhile, and a whole run
// of bootstrap.exe with decomp32.dll on the 20 MB test package.
//   loader_timing SCRATCH_FOLDER [MEGABYTES] [ROUNDS]
// Prints the figures and writes them to loader-figures.txt in the build folder.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/loader/loader_support_win.h"

using namespace loader_test;

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes a setup file and flushes it to the disk, so that no run pays for writing it out.
std::string WrittenSetupFile(const std::string& loader, const std::string& package, const std::string& path) {
    MakeSetupFile(loader, package, path);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) {
        std::fprintf(stderr, "loader_timing: could not write %s\n", path.c_str());
        std::exit(1);
    }
    CloseHandle(file);
    return path;
}

// Loader runs in a temporary folder of their own, with the probe's record and the stand-in
// library's clock file beside them.
struct Bench {
    std::string scratch, temp, record, clock;
    std::string setup_file;  // the setup file that runs next

    explicit Bench(const std::string& folder)
        : scratch(folder), temp(folder + "\\temp"), record(folder + "\\record.txt"), clock(folder + "\\clock.txt") {
        RemoveTree(scratch);
        CreateDirectoryA(scratch.c_str(), nullptr);
        CreateDirectoryA(temp.c_str(), nullptr);
    }

    RunResult RunAnyway(RunOptions options) {
        DeleteFileA(record.c_str());
        DeleteFileA(clock.c_str());
        options.environment["TMP"] = temp;
        options.environment["TEMP"] = temp;
        options.environment["KVR_PROBE_RECORD"] = record;
        options.environment["KVR_FAKE_CLOCK"] = clock;
        return RunSetupFile(setup_file, options);
    }

    // A run that must end without a message box.
    RunResult Run(RunOptions options) {
        const RunResult run = RunAnyway(options);
        if (!run.finished || !run.boxes.empty()) {
            std::fprintf(stderr, "loader_timing: a run did not end cleanly (exit code %lu, %zu message boxes)\n",
                         run.exit_code, run.boxes.size());
            std::exit(1);
        }
        return run;
    }

    // Seconds from the start of the loader `file` to the stand-in library's start.
    double UntilLibrary(const std::string& file) {
        setup_file = file;
        const RunResult run = Run({});
        const std::uint64_t stamp = std::strtoull(ReadFileBytes(clock).c_str(), nullptr, 16);
        return (static_cast<double>(stamp) - static_cast<double>(Ticks(run.creation_time))) / 1e7;
    }
};

// Seconds from the first bytes of a file to its `full` size, as seen by a thread of its
// own that looks every millisecond while `run` goes.
template <typename Run>
double GrowthSeconds(const std::string& path, std::uint64_t full, Run run) {
    std::atomic<bool> stop{false};
    LARGE_INTEGER first{}, last{};
    bool seen_first = false, seen_full = false;
    std::thread watch([&] {
        while (!stop && !seen_full) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            const std::uint64_t size = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)
                                           ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                                           : 0;
            if (!seen_first && size > 0) {
                first = Now();
                seen_first = true;
            }
            if (size >= full) {
                last = Now();
                seen_full = true;
            }
            Sleep(1);
        }
    });
    run();
    stop = true;
    watch.join();
    if (!seen_first || !seen_full) {
        std::fprintf(stderr, "loader_timing: %s was not seen growing to %llu bytes\n", path.c_str(),
                     static_cast<unsigned long long>(full));
        std::exit(1);
    }
    return Seconds(first, last);
}

std::string FakePackage(std::size_t size) {
    std::string package = "FAKEPKG\nfile Setup.bin " + ProbePath() + "\nend\n";
    if (package.size() < size) package.resize(size, 'x');  // ignored by the stand-in library
    return package;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: loader_timing SCRATCH_FOLDER [MEGABYTES] [ROUNDS]\n");
        return 2;
    }
    const std::string scratch = argv[1];
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    Bench bench(scratch);
    const std::size_t size = megabytes << 20;
    const std::string large = WrittenSetupFile(FakeLoaderPath(), FakePackage(size), scratch + "\\large.exe");
    const std::string tiny = WrittenSetupFile(FakeLoaderPath(), FakePackage(0), scratch + "\\tiny.exe");

    // The copy: from the first bytes of the working folder's data.lib to its full size. The
    // reference copies the same setup file with the system's CopyFile; the two take turns at
    // going first.
    std::vector<double> copy_seconds, reference_seconds;
    const auto reference_copy = [&] {
        const std::string copy = scratch + "\\copy.exe";
        const LARGE_INTEGER t0 = Now();
        if (!CopyFileA(large.c_str(), copy.c_str(), FALSE)) {
            std::fprintf(stderr, "loader_timing: CopyFile failed (%lu)\n", GetLastError());
            std::exit(1);
        }
        reference_seconds.push_back(Seconds(t0, Now()));
        DeleteFileA(copy.c_str());
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 1) reference_copy();
        copy_seconds.push_back(
            GrowthSeconds(bench.temp + "\\QZ0\\data.lib", size, [&] { bench.UntilLibrary(large); }));
        if (round % 2 == 0) reference_copy();
    }
    const double copy = Median(copy_seconds), reference = Median(reference_seconds);
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);

    // Cancel in the middle of the copy: from the click's posting to the dialog's end, seen
    // from here (every few milliseconds); and the bar positions seen while it copies.
    std::vector<double> cancel_ms;
    std::set<int> positions;
    bench.setup_file = large;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER posted{};
        bool clicked = false, answered = false;
        RunOptions options;
        options.on_poll = [&](const LoaderView& view) {
            if (view.dialog && view.bar >= 0 && view.bar < 50) positions.insert(view.bar);
            if (!clicked && view.dialog && view.bar >= 5 && view.bar <= 40) {
                clicked = true;
                posted = Now();
                PostMessageA(GetDlgItem(view.dialog, IDCANCEL), BM_CLICK, 0, 0);
            } else if (clicked && !answered && !view.dialog) {
                answered = true;
                cancel_ms.push_back(1000 * Seconds(posted, Now()));
            }
        };
        const RunResult run = bench.RunAnyway(options);  // the cancel's message box is answered with OK
        if (!run.finished || run.exit_code != kExitCancelled || !answered) {
            std::fprintf(stderr, "loader_timing: the cancel round did not go as planned (exit code %lu)\n",
                         run.exit_code);
            return 1;
        }
    }

    // A whole run of the real loader on the 20 MB test package: start to setup program.
    const std::string packages = WinePath(KVR_TEST_PACKAGES);
    const std::string real_package = ReadFileBytes(packages + "\\large.lib");
    bench.setup_file = WrittenSetupFile(RealLoaderPath(), real_package, scratch + "\\real.exe");
    std::vector<double> real_seconds;
    for (int round = 0; round < rounds; ++round) {
        const RunResult run = bench.Run({});
        const double started = static_cast<double>(ReadProbeRecord(bench.record).started);
        real_seconds.push_back((started - static_cast<double>(Ticks(run.creation_time))) / 1e7);
    }
    const double tiny_seconds = bench.UntilLibrary(tiny);

    char figures[1024];
    std::snprintf(figures, sizeof figures,
                  "package copy, %.0f MB, median of %d: %.3f s, %.1f MB/s; CopyFile of the same setup file: "
                  "%.3f s, %.1f MB/s; copy speed %.2f of CopyFile's\n"
                  "cancel during the copy: dialog gone %.0f ms (median) / %.0f ms (most) after the click was "
                  "posted, as seen by polling; %zu bar positions between 0 and 50 seen while copying\n"
                  "bootstrap.exe with decomp32.dll, %.1f MB package: start to setup program running %.2f s "
                  "(median of %d); %.2f s to the library's start with a tiny package\n",
                  mb, rounds, copy, mb / copy, reference, mb / reference, reference / copy, Median(cancel_ms),
                  *std::max_element(cancel_ms.begin(), cancel_ms.end()), positions.size(),
                  static_cast<double>(real_package.size()) / (1024.0 * 1024.0), Median(real_seconds), rounds,
                  tiny_seconds);
    std::printf("%s", figures);
    WriteFileBytes(WinePath(KVR_BINARY_DIR "/loader-figures.txt"), figures);
    RemoveTree(scratch);
    return 0;
}
