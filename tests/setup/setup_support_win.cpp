/*
 * Lets setup tests find the built setup files and package, run and steer child programs from
 * outside, and read what an installation left on the machine. Shortcut names and the Uninstall
 * registry key are all built from the ProductName string in the packaged editor's version block,
 * so the checks and the cleanup agree on the same names. RunProgram polls the child every 20 ms,
 * calls the caller's drive callback until it reports done, and kills the child at the timeout.
 * Window lookups enumerate top-level windows by caption, class and owning process. SetupTest
 * brackets each test: SetUp initialises COM, makes a fresh scratch folder and clears any earlier
 * installation, and TearDown clears it again and keeps the scratch folder only when the test
 * failed.
 */
#include "tests/setup/setup_support_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "editor/ui/main_window_win.h"
#include "setup/install_list.h"
#include "tests/support/process_support_win.h"

using test_support::SecondsSince;
using test_support::StartWithEnvironment;

namespace setup_test {

namespace {

// Parent key, under HKEY_CURRENT_USER, of the per-user Uninstall entries; EntryKey appends the
// product name to it.
constexpr char kUninstallParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Folds letters to lower case in place with the system's ANSI rules, so paths can be compared
// without regard to case.
std::string Lower(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A class name longer than 127 characters comes back cut short, and a failed call leaves the
// zeroed buffer, giving an empty string.
std::string ClassOf(HWND window) {
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Windows of the setup's programs that a failed test may have left open: their processes end.
void EndStrayPrograms() {
    // A window counts as the setup's when its caption contains " Setup" or " Uninstall" or its
    // class is the editor's main window class; windows of this test process itself are never
    // touched.
    struct Finder {
        static BOOL CALLBACK Visit(HWND window, LPARAM) {
            // Hidden windows are skipped, so a process whose windows are all hidden is left
            // running.
            if (!IsWindowVisible(window)) return TRUE;
            const std::string caption = WindowText(window);
            const bool ours = caption.find(" Setup") != std::string::npos ||
                              caption.find(" Uninstall") != std::string::npos ||
                              ClassOf(window) == kvr::ui::kMainWindowClass;
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (ours && pid != GetCurrentProcessId()) {
                // A process that cannot be opened with terminate rights is passed over without
                // error.
                HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
                if (process) {
                    TerminateProcess(process, 99);
                    // Waits up to 5 s so the process has actually ended before the cleanup that
                    // follows goes on.
                    WaitForSingleObject(process, 5000);
                    CloseHandle(process);
                }
            }
            // Returning TRUE keeps the enumeration going, so the process behind every matching
            // window is ended.
            return TRUE;
        }
    };
    EnumWindows(Finder::Visit, 0);
}

// Read-only handle to the product's Uninstall key, or null when the key is missing; a non-null
// handle must be closed by the caller.
HKEY OpenEntry() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, EntryKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

}  // namespace

std::string SetupFile() { return WinePath(KVR_SETUP_FILE); }
std::string SetupFileWithoutEditor() { return WinePath(KVR_SETUP_FILE_WITHOUT_EDITOR); }
std::string PackageFile(const std::string& name) { return WinePath(KVR_SETUP_PACKAGE_DIR) + "\\" + name; }

// Setup.bin lies in the package folder but is not one of the installed files, so every entry of
// that name is removed from the list.
std::vector<std::string> PackagedNames() {
    std::vector<std::string> names = ListFolder(WinePath(KVR_SETUP_PACKAGE_DIR));
    names.erase(std::remove(names.begin(), names.end(), "Setup.bin"), names.end());
    return names;
}

// Takes the first language and code-page pair from the version resource's translation table and
// builds the StringFileInfo query from it; for language 0x0409 and code page 1200 the query for
// ProductName is \StringFileInfo\040904b0\ProductName. No version resource, no translation table
// or no such string each yields an empty string.
std::string VersionString(const std::string& file, const std::string& name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (!size) return {};
    std::string block(size, '\0');
    if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return {};
    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    UINT length = 0;
    // The returned length is checked so that a translation table shorter than one pair is never
    // read.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation)
        return {};
    char query[128];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->code_page,
             name.c_str());
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length) || !value) return {};
    return value;
}

