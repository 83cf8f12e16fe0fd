// Figures of the loader under Wine (not a test; run by scripts/time-loader.sh): the package
// copy against the system's CopyFile of the same bytes in the same run, how soon a Cancel
// in the middle of the copy is answered and how the bar moves meanwhile, and a whole run
// of bootstrap.exe with decomp32.dll on the 20 MB test package.
//   loader_timing SCRATCH_FOLDER [MEGABYTES] [ROUNDS]
// Prints the figures and writes them to loader-figures.txt in the build folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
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

// One loader run in its own temporary folder, with the probe's record and the stand-in
// library's clock file beside it.
struct Bench {
    std::string scratch, temp, setup_file, record, clock;

    explicit Bench(const std::string& folder)
        : scratch(folder),
          temp(folder + "\\temp"),
          setup_file(folder + "\\setup.exe"),
          record(folder + "\\record.txt"),
          clock(folder + "\\clock.txt") {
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

    // Seconds from the loader's start to the stand-in library's start.
    double UntilLibrary(const std::string& package) {
        MakeSetupFile(FakeLoaderPath(), package, setup_file);
        const RunResult run = Run({});
        const std::uint64_t stamp = std::strtoull(ReadFileBytes(clock).c_str(), nullptr, 16);
        return (static_cast<double>(stamp) - static_cast<double>(Ticks(run.creation_time))) / 1e7;
    }
};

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
    const std::string large = FakePackage(size);
    const std::string tiny = FakePackage(0);

    // The copy alone: the stand-in library ignores what follows its script, so a large
    // package and a tiny one differ only in the copy before the library starts. The
    // reference copies the same setup file with the system's CopyFile.
    std::vector<double> copy_seconds, reference_seconds;
    for (int round = 0; round < rounds; ++round) {
        // Both copies read the setup file that the loader's run has just read.
        const double with_large = bench.UntilLibrary(large);
        const std::string copy = scratch + "\\copy.exe";
        DeleteFileA(copy.c_str());
        const LARGE_INTEGER t0 = Now();
        if (!CopyFileA(bench.setup_file.c_str(), copy.c_str(), FALSE)) {
            std::fprintf(stderr, "loader_timing: CopyFile failed (%lu)\n", GetLastError());
            return 1;
        }
        reference_seconds.push_back(Seconds(t0, Now()));
        DeleteFileA(copy.c_str());
        copy_seconds.push_back(with_large - bench.UntilLibrary(tiny));
    }
    const double copy = Median(copy_seconds), reference = Median(reference_seconds);
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);

    // Cancel in the middle of the copy: from the click's posting to the dialog's end, seen
    // from here (every few milliseconds); and the bar positions seen while it copies.
    std::vector<double> cancel_ms;
    std::set<int> positions;
    for (int round = 0; round < rounds; ++round) {
        MakeSetupFile(FakeLoaderPath(), large, bench.setup_file);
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
    std::vector<double> real_seconds;
    for (int round = 0; round < rounds; ++round) {
        MakeSetupFile(RealLoaderPath(), real_package, bench.setup_file);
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
