// The loader end to end under Wine, with the script-driven stand-in library: the command
// line, the wait, the working folder, the callbacks and every failure path.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/loader/loader_support_win.h"

namespace loader_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class FakeLoaderTest : public SetupFileTest {
protected:
    // Every test gets a payload folder holding readme.txt for its file commands to copy.
    void SetUp() override {
        SetupFileTest::SetUp();
        payload_ = scratch_ + "\\payload";
        CreateDirectoryA(payload_.c_str(), nullptr);
        WriteFileBytes(payload_ + "\\readme.txt", "Read me first.\r\n");
    }

    // A package the stand-in library runs; `commands` one per line.
    static std::string Package(const std::vector<std::string>& commands) {
        // Packages begin with the line FAKEPKG. The garbage and empty packages below lack it.
        std::string text = "FAKEPKG\n";
        for (const std::string& c : commands) text += c + "\n";
        return text;
    }
    // Puts the probe program into the working folder as Setup.bin, the name the loader starts.
    std::string SetupCommand() const { return "file Setup.bin " + ProbePath(); }

    // Makes the setup file from the fake loader and the package, then runs it with the given
    // arguments, environment and poll callback.
    RunResult Run(const std::string& package, RunOptions options = {}) {
        MakeSetupFile(FakeLoaderPath(), package, setup_file_);
        return RunPrepared(options);
    }
    // Splits the library's log at CRLF. A last line without CRLF is kept, and a log ending in CRLF
    // gives no empty last line.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::string all = ReadFileBytes(log_);
        for (size_t start = 0, end; start < all.size(); start = end + 2) {
            end = all.find("\r\n", start);
            if (end == std::string::npos) end = all.size();
            lines.push_back(all.substr(start, end - start));
        }
        return lines;
    }
    // A package big enough that its copy takes a while, for acting in the middle of it.
    static std::string LargePackage(const std::vector<std::string>& commands, size_t filler_bytes) {
        // The filler bytes come after an end line and only make the package, and so its copy,
        // longer.
        std::string package = Package(commands) + "end\n";
        package.resize(package.size() + filler_bytes, 'x');
        return package;
    }

    // Folder of the source files that file commands copy from.
    std::string payload_;
};