// CSIDL_FLAG_CREATE makes the shell create the folder when it is missing; if the call fails, the
// zeroed buffer gives an empty path.
std::string UserFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Named after the packaged editor's ProductName rather than an installed copy, so the path is
// known before anything is installed and after everything is removed.
std::string StartMenuShortcut() {
    return UserFolder(CSIDL_PROGRAMS) + "\\" + VersionString(PackageFile(KVR_SETUP_EDITOR_FILE), "ProductName") +
           ".lnk";
}
std::string DesktopShortcut() {
    return UserFolder(CSIDL_DESKTOPDIRECTORY) + "\\" +
           VersionString(PackageFile(KVR_SETUP_EDITOR_FILE), "ProductName") + ".lnk";
}
std::string DefaultFolder() { return UserFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\KVR Tools"; }

std::string EntryKey() {
    return std::string(kUninstallParent) + "\\" + VersionString(PackageFile(KVR_SETUP_EDITOR_FILE), "ProductName");
}

// The key is opened only to test for it and is closed at once.
bool EntryExists() {
    HKEY key = OpenEntry();
    if (key) RegCloseKey(key);
    return key != nullptr;
}

// Only REG_SZ values count; a missing key or value, another type, or a value too large for the
// buffer gives an empty string with found false.
std::string EntryText(const std::string& name, bool* found) {
    if (found) *found = false;
    HKEY key = OpenEntry();
    if (!key) return {};
    char text[2048] = {};
    // One byte is held back, so the text stays NUL-terminated even when the stored string lacks
    // its terminator.
    DWORD size = sizeof text - 1, type = 0;
    const bool ok =
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    RegCloseKey(key);
    if (found) *found = ok;
    return ok ? std::string(text) : std::string();
}

// Only REG_DWORD values count; absence or another type returns 0 with found false, so only found
// tells a stored 0 from a missing value.
DWORD EntryNumber(const std::string& name, bool* found) {
    if (found) *found = false;
    HKEY key = OpenEntry();
    if (!key) return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    const bool ok =
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD;
    RegCloseKey(key);
    if (found) *found = ok;
    return ok ? value : 0;
}

// Reads the .lnk through the shell's ShellLink COM object, so COM must be initialised on the
// calling thread, as SetupTest::SetUp does. Each step runs only when the one before succeeded, and
// whichever interfaces were obtained are released at the end.
std::string ShortcutTarget(const std::string& link) {
    IShellLinkA* shell_link = nullptr;
    IPersistFile* file = nullptr;
    char target[MAX_PATH] = {};
    wchar_t wide[MAX_PATH] = {};
    // IPersistFile::Load takes a UTF-16 path, hence the conversion from the ANSI string.
    MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shell_link));
    if (SUCCEEDED(hr)) hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = file->Load(wide, STGM_READ);
    // SLGP_RAWPATH asks for the path as stored, without expanding environment variables.
    if (SUCCEEDED(hr)) hr = shell_link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (file) file->Release();
    if (shell_link) shell_link->Release();
    return SUCCEEDED(hr) ? std::string(target) : std::string();
}

// Stray programs are ended first, so none of them is still running while its files and key are
// removed; each removal ignores failure, so items already gone are fine.
void ForgetInstallation() {
    EndStrayPrograms();
    SHDeleteKeyA(HKEY_CURRENT_USER, EntryKey().c_str());
    DeleteFileA(StartMenuShortcut().c_str());
    DeleteFileA(DesktopShortcut().c_str());
    RemoveTree(DefaultFolder());
}

