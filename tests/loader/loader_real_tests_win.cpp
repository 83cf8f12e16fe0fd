// bootstrap.exe with decomp32.dll and packages made by kvrpack: a folder installed end to
// end, the library's failures, Cancel and quit on a 20 MB package. (Its figures come from
// scripts/time-loader.sh.)
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/loader/loader_support_win.h"

namespace loader_test {
namespace {

using testing::IsEmpty;

// Folder that holds the prebuilt packages and their source folders, taken from a path fixed at
// build time.
std::string Packages() { return WinePath(KVR_TEST_PACKAGES); }

// Every file below `folder` with its size, hash and last write time, by path below it.
void ListSource(const std::string& folder, const std::string& prefix, std::map<std::string, ProbeEntry>& files) {
    WIN32_FIND_DATAA entry;
    // Searching "folder\*" also returns "." and "..". Keys join names below the start folder with
    // backslashes, so folder\sub\a.txt is stored as "sub\a.txt".
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        // Subfolders are walked recursively and only files get entries, so an empty subfolder
        // leaves no trace in the map.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListSource(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            ProbeEntry& file = files[prefix + name];
            // The size is joined from its two 32-bit halves, so files of 4 GB or more keep their
            // full size.
            file.size = (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            file.hash = FileHash(folder + "\\" + name);
            file.write_time = Ticks(entry.ftLastWriteTime);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

class RealLoaderTest : public SetupFileTest {
protected:
    // Writes the real loader's bytes followed by the package over the setup file, then runs it
    // with the fixture's environment.
    RunResult Run(const std::string& package, RunOptions options = {}) {
        MakeSetupFile(RealLoaderPath(), package, setup_file_);
        return RunPrepared(options);
    }
    // Bar positions at which a test acts in the unpacking.
    static bool InUnpacking(const LoaderView& view) { return view.dialog && view.bar >= 52 && view.bar <= 95; }
};

// Each case runs a prebuilt setup file and compares what the probe recorded against a listing of
// the package's source folder.
TEST_F(RealLoaderTest, InstallsAFolderMadeByTheOneCommandScript) {
    struct Case {
        const char* what;
        std::string arguments, tail;
    };
    // The expected tail shows the rule that each argument is passed on in quotes and the empty
    // pair is dropped: ` /S "C:\Program Files\Varnel" "" last` becomes ` "/S" "C:\Program
    // Files\Varnel" "last"`.
    const std::vector<Case> cases = {
        {"no arguments", "", ""},
        {"arguments with spaces and an empty pair", " /S \"C:\\Program Files\\Varnel\" \"\" last",
         " \"/S\" \"C:\\Program Files\\Varnel\" \"last\""},
    };
    std::map<std::string, ProbeEntry> source;
    ListSource(Packages() + "\\basic", "", source);
    // At least seven files, so an empty or failed listing cannot make the comparison below pass
    // vacuously.
    ASSERT_GE(source.size(), 7u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The packaged setup.exe is copied as it is rather than built with MakeSetupFile.
        ASSERT_TRUE(CopyFileA((Packages() + "\\basic_setup.exe").c_str(), setup_file_.c_str(), FALSE));
        // Removed so that each case reads only the record written by its own run.
        DeleteFileA(record_.c_str());
        RunOptions options;
        options.arguments = c.arguments;
        const RunResult run = RunPrepared(options);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_THAT(run.boxes, IsEmpty());

        const ProbeRecord record = ReadProbeRecord(record_);
        ASSERT_TRUE(record.present);
        const std::string work = WorkingFolder(0);
        // Setup.bin is started with the working folder and the setup folder as its first two
        // arguments. With no arguments the expected line still ends in the space after the setup
        // folder.
        EXPECT_EQ(record.command_line,
                  "\"" + work + "\\Setup.bin\" \"" + work + "\" \"" + setup_folder_ + "\" " + c.tail);
        // Byte for byte, with their dates; beside them only the library itself.
        std::map<std::string, ProbeEntry> unpacked = record.entries;
        // The only extra entry is the extracted library, and erase returning 1 proves it was
        // there.
        EXPECT_EQ(unpacked.erase("decomp32.dll"), 1u);
        ASSERT_EQ(unpacked.size(), source.size());
        for (const auto& [name, file] : source) {
            SCOPED_TRACE(name);
            ASSERT_EQ(unpacked.count(name), 1u);
            EXPECT_EQ(unpacked[name].size, file.size);
            EXPECT_EQ(unpacked[name].hash, file.hash);
            EXPECT_EQ(unpacked[name].write_time, file.write_time);
        }
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

TEST_F(RealLoaderTest, WaitsForTheRunningSetupProgramThenDeletesTheFolder) {
    RunOptions options;
    // Set in the program's environment; the checks below need at least one poll to fall within its
    // run.
    options.environment["KVR_PROBE_HOLD_MS"] = "4500";
    int polls_while_running = 0, folder_present = 0;
    options.on_poll = [&](const LoaderView&) {
        // Only polls after the record exists and before its ".end" file appears count as the
        // program running.
        if (!Exists(record_) || Exists(record_ + ".end")) return;
        ++polls_while_running;
        folder_present += IsFolder(WorkingFolder(0)) && Exists(WorkingFolder(0) + "\\Setup.bin");
    };
    const RunResult run = Run(ReadFileBytes(Packages() + "\\basic.lib"), options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    // The order of events, not their times: folder kept while the program runs, program
    // ended, folder deleted, loader ended.
    EXPECT_GT(polls_while_running, 0);
    EXPECT_EQ(folder_present, polls_while_running);
    const std::uint64_t probe_end = ReadTicks(record_ + ".end");
    ASSERT_NE(probe_end, 0u);
    // Both values are FILETIME ticks, so the program's end can be compared directly with the
    // loader's exit time.
    EXPECT_LT(probe_end, Ticks(run.exit_time));
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(RealLoaderTest, ReportsAPackageWithoutSetupProgram) {
    const RunResult run = Run(ReadFileBytes(Packages() + "\\nosetup.lib"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not execute main program!", kSetupCaption);
    EXPECT_FALSE(run.boxes[0].progress_dialog_visible);
    EXPECT_THAT(ListFolder(temp_), IsEmpty());
}

TEST_F(RealLoaderTest, ReportsDamagedAndMissingPackagesAsTheLibrarysError) {
    const std::string good = ReadFileBytes(Packages() + "\\basic.lib");
    ASSERT_GT(good.size(), 10000u);
    // Returns a copy of the good package with one byte changed. The size check above keeps every
    // offset used here in range.
    auto flipped = [&](size_t at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x5a);
        return bad;
    };
    // "no package" leaves the setup file as the loader alone. Every case must end in the same
    // library error.
    const std::vector<std::pair<const char*, std::string>> packages = {
        {"header", flipped(3)},
        {"directory", flipped(33 + 20)},
        {"file data", flipped(good.size() / 2)},
        {"last byte", flipped(good.size() - 1)},
        {"cut short", good.substr(0, good.size() - 1000)},
        {"no package", ""},
    };
    for (const auto& [what, package] : packages) {
        SCOPED_TRACE(what);
        DeleteFileA(record_.c_str());
        const RunResult run = Run(package);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitError);
        ASSERT_EQ(run.boxes.size(), 1u);
        ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
        // No record means the setup program was never started.
        EXPECT_FALSE(Exists(record_));
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

TEST_F(RealLoaderTest, CancelOnALargePackageEndsWithTheStepsMessage) {
    const std::string package = ReadFileBytes(Packages() + "\\large.lib");
    // Cancel is tried while the package is still being copied and again while the bar is in the
    // unpacking range. Each stage reports a different message.
    for (const bool in_copy : {true, false}) {
        SCOPED_TRACE(in_copy ? "during the copy" : "during unpacking");
        bool cancelled = false;
        RunOptions options;
        if (in_copy) {
            // Suspends the loader while data.lib is only partly written, clicks Cancel, then
            // resumes it.
            options.on_poll = ActInCopy(package.size(), ClickCancel, &cancelled);
        } else {
            options.on_poll = [&](const LoaderView& view) {
                if (!cancelled && InUnpacking(view)) {
                    cancelled = true;
                    ClickCancel(view.dialog);
                }
            };
        }
        const RunResult run = Run(package, options);
        ASSERT_TRUE(run.finished);
        // Fails when the chosen moment was never reached during the run.
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(run.exit_code, kExitCancelled);
        ASSERT_EQ(run.boxes.size(), 1u);
        ExpectErrorBox(run.boxes[0],
                       in_copy ? "Could not extract decompression library!" : "Could not call decompression functions!",
                       kSetupCaption);
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

TEST_F(RealLoaderTest, QuitDuringUnpackingEndsQuietly) {
    bool posted = false;
    RunOptions options;
    options.on_poll = [&](const LoaderView& view) {
        if (!posted && InUnpacking(view)) {
            posted = true;
            // A posted WM_QUIT reaches the loader thread's queue and ends its message loop without
            // any button being pressed.
            PostMessageA(view.dialog, WM_QUIT, 0, 0);
        }
    };
    const RunResult run = Run(ReadFileBytes(Packages() + "\\large.lib"), options);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(posted);
    EXPECT_EQ(run.exit_code, kExitCancelled);
    // Unlike Cancel, quitting shows no box, but it still gives the cancelled exit code and empties
    // the temp folder.
    EXPECT_THAT(run.boxes, IsEmpty());
    EXPECT_FALSE(Exists(record_));
    EXPECT_THAT(ListFolder(temp_), IsEmpty());
}

}  // namespace
}  // namespace loader_test