TEST_F(FakeLoaderTest, StartsSetupProgramWithThreeQuotedPathsAndCleansUp) {
    const RunResult run = Run(Package({SetupCommand(), "file readme.txt " + payload_ + "\\readme.txt"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_THAT(run.boxes, IsEmpty());

    const ProbeRecord record = ReadProbeRecord(record_);
    ASSERT_TRUE(record.present);
    const std::string work = WorkingFolder(0);
    // With no arguments given, the line ends in the single space after the loader folder.
    EXPECT_EQ(record.command_line, "\"" + work + "\\Setup.bin\" \"" + work + "\" \"" + setup_folder_ + "\" ");
    // Started hidden: the setup program decides itself how its windows appear.
    EXPECT_EQ(record.show_flags & STARTF_USESHOWWINDOW, static_cast<DWORD>(STARTF_USESHOWWINDOW));
    EXPECT_EQ(record.show_window, SW_HIDE);
    EXPECT_EQ(record.folder, work);
    // The package file is gone before the setup program starts; the library stays.
    EXPECT_EQ(record.entries.count("data.lib"), 0u);
    EXPECT_EQ(record.entries.count("decomp32.dl_"), 0u);
    ASSERT_EQ(record.entries.count("decomp32.dll"), 1u);
    ASSERT_EQ(record.entries.count("readme.txt"), 1u);
    // The copied files match their sources, as the hashes show.
    EXPECT_EQ(record.entries.at("readme.txt").hash, FileHash(payload_ + "\\readme.txt"));
    EXPECT_EQ(record.entries.at("Setup.bin").hash, FileHash(ProbePath()));
    // Once the probe has exited, the whole working folder is gone and the temporary folder is
    // empty.
    EXPECT_FALSE(Exists(work));
    EXPECT_THAT(ListFolder(temp_), IsEmpty());
}

TEST_F(FakeLoaderTest, PassesItsOwnArgumentsQuotedAgain) {
    RunOptions options;
    // Leading space, a tab, an empty pair and a quote glued inside an argument. The empty pair
    // vanishes and last"glued" arrives as lastglued.
    options.arguments = " plain \"with space\" \"\" \t last\"glued\" /q";
    const RunResult run = Run(Package({SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    const ProbeRecord record = ReadProbeRecord(record_);
    ASSERT_TRUE(record.present);
    const std::string work = WorkingFolder(0);
    EXPECT_EQ(record.command_line, "\"" + work + "\\Setup.bin\" \"" + work + "\" \"" + setup_folder_ +
                                       "\"  \"plain\" \"with space\" \"lastglued\" \"/q\"");
    EXPECT_FALSE(Exists(work));
}

TEST_F(FakeLoaderTest, HandsOnArgumentsWithBackslashesQuotesAndSpacesIntact) {
    // As the loader reads its command line: backslashes are plain characters, quotes group.
    RunOptions options;
    options.arguments = " \"C:\\target dir\\\" next \"/D=C:\\Program Files\\KVR Tools\\\" \\\\server\\share\\"
                        " \"/LOG=C:\\log dir\\setup.log\" a\"b c\"d \"four\\\\\\\\\" \\ x\\\\y";
    // The arguments as the loader's splitting reads the line above, with backslashes kept as
    // typed.
    const std::vector<std::string> given = {"C:\\target dir\\", "next", "/D=C:\\Program Files\\KVR Tools\\",
                                            "\\\\server\\share\\", "/LOG=C:\\log dir\\setup.log", "ab cd",
                                            "four\\\\\\\\", "\\", "x\\\\y"};
    const RunResult run = Run(Package({SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    const ProbeRecord record = ReadProbeRecord(record_);
    ASSERT_TRUE(record.present);
    const std::string work = WorkingFolder(0);
    std::vector<std::string> expected = {work + "\\Setup.bin", work, setup_folder_};
    expected.insert(expected.end(), given.begin(), given.end());
    // Both usual readers of a command line get every argument back as it was given.
    EXPECT_EQ(record.argv, expected) << record.command_line;
    EXPECT_EQ(record.shell_args, expected) << record.command_line;
}

// The temporary folder is given in its short form. The working folder the probe sees must be QZ0
// under the long form, and it must be gone afterwards.
TEST_F(FakeLoaderTest, ExpandsAShortTemporaryFolderToLongNames) {
    const std::string long_temp = scratch_ + "\\a rather long temporary folder";
    CreateDirectoryA(long_temp.c_str(), nullptr);
    char short_path[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(long_temp.c_str(), short_path, MAX_PATH), 0u);
    ASSERT_STRNE(short_path, long_temp.c_str());  // there is a short form to expand
    MakeSetupFile(FakeLoaderPath(), Package({SetupCommand()}), setup_file_);
    RunOptions options;
    temp_ = short_path;
    const RunResult run = RunPrepared(options);
    ASSERT_TRUE(run.finished);
    const ProbeRecord record = ReadProbeRecord(record_);
    EXPECT_EQ(record.folder, long_temp + "\\QZ0");
    EXPECT_FALSE(Exists(long_temp + "\\QZ0"));
}

TEST_F(FakeLoaderTest, EndsWithTheSetupProgramsExitCode) {
    // 1 and 2 are the loader's own codes for a cancel and an error too: a calling script
    // sees a cancelled or failed setup as such wherever it ended.
    for (const DWORD code : {0u, 1u, 2u, 1602u, 0xC0000005u}) {
        SCOPED_TRACE(code);
        RunOptions options;
        // The probe exits with the code named in KVR_PROBE_EXIT. 0xC0000005 checks that a full
        // 32-bit code comes through.
        options.environment["KVR_PROBE_EXIT"] = std::to_string(code);
        const RunResult run = Run(Package({SetupCommand()}), options);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, code);
        EXPECT_THAT(run.boxes, IsEmpty());
        // The .end record shows the probe reached its end.
        EXPECT_TRUE(Exists(record_ + ".end"));
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

TEST_F(FakeLoaderTest, WaitsForTheSetupProgramThenDeletesTheFolder) {
    RunOptions options;
    // Holds the probe for three seconds so that several polls fall while it runs.
    options.environment["KVR_PROBE_HOLD_MS"] = "3000";
    int polls_while_running = 0, folder_present = 0;
    options.on_poll = [&](const LoaderView&) {
        // Counts only polls made after the probe's record appears and before its .end record does.
        if (!Exists(record_) || Exists(record_ + ".end")) return;
        ++polls_while_running;
        folder_present += Exists(WorkingFolder(0) + "\\Setup.bin");
    };
    const RunResult run = Run(Package({SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    // In this order: the folder stays while the setup program runs, the program ends, the
    // loader deletes the folder and ends.
    EXPECT_GT(polls_while_running, 0);
    EXPECT_EQ(folder_present, polls_while_running);
    const std::uint64_t probe_end = ReadTicks(record_ + ".end");
    ASSERT_NE(probe_end, 0u);
    // The probe ended before the loader exited, so the loader waited for it.
    EXPECT_LT(probe_end, Ticks(run.exit_time));
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, DeletesWhatTheSetupProgramLeftBehind) {
    // In each round the probe leaves a read-only file, a dot file or a nested folder. The loader
    // must still remove the working folder.
    for (const char* leftover : {"readonly", "dotfile", "nested"}) {
        SCOPED_TRACE(leftover);
        RunOptions options;
        options.environment["KVR_PROBE_MAKE"] = leftover;
        const RunResult run = Run(Package({SetupCommand()}), options);
        ASSERT_TRUE(run.finished);
        EXPECT_THAT(run.boxes, IsEmpty());
        EXPECT_FALSE(Exists(WorkingFolder(0)));
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

// First an empty QZ0 is used. Then QZ0, holding a file, and QZ1, holding a subfolder, are skipped
// and QZ2 is used, while the other two keep their contents.
TEST_F(FakeLoaderTest, ReusesAnEmptyLeftoverFolderAndSkipsOneThatHoldsFiles) {
    CreateDirectoryA(WorkingFolder(0).c_str(), nullptr);
    RunResult run = Run(Package({SetupCommand()}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(ReadProbeRecord(record_).folder, WorkingFolder(0));
    EXPECT_FALSE(Exists(WorkingFolder(0)));

    CreateDirectoryA(WorkingFolder(0).c_str(), nullptr);
    WriteFileBytes(WorkingFolder(0) + "\\someone else's.txt", "keep");
    CreateDirectoryA(WorkingFolder(1).c_str(), nullptr);
    CreateDirectoryA((WorkingFolder(1) + "\\sub").c_str(), nullptr);
    run = Run(Package({SetupCommand()}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(ReadProbeRecord(record_).folder, WorkingFolder(2));
    EXPECT_FALSE(Exists(WorkingFolder(2)));
    EXPECT_EQ(ReadFileBytes(WorkingFolder(0) + "\\someone else's.txt"), "keep");
    EXPECT_TRUE(IsFolder(WorkingFolder(1) + "\\sub"));
}

TEST_F(FakeLoaderTest, ReportsAMissingSetupProgramAfterTheDialogHasClosed) {
    // Without Setup.bin in the package, the error box appears only after the progress dialog has
    // closed, and the folder is still deleted.
    const RunResult run = Run(Package({"file readme.txt " + payload_ + "\\readme.txt"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not execute main program!", kSetupCaption);
    EXPECT_FALSE(run.boxes[0].progress_dialog_visible);
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

// A raised error, a fault, an unreadable package and an empty one all give the same message with
// the dialog still showing. The probe never starts.
TEST_F(FakeLoaderTest, ReportsEveryErrorOutOfTheLibraryAsOneMessage) {
    const std::vector<std::pair<const char*, std::string>> packages = {
        {"raised error", Package({SetupCommand(), "raise"})},
        {"access violation", Package({SetupCommand(), "fault"})},
        {"not a package", "garbage that the library does not take"},
        {"no package at all", ""},
    };
    for (const auto& [what, package] : packages) {
        SCOPED_TRACE(what);
        const RunResult run = Run(package);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, kExitError);
        ASSERT_EQ(run.boxes.size(), 1u);
        ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
        EXPECT_TRUE(run.boxes[0].progress_dialog_visible);
        EXPECT_FALSE(Exists(record_));
        EXPECT_FALSE(Exists(WorkingFolder(0)));
    }
}

TEST_F(FakeLoaderTest, CopiesAOneBytePackageAndFillsHalfTheBar) {
    // Copying 1 of 1 byte gives bar 50. The library sees size 1 and the key, then fails on the
    // content.
    const RunResult run = Run("x");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
    EXPECT_THAT(LogLines(), ElementsAre("start size 1 bar 50 key ok"));
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, DeletesReadOnlyAndDotFilesAfterAnError) {
    // The read-only file and the dot file written before the raise are still deleted.
    const RunResult run = Run(Package({"file readonly.txt " + payload_ + "\\readme.txt", "readonly readonly.txt",
                                       "file .dotfile " + payload_ + "\\readme.txt", "raise"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, SaysSoWhenTheWorkingFolderCannotBeDeleted) {
    // The library keeps held.txt open, so the deletion fails and a second box with the caption
    // Error follows.
    const RunResult run = Run(Package({"file held.txt " + payload_ + "\\readme.txt", "lock held.txt", "raise"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 2u);
    ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
    ExpectErrorBox(run.boxes[1], "Could not delete temporary installation files!", "Error");
    // Only the file held open is left.
    EXPECT_THAT(ListFolder(WorkingFolder(0)), ElementsAre("held.txt"));
}

TEST_F(FakeLoaderTest, ANameThatCannotBeMadeIsTakenAndTheNextNumberUsed) {
    // A file of the name: the look for a folder finds none, and making one fails.
    WriteFileBytes(WorkingFolder(0), "a file, not a folder");
    const RunResult run = Run(Package({SetupCommand()}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_THAT(run.boxes, IsEmpty());
    EXPECT_EQ(ReadProbeRecord(record_).folder, WorkingFolder(1));
    EXPECT_EQ(ReadFileBytes(WorkingFolder(0)), "a file, not a folder");
    // Only QZ0, the file, remains; QZ1 was used and then removed.
    EXPECT_THAT(ListFolder(temp_), ElementsAre("QZ0"));
}

TEST_F(FakeLoaderTest, AMissingTemporaryFolderEndsTheRunWithOneError) {
    // The temporary folder does not exist. The library cannot be extracted, the loader does not
    // create the folder, and nothing runs.
    temp_ = scratch_ + "\\no such folder";
    const RunResult run = Run(Package({SetupCommand()}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kExitError);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not extract decompression library!", kSetupCaption);
    EXPECT_FALSE(Exists(temp_));
    EXPECT_FALSE(Exists(record_));
}

TEST_F(FakeLoaderTest, MovesTheBarFromTheCopyToTheUnpacking) {
    // Percents 1, 3, 50, 99 and 100 must show bars 50, 52, 75, 100 and 100, each logged with abort
    // 0.
    const std::string package = Package({"percent 1", "percent 3", "percent 50", "percent 99", "percent 100", SetupCommand()});
    std::vector<int> bars;
    RunOptions options;
    options.on_poll = [&](const LoaderView& view) {
        if (view.bar >= 0) bars.push_back(view.bar);
    };
    const RunResult run = Run(package, options);
    ASSERT_TRUE(run.finished);
    EXPECT_THAT(run.boxes, IsEmpty());
    // The copy ends at 50 and the library sees the whole package, with our key.
    EXPECT_THAT(LogLines(), ElementsAre("start size " + std::to_string(package.size()) + " bar 50 key ok",
                                        "percent 1 bar 50 abort 0", "percent 3 bar 52 abort 0",
                                        "percent 50 bar 75 abort 0", "percent 99 bar 100 abort 0",
                                        "percent 100 bar 100 abort 0", "done"));
    // Whatever the polls saw, the bar never passes 100.
    for (int bar : bars) EXPECT_LE(bar, 100);
}

TEST_F(FakeLoaderTest, AsksForAnotherDiskInABoxOfItsOwn) {
    // Each disk command brings a prompt box with the disk number, an OK button only and no icon.
    // The run then goes on to the probe.
    const RunResult run = Run(Package({"disk 2", "disk 0", SetupCommand()}));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, "Please insert disk no. #2!");
    EXPECT_EQ(run.boxes[1].text, "Please insert disk no. #0!");
    for (const SeenBox& box : run.boxes) {
        EXPECT_EQ(box.caption, "Insert next disk");
        EXPECT_FALSE(box.any_icon);
        EXPECT_THAT(box.buttons, ElementsAre(IDOK));
    }
    EXPECT_THAT(LogLines(), testing::Contains("disk 2 returned"));
    EXPECT_TRUE(ReadProbeRecord(record_).present);
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, CancelDuringTheCopyEndsWithTheLibraryMissing) {
    // 48 MiB of filler makes the copy long enough for ActInCopy to click Cancel while it runs.
    const std::string package = LargePackage({SetupCommand()}, 48 << 20);
    bool cancelled = false;
    RunOptions options;
    options.on_poll = ActInCopy(package.size(), ClickCancel, &cancelled);
    const RunResult run = Run(package, options);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(cancelled) << "the copy was never seen running";
    // The run ends as cancelled, though the box shown says the library could not be extracted.
    EXPECT_EQ(run.exit_code, kExitCancelled);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not extract decompression library!", kSetupCaption);
    EXPECT_FALSE(run.boxes[0].progress_dialog_visible);  // gone at the cancel
    // The library never ran, so it wrote no log.
    EXPECT_FALSE(Exists(log_));  // the library never ran
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, CancelDuringUnpackingStopsTheLibrary) {
    int bar_at_cancel = -1;
    RunOptions options;
    options.on_poll = [&](const LoaderView& view) {
        // Clicks Cancel once, at the first poll where the bar has reached 55 during the slow
        // progress command.
        if (bar_at_cancel < 0 && view.dialog && view.bar >= 55) {
            bar_at_cancel = view.bar;
            PostMessageA(GetDlgItem(view.dialog, IDCANCEL), BM_CLICK, 0, 0);
        }
    };
    const RunResult run = Run(Package({"progress 200 25", SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    ASSERT_GE(bar_at_cancel, 55);
    EXPECT_EQ(run.exit_code, kExitCancelled);
    ASSERT_EQ(run.boxes.size(), 1u);
    ExpectErrorBox(run.boxes[0], "Could not call decompression functions!", kSetupCaption);
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    // The library's last callback shows abort -1, the answer it got after the cancel.
    EXPECT_THAT(log.back(), testing::EndsWith("abort -1"));
    EXPECT_FALSE(Exists(record_));
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

TEST_F(FakeLoaderTest, AQuitMessageEndsTheRunQuietlyAndCleansUp) {
    // Posting WM_QUIT to the dialog, during the copy or during unpacking, ends the run as
    // cancelled with no box, and everything is deleted.
    const auto post_quit = [](HWND dialog) { PostMessageA(dialog, WM_QUIT, 0, 0); };
    struct Case {
        const char* when;
        bool in_copy;
        std::string package;
    };
    const std::vector<Case> cases = {
        {"during the copy", true, LargePackage({SetupCommand()}, 48 << 20)},
        {"during unpacking", false, Package({"progress 200 25", SetupCommand()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        bool posted = false;
        RunOptions options;
        if (c.in_copy) {
            options.on_poll = ActInCopy(c.package.size(), post_quit, &posted);
        } else {
            options.on_poll = [&](const LoaderView& view) {
                // Only between 55 and 99, so the quit lands while unpacking is under way.
                if (!posted && view.dialog && view.bar >= 55 && view.bar <= 99) {
                    posted = true;
                    post_quit(view.dialog);
                }
            };
        }
        const RunResult run = Run(c.package, options);
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(posted);
        EXPECT_EQ(run.exit_code, kExitCancelled);
        EXPECT_THAT(run.boxes, IsEmpty());
        EXPECT_FALSE(Exists(record_));
        EXPECT_THAT(ListFolder(temp_), IsEmpty());
    }
}

TEST_F(FakeLoaderTest, ShowsACentredDialogWithoutCaptionWhileItWorks) {
    bool inspected = false;
    RunOptions options;
    options.on_poll = [&](const LoaderView& view) {
        // Inspects the dialog once, at the first poll with the bar at 52 or more.
        if (inspected || !view.dialog || view.bar < 52) return;
        inspected = true;
        const LONG style = GetWindowLongA(view.dialog, GWL_STYLE);
        EXPECT_EQ(style & WS_CAPTION, 0);
        EXPECT_NE(style & WS_POPUP, 0);
        RECT r;
        GetWindowRect(view.dialog, &r);
        // The dialog's centre must lie within one pixel of the screen's centre on both axes.
        EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
        char text[128] = {};
        SendMessageA(GetDlgItem(view.dialog, 102), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "Setup is preparing the Varnel installation tool. Please wait...");
        SendMessageA(GetDlgItem(view.dialog, IDCANCEL), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "Cancel");
        // Control 101 must hold an icon and control 102 the message text.
        EXPECT_NE(SendMessageA(GetDlgItem(view.dialog, 101), STM_GETICON, 0, 0), 0);
        char caption[64] = {};
        SendMessageA(view.dialog, WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption));
        EXPECT_STREQ(caption, "");
    };
    const RunResult run = Run(Package({"progress 40 40", SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(inspected);
    EXPECT_THAT(run.boxes, IsEmpty());
}

TEST_F(FakeLoaderTest, EscapeAndEnterDoNothingWhileTheWorkRuns) {
    int keys_sent = 0;
    RunOptions options;
    options.on_poll = [&](const LoaderView& view) {
        // Sends Escape and Enter to the Cancel button three times while the bar is at 55 or more.
        if (!view.dialog || view.bar < 55 || keys_sent >= 3) return;
        ++keys_sent;
        HWND focus_candidate = GetDlgItem(view.dialog, IDCANCEL);
        for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
            PostMessageA(focus_candidate, WM_KEYDOWN, key, 1);
            // This key-up lParam sets repeat count 1 plus the previous-state and transition bits.
            PostMessageA(focus_candidate, WM_KEYUP, key, 0xC0000001);
        }
    };
    const RunResult run = Run(Package({"progress 60 40", SetupCommand()}), options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(keys_sent, 3);
    EXPECT_THAT(run.boxes, IsEmpty());
    EXPECT_TRUE(ReadProbeRecord(record_).present);
    // Neither key cancelled nor closed anything: the library reached done and the probe ran.
    EXPECT_THAT(LogLines().back(), "done");
}

// Makes Wine prefer a library found on the search path over its own copy for the
// programs `exe_names`, as Windows does for a library that is not a known system one.
class PreferFoundLibraries {
public:
    // Writes Wine DllOverrides of native,builtin for lz32 and comctl32 under HKCU for each program
    // name, and removes those keys again in the destructor.
    explicit PreferFoundLibraries(std::vector<std::string> exe_names) : exe_names_(std::move(exe_names)) {
        for (const std::string& exe : exe_names_) {
            HKEY key;
            const std::string path = "Software\\Wine\\AppDefaults\\" + exe + "\\DllOverrides";
            if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                continue;
            for (const char* library : {"lz32", "comctl32"})
                RegSetValueExA(key, library, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
            RegCloseKey(key);
        }
    }
    ~PreferFoundLibraries() {
        for (const std::string& exe : exe_names_) {
            const std::string path = "Software\\Wine\\AppDefaults\\" + exe;
            RegDeleteKeyA(HKEY_CURRENT_USER, (path + "\\DllOverrides").c_str());
            // The DllOverrides subkey goes first, since RegDeleteKeyA cannot remove a key that
            // still has subkeys.
            RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
        }
    }

private:
    std::vector<std::string> exe_names_;
};

TEST_F(FakeLoaderTest, NeverLoadsSystemLibrariesPlantedBesideIt) {
    const PreferFoundLibraries prefer({"naive_loader.exe", "planted_setup.exe"});
    const std::string planted_record = scratch_ + "\\planted.txt";
    for (const char* name : {"lz32.dll", "comctl32.dll"})
        ASSERT_TRUE(CopyFileA(WinePath(KVR_PLANTED_LIBRARY).c_str(), (setup_folder_ + "\\" + name).c_str(), FALSE));
    RunOptions options;
    options.environment["KVR_PLANT_RECORD"] = planted_record;

    // The unsafe way of loading them does pick up the planted copies.
    const std::string naive = setup_folder_ + "\\naive_loader.exe";
    ASSERT_TRUE(CopyFileA(WinePath(KVR_NAIVE_LOADER).c_str(), naive.c_str(), FALSE));
    const RunResult naive_run = RunSetupFile(naive, options);
    ASSERT_TRUE(naive_run.finished);
    EXPECT_EQ(naive_run.exit_code, 0u);
    const std::string loaded = ReadFileBytes(planted_record);
    EXPECT_NE(loaded.find("setup folder\\lz32.dll"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("setup folder\\comctl32.dll"), std::string::npos) << loaded;
    // Removed so that any record after the next run can only come from the loader.
    DeleteFileA(planted_record.c_str());

    // Named planted_setup.exe so that the overrides above apply to it as well.
    setup_file_ = setup_folder_ + "\\planted_setup.exe";
    const RunResult run = Run(Package({SetupCommand(), "percent 100"}), options);
    ASSERT_TRUE(run.finished);
    EXPECT_THAT(run.boxes, IsEmpty());
    EXPECT_TRUE(ReadProbeRecord(record_).present);
    // With the record absent, the loader loaded neither copy from its own folder.
    EXPECT_FALSE(Exists(planted_record)) << ReadFileBytes(planted_record);
    EXPECT_FALSE(Exists(WorkingFolder(0)));
}

}  // namespace
}  // namespace loader_test