// Starts the child, then waits in 20 ms slices; between slices it passes the elapsed seconds to
// drive until drive returns true, and past the timeout it kills the child with exit code 99. With
// the default 120000 ms, a child that ends after 3.2 s gives finished true and seconds near 3.2.
RunResult RunProgram(const std::string& command_line, const RunOptions& options) {
    RunResult result;
    std::string line = command_line;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    result.started = StartWithEnvironment(nullptr, line, options.directory.empty() ? nullptr : options.directory.c_str(),
                                          options.environment, process);
    // On a failed start nothing else is filled in: finished stays false and exit_code 0.
    if (!result.started) return result;
    bool driving = static_cast<bool>(options.drive);
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        // drive is first called only after the child has run one 20 ms slice, and never again once
        // it has returned true.
        if (driving && options.drive(SecondsSince(start))) driving = false;
        if (SecondsSince(start) * 1000 > options.timeout_ms) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    result.seconds = SecondsSince(start);
    // finished comes from elapsed time, and the kill happens only after that time has passed the
    // timeout, so a killed child always reports false.
    result.finished = result.seconds * 1000 <= options.timeout_ms;
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// Stops at the first visible top-level window whose whole caption equals caption exactly and, when
// window_class is given, whose class matches; EnumWindows visits windows in z-order, so the
// topmost match wins.
HWND FindWindowByCaption(const std::string& caption, const char* window_class) {
    struct Search {
        const std::string& caption;
        const char* window_class;
        HWND found;
        static BOOL CALLBACK Visit(HWND window, LPARAM context) {
            auto* s = reinterpret_cast<Search*>(context);
            if (IsWindowVisible(window) && WindowText(window) == s->caption &&
                (!s->window_class || ClassOf(window) == s->window_class)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        }
    } search{caption, window_class, nullptr};
    EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls every 20 ms; waited counts the sleeps, not real time, so the enumeration's own time makes
// the real wait longer than timeout_ms, and a timeout of 0 returns null without looking.
HWND WaitForWindow(const std::string& caption, DWORD timeout_ms, const char* window_class) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
        if (HWND w = FindWindowByCaption(caption, window_class)) return w;
        Sleep(20);
    }
    return nullptr;
}

// A message box is recognised by the dialog class #32770 together with a child of id 0xFFFF, the
// static control that holds its text; windows of this process are left out.
std::vector<HWND> MessageBoxes() {
    struct Search {
        std::vector<HWND> found;
        static BOOL CALLBACK Visit(HWND window, LPARAM context) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid != GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == "#32770" &&
                GetDlgItem(window, 0xFFFF))
                reinterpret_cast<Search*>(context)->found.push_back(window);
            return TRUE;
        }
    } search;
    EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// WM_GETTEXT is sent with a timeout, so a hung window gives empty text after 2 s instead of
// blocking, and text longer than 2047 characters is cut short.
std::string WindowText(HWND window) {
    char text[2048] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    return text;
}

// Sent with a 2 s timeout, so a hung target does not block the test; whether the text was set is
// not checked.
void SetWindowTextOf(HWND window, const std::string& text) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
}

bool IsShown(HWND window) { return window && IsWindowVisible(window); }

// Posted, not sent, so the test is not held up while the click opens a modal box in the target;
// the click takes effect when the target reads its queue.
void Click(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Starts the editor with its folder as working directory and its quoted path as command line, then
// looks for a visible main window owned by that very process. When the start fails, both process
// and window stay empty.
RunningEditor StartEditor(const std::string& folder) {
    RunningEditor editor;
    const std::string program = folder + "\\" + KVR_SETUP_EDITOR_FILE;
    std::string line = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &editor.process))
        return editor;
    struct Search {
        DWORD pid;
        HWND found;
        static BOOL CALLBACK Visit(HWND window, LPARAM context) {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == s->pid && IsWindowVisible(window) && ClassOf(window) == kvr::ui::kMainWindowClass) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        }
    } search{editor.process.dwProcessId, nullptr};
    // 1000 rounds with 20 ms sleeps give the 20 s limit.
    for (int i = 0; i < 1000 && !search.found; ++i) {
        EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(20);
    }
    editor.window = search.found;
    return editor;
}

