// The uninstaller with its message boxes answered as a user would: it asks first, waits while
// the editor runs, names the files it keeps; and refuses a damaged install list.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/setup_support_win.h"

namespace setup_test {
namespace {

using testing::HasSubstr;

// Exit codes the tests expect from the uninstaller: finished, cancelled at the first question, and
// refused or failed.
constexpr DWORD kDone = 0, kCancelled = 1, kFailed = 2;

// One message box as the test met it: the text it showed and the button id the answer function
// chose for it, kept in order in boxes_.
struct SeenBox {
    std::string text;
    int answer;
};

// Each test starts from a fresh silent install into the scratch folder, plus two files the
// installer did not write, so the uninstaller has files that are not its own to deal with.
class UninstallerTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        folder_ = scratch_ + "\\KVR Tools";
        // ASSERT stops the test here if the install fails, since every later check depends on it.
        ASSERT_EQ(RunSetup("/S \"/D=" + folder_ + "\"").exit_code, kDone);
        WriteFileBytes(folder_ + "\\pcxdir.txt", "\"C:\\Tiles\"\r\n");
        WriteFileBytes(folder_ + "\\KVR_ZPL.DAT", "the user's data");
        // Taken after the two extra files exist, so tests that expect nothing removed compare
        // against the whole state, those files included.
        before_ = Contents();
    }

    // Runs the uninstaller without /S; `answer` says which button to press in each box it
    // shows, in turn, and may act before answering.
    RunResult Uninstall(const std::function<int(const std::string& text, int index)>& answer,
                        const std::string& arguments = "") {
        RunOptions options;
        // TMP and TEMP point at temp_, so whatever the uninstaller puts in its temporary folder
        // lands where the wait below and ExpectTemporaryFolderEmpty look.
        options.environment["TMP"] = temp_;
        options.environment["TEMP"] = temp_;
        // Remembers the last box answered, so a box still open while its posted button press is on
        // its way is not answered a second time.
        HWND answered = nullptr;
        // Called again and again while the program runs; every path returns false, and the double
        // argument is not used.
        options.drive = [&](double) {
            const std::vector<HWND> boxes = MessageBoxes();
            if (boxes.empty() || boxes.front() == answered) return false;
            answered = boxes.front();
            const std::string text = WindowText(GetDlgItem(answered, 0xFFFF));
            // The index is the number of boxes answered so far, so the first box is 0; the answer
            // function may act, for instance close the editor, before it returns.
            const int button = answer(text, static_cast<int>(boxes_.size()));
            boxes_.push_back({text, button});
            // Posting WM_COMMAND with the button id presses that button as a click would, without
            // blocking the driver.
            PostMessageA(answered, WM_COMMAND, button, 0);
            return false;
        };
        const RunResult run = RunProgram("\"" + folder_ + "\\Uninstall.exe\" " + arguments, options);
        // After a finished run, waits up to 100 × 100 ms = 10 s for Uninstall.exe to disappear
        // before the tests look at the folder; a cancelled or failed run skips this wait.
        for (int i = 0; i < 100 && Exists(folder_ + "\\Uninstall.exe") && run.exit_code == kDone; ++i) Sleep(100);
        // Then waits up to 50 × 100 ms = 5 s for the temporary folder to empty.
        for (int i = 0; i < 50 && !ListFolder(temp_).empty(); ++i) Sleep(100);
        return run;
    }

    // What the tests compare: each file of the install folder with its bytes, plus two extra keys
    // for the registered install location and the Start menu shortcut's target.
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : ListFolder(folder_)) files[name] = ReadFileBytes(folder_ + "\\" + name);
        files["(entry)"] = EntryText("InstallLocation");
        files["(shortcut)"] = ShortcutTarget(StartMenuShortcut());
        return files;
    }

    std::string folder_;
    std::map<std::string, std::string> before_;
    std::vector<SeenBox> boxes_;
};

