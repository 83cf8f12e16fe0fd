// Runs the editor's setup file, its setup program and its uninstaller as child processes,
// drives their windows from outside as a user would, and looks at what they left on the
// machine: files, shortcuts, the Uninstall entry.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "setup/product_facts.h"
#include "tests/support/files_support_win.h"

namespace setup_test {

// ---- files ----
using test_support::Exists;
using test_support::IsFolder;
using test_support::ListFolder;
using test_support::ReadFileBytes;
using test_support::RemoveTree;
using test_support::SizeOf;
using test_support::WinePath;
using test_support::WriteFileBytes;

// ---- the built files ----
std::string SetupFile();                           // KVR_ZPL_Setup.exe
std::string SetupFileWithoutEditor();              // the same with the editor left out of its package
std::string PackageFile(const std::string& name);  // a file as the package holds it
std::vector<std::string> PackagedNames();          // what the setup file installs, but Setup.bin

// A string of a file's version block ("ProductName", "ProductVersion", ...).
std::string VersionString(const std::string& file, const std::string& name);

// ---- the product on the machine ----
std::string UserFolder(int csidl);
std::string StartMenuShortcut();
std::string DesktopShortcut();
std::string DefaultFolder();  // "<local application data>\Programs\KVR Tools"
std::string EntryKey();
bool EntryExists();
// A value of the Uninstall entry: text for strings, the number for DWORDs; `found` false when
// it is missing.
std::string EntryText(const std::string& name, bool* found = nullptr);
DWORD EntryNumber(const std::string& name, bool* found = nullptr);
// Where a shortcut leads, as the shell reads it; empty when it cannot be read.
std::string ShortcutTarget(const std::string& link);
// Removes every trace of an installation in the default places: the entry, both shortcuts,
// the default folder.
void ForgetInstallation();

// ---- processes and windows ----
struct RunOptions {
    std::map<std::string, std::string> environment;  // set for the child only
    // Called every 20 ms while the program runs, until it returns true (done driving).
    std::function<bool(double seconds)> drive;
    DWORD timeout_ms = 120000;
    std::string directory;  // the child's working folder; empty: the test's own
};
struct RunResult {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
    double seconds = 0;
};
// Runs `command_line` (the program's path quoted first) to its end, or kills it at the
// timeout.
RunResult RunProgram(const std::string& command_line, const RunOptions& options = {});

// A visible top-level window with this caption (of any process); null when there is none.
HWND FindWindowByCaption(const std::string& caption, const char* window_class = nullptr);
// Polls for such a window up to `timeout_ms`.
HWND WaitForWindow(const std::string& caption, DWORD timeout_ms, const char* window_class = nullptr);
// The visible message boxes of other processes: their text (static 0xFFFF) by window.
std::vector<HWND> MessageBoxes();
std::string WindowText(HWND window);
void SetWindowTextOf(HWND window, const std::string& text);
bool IsShown(HWND window);
void Click(HWND dialog, int id);  // BM_CLICK, posted

// The editor installed in `folder`, started as the Start-menu shortcut starts it; `window` is
// its main window once shown (null when none came within 20 s).
struct RunningEditor {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
};
RunningEditor StartEditor(const std::string& folder);
// The editor's main window once another program has started it (null window when none came
// within `timeout_ms`).
RunningEditor WaitForEditor(DWORD timeout_ms);
// Closes the editor's window as the user would and waits for its end; its exit code.
DWORD CloseEditor(RunningEditor& editor);

// A test's own folder under the build tree, empty, named after the test; with a temporary
// folder "temp" for the programs it starts.
class SetupTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // KVR_ZPL_Setup.exe (or `setup_file`) with `arguments` after it, TMP and TEMP pointing at
    // the test's temporary folder.
    RunResult RunSetup(const std::string& arguments, RunOptions options = {}, const std::string& setup_file = "");
    // The Uninstall entry's quiet command, as the system's list of programs would run it, then
    // a wait until the uninstaller's copy has removed the folder.
    RunResult RunQuietUninstall(const std::string& folder);
    // The test's temporary folder holds nothing: no working folder of the loader, no copy of
    // the uninstaller.
    void ExpectTemporaryFolderEmpty();
    // The installation in `folder` matches the package byte for byte and its list names it.
    void ExpectInstalled(const std::string& folder, bool start_menu_shortcut, bool desktop_shortcut);
    // Nothing of an installation is left: not the folder, no shortcut, no entry.
    void ExpectNothingLeft(const std::string& folder);

    std::string scratch_, temp_, log_;
};

}  // namespace setup_test
