// KVR_ZPL_Setup.exe run silently, end to end: a fresh install that the editor then runs from,
// its removal, upgrades that keep the user's settings or fail without harm, destinations and
// packages that cannot be used, and the command line on its way through the loader.
#include <windows.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "editor/ui/main_window_win.h"
#include "setup/install_list.h"
#include "tests/setup/setup_support_win.h"

namespace setup_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr DWORD kDone = 0, kCancelled = 1, kFailed = 2;

class SilentSetupTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        parent_ = scratch_ + "\\dest dir";
        ASSERT_TRUE(CreateDirectoryA(parent_.c_str(), nullptr));
        folder_ = parent_ + "\\KVR Tools";
    }
    // The setup file, silent, logging, into `folder`.
    RunResult Install(const std::string& folder, const std::string& more = "") {
        return RunSetup("/S \"/LOG=" + log_ + "\" " + more + " \"/D=" + folder + "\"");
    }
    std::string Log() const { return ReadFileBytes(log_); }

    // An installation of an earlier version: the program replaced by other bytes, a file that
    // the new version no longer has, the user's settings and a file of the user's own.
    void MakeEarlierInstallation() {
        ASSERT_EQ(Install(folder_).exit_code, kDone);
        WriteFileBytes(folder_ + "\\KVR_ZPL.exe", "the earlier program");
        WriteFileBytes(folder_ + "\\Old Notes.txt", "a file of the earlier version");
        setup::InstallList list;
        ASSERT_EQ(setup::parse_install_list(ReadFileBytes(folder_ + "\\Uninstall.lst"), list), nullptr);
        list.version = "0.9.0.1";
        list.files.push_back("Old Notes.txt");
        WriteFileBytes(folder_ + "\\Uninstall.lst", setup::format_install_list(list));
        WriteFileBytes(folder_ + "\\pcxdir.txt", "\"C:\\Tiles\"\r\n");
        WriteFileBytes(folder_ + "\\my edits.dat", "the user's own");
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, EntryKey().c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("0.9.0.1"), 8);
        RegCloseKey(key);
        earlier_ = Snapshot();
    }

    // Every file of the folder with its bytes, and the entry's version.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : ListFolder(folder_)) files[name] = ReadFileBytes(folder_ + "\\" + name);
        files["(entry version)"] = EntryText("DisplayVersion");
        return files;
    }

    std::string parent_, folder_;
    std::map<std::string, std::string> earlier_;
};

TEST_F(SilentSetupTest, InstallsTheEditorThatThenRunsAndRemovesItCompletely) {
    const RunResult run = Install(folder_);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kDone);
    EXPECT_THAT(Log(), HasSubstr("Installed."));
    ExpectInstalled(folder_, true, false);
    ExpectTemporaryFolderEmpty();

    // The installed editor starts from its folder and shows its main window.
    RunningEditor editor = StartEditor(folder_);
    ASSERT_NE(editor.window, nullptr);
    EXPECT_EQ(WindowText(editor.window), kvr::ui::kMainWindowCaption);
    EXPECT_EQ(CloseEditor(editor), 0u);
    // Leaving it wrote its settings beside it, which the uninstaller removes too.
    EXPECT_TRUE(Exists(folder_ + "\\pcxdir.txt"));

    const RunResult removal = RunQuietUninstall(folder_);
    EXPECT_EQ(removal.exit_code, kDone);
    ExpectNothingLeft(folder_);
    EXPECT_THAT(ListFolder(parent_), IsEmpty());
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, DefaultFolderWithoutShortcuts) {
    const RunResult run = RunSetup("/S /NOSHORTCUTS \"/LOG=" + log_ + "\"");
    EXPECT_EQ(run.exit_code, kDone);
    ExpectInstalled(DefaultFolder(), false, false);
    EXPECT_THAT(Log(), Not(HasSubstr("shortcut")));

    // A second run without /D finds the installation through its entry and upgrades it there.
    EXPECT_EQ(RunSetup("/S /NOSHORTCUTS").exit_code, kDone);
    ExpectInstalled(DefaultFolder(), false, false);

    EXPECT_EQ(RunQuietUninstall(DefaultFolder()).exit_code, kDone);
    ExpectNothingLeft(DefaultFolder());
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, UpgradeReplacesTheProgramAndKeepsTheUsersSettings) {
    MakeEarlierInstallation();
    const RunResult run = Install(folder_);
    EXPECT_EQ(run.exit_code, kDone);
    ExpectInstalled(folder_, true, false);
    EXPECT_EQ(ReadFileBytes(folder_ + "\\pcxdir.txt"), earlier_["pcxdir.txt"]);
    EXPECT_EQ(ReadFileBytes(folder_ + "\\my edits.dat"), "the user's own");
    EXPECT_FALSE(Exists(folder_ + "\\Old Notes.txt"));
    EXPECT_THAT(Log(), HasSubstr("0.9.0.1"));
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, UpgradeWhileTheEditorRunsLeavesTheOldInstallationWorking) {
    MakeEarlierInstallation();
    // The real editor, from the new package, running in the earlier installation's folder.
    WriteFileBytes(folder_ + "\\KVR_ZPL.exe", ReadFileBytes(PackageFile("KVR_ZPL.exe")));
    earlier_ = Snapshot();
    RunningEditor editor = StartEditor(folder_);
    ASSERT_NE(editor.window, nullptr);

    const RunResult run = Install(folder_);
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(Log(), HasSubstr("is running"));
    EXPECT_THAT(Log(), HasSubstr("Error:"));
    EXPECT_EQ(Snapshot(), earlier_);
    EXPECT_TRUE(IsWindow(editor.window));
    EXPECT_EQ(CloseEditor(editor), 0u);
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, UpgradeThatFailsHalfwayIsRolledBack) {
    MakeEarlierInstallation();
    // A folder where the uninstaller's earlier copy would be set aside: its swap fails after
    // the program and the guide have been replaced.
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\Uninstall.exe.kvr-old").c_str(), nullptr));
    earlier_ = Snapshot();

    const RunResult run = Install(folder_);
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(Log(), HasSubstr("Uninstall.exe"));
    EXPECT_THAT(Log(), HasSubstr("unchanged"));
    EXPECT_EQ(Snapshot(), earlier_);
    EXPECT_EQ(EntryText("DisplayVersion"), "0.9.0.1");
    EXPECT_TRUE(Exists(StartMenuShortcut()));
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, DestinationThatCannotBeMadeLeavesNothing) {
    // A file stands where a folder would have to be made.
    WriteFileBytes(parent_ + "\\a file", "not a folder");
    const RunResult run = Install(parent_ + "\\a file\\KVR Tools");
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(Log(), HasSubstr("Error: The folder " + parent_ + "\\a file\\KVR Tools cannot be created"));
    EXPECT_THAT(ListFolder(parent_), testing::ElementsAre("a file"));
    ExpectNothingLeft(parent_ + "\\a file\\KVR Tools");
    ExpectTemporaryFolderEmpty();

    // A drive that is not there, and a name Windows does not allow.
    const DWORD drives = GetLogicalDrives();
    char missing = 'Q';
    while (missing > 'D' && (drives & (1u << (missing - 'A')))) --missing;
    for (const std::string& folder : {std::string(1, missing) + ":\\Apps\\KVR Tools", parent_ + "\\what?"}) {
        DeleteFileA(log_.c_str());
        EXPECT_EQ(Install(folder).exit_code, kFailed) << folder;
        EXPECT_THAT(Log(), HasSubstr("Error: ")) << folder;
        ExpectNothingLeft(folder);
    }
    EXPECT_THAT(ListFolder(parent_), testing::ElementsAre("a file"));
}