// Finds the editor by caption and class, whatever process started it, and opens that process for
// waiting and killing; the thread handle stays null. Without a window, process stays empty and
// CloseEditor returns 99.
RunningEditor WaitForEditor(DWORD timeout_ms) {
    RunningEditor editor;
    editor.window = WaitForWindow(kvr::ui::kMainWindowCaption, timeout_ms, kvr::ui::kMainWindowClass);
    DWORD pid = 0;
    if (editor.window) GetWindowThreadProcessId(editor.window, &pid);
    if (pid)
        editor.process.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
    return editor;
}

// Asks the window to close, waits up to 20 s and otherwise kills the process with 99; process is
// reset afterwards, so a second call returns 99 at once.
DWORD CloseEditor(RunningEditor& editor) {
    if (!editor.process.hProcess) return 99;
    if (editor.window) PostMessageA(editor.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(editor.process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(editor.process.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(editor.process.hProcess, &code);
    if (editor.process.hThread) CloseHandle(editor.process.hThread);
    CloseHandle(editor.process.hProcess);
    editor.process = {};
    return code;
}

void SetupTest::SetUp() {
    // ShortcutTarget needs COM on this thread; TearDown releases it.
    CoInitialize(nullptr);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string root = WinePath(KVR_BINARY_DIR "/testtmp");
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\setup").c_str(), nullptr);
    // Each test gets testtmp\setup\<suite>.<test> under the build tree; it is deleted and made
    // again so leftovers of an earlier run cannot affect it, while its parents may already exist
    // and so are not checked.
    scratch_ = root + "\\setup\\" + info->test_suite_name() + "." + info->name();
    RemoveTree(scratch_);
    ASSERT_TRUE(CreateDirectoryA(scratch_.c_str(), nullptr));
    temp_ = scratch_ + "\\temp";
    ASSERT_TRUE(CreateDirectoryA(temp_.c_str(), nullptr));
    log_ = scratch_ + "\\setup log.txt";
    // Removes any installation another test left in the default places before this test begins.
    ForgetInstallation();
}

void SetupTest::TearDown() {
    ForgetInstallation();
    // The scratch folder, with the setup log, is kept only when the test has failed.
    if (!HasFailure()) RemoveTree(scratch_);
    CoUninitialize();
}

// options is taken by value, so the TMP and TEMP overrides leave the caller's copy unchanged; an
// empty setup_file means the standard setup file.
RunResult SetupTest::RunSetup(const std::string& arguments, RunOptions options, const std::string& setup_file) {
    options.environment["TMP"] = temp_;
    options.environment["TEMP"] = temp_;
    return RunProgram("\"" + (setup_file.empty() ? SetupFile() : setup_file) + "\" " + arguments, options);
}

RunResult SetupTest::RunQuietUninstall(const std::string& folder) {
    bool found = false;
    // The command is run exactly as the entry holds it, quote marks and /S included.
    const std::string command = EntryText("QuietUninstallString", &found);
    EXPECT_TRUE(found);
    RunOptions options;
    options.environment["TMP"] = temp_;
    options.environment["TEMP"] = temp_;
    const RunResult result = RunProgram(command, options);
    // The uninstaller's copy removes its file and the folder right after it has ended.
    for (int i = 0; i < 150 && Exists(folder); ++i) Sleep(100);
    // Then up to 5 s (50 rounds of 100 ms) more for the temporary folder to empty; the folder wait
    // before it allows up to 15 s.
    for (int i = 0; i < 50 && !ListFolder(temp_).empty(); ++i) Sleep(100);
    return result;
}

void SetupTest::ExpectTemporaryFolderEmpty() { EXPECT_THAT(ListFolder(temp_), testing::IsEmpty()); }

// Compares each packaged file byte for byte with its installed copy and sums the package sizes;
// EstimatedSize is that sum in KiB rounded up, so 1024 bytes expect 1 and 1025 bytes expect 2.
void SetupTest::ExpectInstalled(const std::string& folder, bool start_menu_shortcut, bool desktop_shortcut) {
    const std::vector<std::string> names = PackagedNames();
    std::uint64_t bytes = 0;
    for (const std::string& name : names) {
        EXPECT_TRUE(ReadFileBytes(folder + "\\" + name) == ReadFileBytes(PackageFile(name)))
            << name << " differs from the package's";
        bytes += SizeOf(PackageFile(name));
    }
    // What was installed, and nothing half-done beside it.
    for (const std::string& name : ListFolder(folder)) {
        EXPECT_EQ(name.find(".kvr-"), std::string::npos) << name;
    }

    const std::string editor = folder + "\\" + KVR_SETUP_EDITOR_FILE;
    const std::string product = VersionString(editor, "ProductName");
    const std::string version = VersionString(editor, "ProductVersion");
    ASSERT_FALSE(product.empty());
    setup::InstallList list;
    // A null result from parse_install_list is required before any field of the list is checked.
    ASSERT_EQ(setup::parse_install_list(ReadFileBytes(folder + "\\Uninstall.lst"), list), nullptr);
    EXPECT_EQ(list.product, product);
    EXPECT_EQ(list.version, version);
    EXPECT_THAT(list.files, testing::UnorderedElementsAreArray(names));
    EXPECT_THAT(list.settings, testing::ElementsAre("pcxdir.txt"));
    EXPECT_EQ(list.registry_key, EntryKey());

    std::vector<std::string> links;
    if (start_menu_shortcut) links.push_back(StartMenuShortcut());
    if (desktop_shortcut) links.push_back(DesktopShortcut());
    EXPECT_THAT(list.shortcuts, testing::UnorderedElementsAreArray(links));
    EXPECT_EQ(Exists(StartMenuShortcut()), start_menu_shortcut);
    EXPECT_EQ(Exists(DesktopShortcut()), desktop_shortcut);
    // Both sides are lowercased, so a target differing only in letter case still passes.
    for (const std::string& link : links) EXPECT_EQ(Lower(ShortcutTarget(link)), Lower(editor)) << link;

    // The path is quoted, since installation folders such as "typed folder\KVR Tools" contain
    // spaces.
    const std::string uninstaller = "\"" + folder + "\\Uninstall.exe\"";
    EXPECT_EQ(EntryText("DisplayName"), product);
    EXPECT_EQ(EntryText("DisplayVersion"), version);
    EXPECT_EQ(EntryText("Publisher"), "KVR Tools");
    EXPECT_EQ(EntryText("InstallLocation"), folder);
    EXPECT_EQ(EntryText("DisplayIcon"), editor);
    EXPECT_EQ(EntryText("UninstallString"), uninstaller);
    EXPECT_EQ(EntryText("QuietUninstallString"), uninstaller + " /S");
    EXPECT_EQ(EntryNumber("EstimatedSize"), (bytes + 1023) / 1024);
    EXPECT_EQ(EntryNumber("NoModify"), 1u);
    EXPECT_EQ(EntryNumber("NoRepair"), 1u);
}

// Shortcuts and the entry are checked in their default places, whatever folder is given.
void SetupTest::ExpectNothingLeft(const std::string& folder) {
    EXPECT_FALSE(Exists(folder)) << folder;
    EXPECT_FALSE(Exists(StartMenuShortcut()));
    EXPECT_FALSE(Exists(DesktopShortcut()));
    EXPECT_FALSE(EntryExists());
}

}  // namespace setup_test