TEST_F(UninstallerTest, AsksFirstThenRemovesAndNamesTheFilesItKept) {
    // The first box (index 0) gets Yes; every later box gets OK.
    const RunResult run = Uninstall([](const std::string&, int index) { return index == 0 ? IDYES : IDOK; });
    EXPECT_EQ(run.exit_code, kDone);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_THAT(boxes_[0].text, HasSubstr("Remove "));
    EXPECT_THAT(boxes_[0].text, HasSubstr(folder_));
    EXPECT_THAT(boxes_[1].text, HasSubstr("has been removed"));
    EXPECT_THAT(boxes_[1].text, HasSubstr("KVR_ZPL.DAT"));
    // Only the data file remains: pcxdir.txt, also written by the test, went with the installed
    // files.
    EXPECT_THAT(ListFolder(folder_), testing::ElementsAre("KVR_ZPL.DAT"));
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(Exists(StartMenuShortcut()));
    ExpectTemporaryFolderEmpty();
}

TEST_F(UninstallerTest, NoRemovesNothing) {
    // No to the first question ends the run with kCancelled after that one box, and files, entry
    // and shortcut stay as they were.
    const RunResult run = Uninstall([](const std::string&, int) { return IDNO; });
    EXPECT_EQ(run.exit_code, kCancelled);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(Contents(), before_);
    ExpectTemporaryFolderEmpty();
}

TEST_F(UninstallerTest, WaitsWhileTheEditorRuns) {
    RunningEditor editor = StartEditor(folder_);
    ASSERT_NE(editor.window, nullptr);
    // Silent: an error, and nothing removed.
    RunOptions options;
    options.environment["TMP"] = temp_;
    options.environment["TEMP"] = temp_;
    // With /S there is no box to retry from, so the running editor makes the run fail.
    const RunResult silent = RunProgram("\"" + folder_ + "\\Uninstall.exe\" /S", options);
    EXPECT_EQ(silent.exit_code, kFailed);
    EXPECT_EQ(Contents(), before_);

    // With its boxes: Retry while the editor runs asks again; Retry after closing it goes on.
    bool closed = false;
    // Box 0 is the question; boxes saying the editor is running get Retry, and at the second such
    // box (index 2) the editor is closed first, so that Retry goes on to the final report, four
    // boxes in all.
    const RunResult run = Uninstall([&](const std::string& text, int index) {
        if (index == 0) return IDYES;
        if (text.find("is running") != std::string::npos) {
            // closed stays false if CloseEditor returns anything but 0, and EXPECT_TRUE(closed)
            // then fails.
            if (index == 2 && !closed) closed = CloseEditor(editor) == 0;
            return IDRETRY;
        }
        return IDOK;
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.exit_code, kDone);
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_THAT(boxes_[1].text, HasSubstr("is running"));
    EXPECT_THAT(boxes_[2].text, HasSubstr("is running"));
    EXPECT_THAT(boxes_[3].text, HasSubstr("has been removed"));
    EXPECT_THAT(ListFolder(folder_), testing::ElementsAre("KVR_ZPL.DAT"));
    EXPECT_FALSE(EntryExists());
}

TEST_F(UninstallerTest, ADamagedListRemovesNothing) {
    // Appends an entry that climbs out of the install folder; the whole list must then be refused,
    // not just that line.
    WriteFileBytes(folder_ + "\\Uninstall.lst",
               ReadFileBytes(folder_ + "\\Uninstall.lst") + "file ..\\..\\somewhere else.txt\r\n");
    // Taken again so the changed list is part of the state expected to stay.
    before_ = Contents();
    const std::string log = scratch_ + "\\uninstall.txt";
    RunOptions options;
    options.environment["TMP"] = temp_;
    options.environment["TEMP"] = temp_;
    // /LOG writes the uninstaller's log where the test can look for the word "damaged".
    const RunResult run = RunProgram("\"" + folder_ + "\\Uninstall.exe\" /S \"/LOG=" + log + "\"", options);
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(ReadFileBytes(log), HasSubstr("damaged"));
    EXPECT_EQ(Contents(), before_);
    ExpectTemporaryFolderEmpty();
}

}  // namespace
}  // namespace setup_test