TEST_F(SilentSetupTest, AFileMissingFromThePackageInstallsNothing) {
    const RunResult run = RunSetup("/S \"/LOG=" + log_ + "\" \"/D=" + folder_ + "\"", {}, SetupFileWithoutEditor());
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(Log(), HasSubstr("KVR_ZPL.exe is missing"));
    ExpectNothingLeft(folder_);
    ExpectTemporaryFolderEmpty();
}

TEST_F(SilentSetupTest, ArgumentsArriveThroughTheLoaderAsGiven) {
    // A quoted destination that ends in a backslash, followed by nothing.
    const std::string with_backslash = scratch_ + "\\target dir";
    RunResult run = RunSetup("/S \"/LOG=" + log_ + "\" \"/D=" + with_backslash + "\\\"");
    EXPECT_EQ(run.exit_code, kDone) << Log();
    ExpectInstalled(with_backslash, true, false);
    EXPECT_EQ(RunQuietUninstall(with_backslash).exit_code, kDone);
    ExpectNothingLeft(with_backslash);

    // An unquoted destination with blanks: the loader splits it, the setup program joins it.
    run = RunSetup("/S /NOSHORTCUTS /D=" + folder_);
    EXPECT_EQ(run.exit_code, kDone);
    ExpectInstalled(folder_, false, false);
    EXPECT_EQ(RunQuietUninstall(folder_).exit_code, kDone);
    ExpectNothingLeft(folder_);

    // An argument with blanks, backslashes inside and at its end reaches the setup program
    // whole: it names it back in the log when it refuses it.
    const std::string odd = "an  odd\\arg \\\\ends in\\";
    run = RunSetup("/S \"/LOG=" + log_ + "\" \"" + odd + "\"");
    EXPECT_EQ(run.exit_code, kFailed);
    EXPECT_THAT(Log(), HasSubstr("(" + odd + ")"));
    ExpectTemporaryFolderEmpty();
}

// The setup file is the loader with a version block of its own, the editor's product and
// version, and a manifest that runs it with the user's rights; the loader's dialog, icon and
// library are there as in bootstrap.exe.
TEST(SetupFile, CarriesTheEditorsVersionBlockAManifestAndTheLoadersResources) {
    const std::string editor = PackageFile(KVR_SETUP_EDITOR_FILE);
    for (const char* name : {"ProductName", "ProductVersion", "FileVersion"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(VersionString(editor, name).empty());
    }
    EXPECT_EQ(VersionString(SetupFile(), "ProductName"), VersionString(editor, "ProductName"));
    EXPECT_EQ(VersionString(SetupFile(), "ProductVersion"), VersionString(editor, "ProductVersion"));
    EXPECT_EQ(VersionString(SetupFile(), "FileVersion"), VersionString(editor, "FileVersion"));
    EXPECT_THAT(VersionString(SetupFile(), "OriginalFilename"), HasSubstr("KVR_ZPL_Setup.exe"));

    HMODULE image = LoadLibraryExA(SetupFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)), nullptr) << "no manifest";
    EXPECT_NE(FindResourceA(image, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(5)), nullptr) << "no progress dialog";
    EXPECT_NE(FindResourceA(image, "MAINICON", MAKEINTRESOURCEA(14)), nullptr) << "no icon";
    EXPECT_NE(FindResourceA(image, "DECOMP32", MAKEINTRESOURCEA(10)), nullptr) << "no library";
    FreeLibrary(image);
}

}  // namespace
}  // namespace setup_test
