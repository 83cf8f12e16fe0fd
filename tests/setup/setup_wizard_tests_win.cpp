// The setup wizard driven from outside through its real controls and keys, as a user would:
// a typed folder, Install, Finish; the keyboard alone; Esc; a folder it refuses.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "editor/ui/main_window_win.h"
#include "setup/program/wizard_win.h"
#include "tests/setup/setup_support_win.h"

namespace setup_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// Exit codes the tests expect from the setup program: 0 when it completed, 1 when it was
// cancelled.
constexpr DWORD kDone = 0, kCancelled = 1;

// The wizard's caption names the product and version of the editor it installs.
std::string WizardCaption() {
    // Read from the packaged editor, so the caption is known before the wizard appears;
    // ProductName X and ProductVersion 1.2 give "X 1.2 Setup".
    const std::string editor = PackageFile(KVR_SETUP_EDITOR_FILE);
    return VersionString(editor, "ProductName") + " " + VersionString(editor, "ProductVersion") + " Setup";
}

bool IsChecked(HWND dialog, int id) {
    DWORD_PTR state = 0;
    // A hung or missing control leaves state at 0, which reads as unchecked.
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
    return state == BST_CHECKED;
}

// A key pressed in the wizard while `control` has the focus.
void PressKey(HWND control, UINT key) {
    // lParam 1 is a repeat count of one; the key-up's 0xC0000001 also sets the previous-state and
    // transition bits that a real release carries.
    PostMessageA(control, WM_KEYDOWN, key, 1);
    PostMessageA(control, WM_KEYUP, key, 0xC0000001);
}

// Alt and a letter: the access key of a control.
void PressAccessKey(HWND control, char letter) { PostMessageA(control, WM_SYSCHAR, letter, 0x20000001); }

// Steps a test through the wizard: each step waits for its condition, then acts once.
struct Script {
    // what names the step in failure messages; ready is polled each round, and act runs once, in
    // the first round in which ready returns true.
    struct Step {
        const char* what;
        std::function<bool(HWND wizard)> ready;
        std::function<void(HWND wizard)> act;
    };
    std::vector<Step> steps;
    // Index of the step still waiting; it equals steps.size() once every step has acted.
    std::size_t next = 0;
    // Looked up again by caption whenever the handle no longer names a window.
    HWND wizard = nullptr;

    // Called from RunProgram's 20 ms loop; at most one step acts per call, so an act's effects
    // have a round to show before the next ready is tested. Nothing runs until the wizard window
    // is found, and returning true stops RunProgram from calling again.
    bool Drive() {
        if (!IsWindow(wizard)) wizard = FindWindowByCaption(WizardCaption());
        if (!wizard || next == steps.size()) return next == steps.size();
        if (steps[next].ready(wizard)) {
            steps[next].act(wizard);
            ++next;
        }
        return next == steps.size();
    }
    // Used in failure messages to say which step was never reached.
    std::string Reached() const { return next < steps.size() ? steps[next].what : "the end"; }
};

// The first page is recognised by its visible folder box, the last by its visible start-now check
// box.
bool OnFirstPage(HWND w) { return IsShown(GetDlgItem(w, IDC_TXT_FOLDER)); }
bool OnLastPage(HWND w) { return IsShown(GetDlgItem(w, IDC_CHK_STARTNOW)); }

// The text of the item selected in a tree view of another process: the item is read into
// memory lent in that process.
std::string SelectedTreeItem(HWND tree) {
    DWORD_PTR item = 0;
    // TVGN_CARET asks for the selected item; with none selected the text is empty.
    if (!SendMessageTimeoutA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, 2000, &item) || !item) return {};
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    // Rights to allocate, write and read memory in the tree's process, since TVM_GETITEMA writes
    // the text there.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return {};
    constexpr int kTextSize = 260;
    // One block holds the TVITEMA followed by a 260-byte text buffer, so pszText points just past
    // the struct inside that process.
    char* remote =
        static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kTextSize, MEM_COMMIT, PAGE_READWRITE));
    std::string text;
    if (remote) {
        TVITEMA request{};
        request.mask = TVIF_TEXT;
        request.hItem = reinterpret_cast<HTREEITEM>(item);
        request.pszText = remote + sizeof(TVITEMA);
        request.cchTextMax = kTextSize;
        char buffer[kTextSize] = {};
        DWORD_PTR ok = 0;
        if (WriteProcessMemory(process, remote, &request, sizeof request, nullptr) &&
            SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 2000, &ok) &&
            ok && ReadProcessMemory(process, remote + sizeof(TVITEMA), buffer, kTextSize - 1, nullptr))
            text = buffer;
        // Freed whether or not the read succeeded.
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// Selects `folder` in the folder picker of another process, as a click on it would.
bool ChooseInPicker(HWND picker, const std::string& folder) {
    DWORD pid = 0;
    GetWindowThreadProcessId(picker, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    // The path and its NUL are copied into the picker's process, because BFFM_SETSELECTIONA with
    // wParam TRUE takes a pointer to a path that the receiving process must read.
    void* remote = VirtualAllocEx(process, nullptr, folder.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    DWORD_PTR ignored = 0;
    const bool ok = remote && WriteProcessMemory(process, remote, folder.c_str(), folder.size() + 1, nullptr) &&
                    SendMessageTimeoutA(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote),
                                        SMTO_ABORTIFHUNG, 5000, &ignored);
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

// Searches every descendant of dialog for the first tree-view control; null when there is none.
HWND TreeIn(HWND dialog) {
    struct Search {
        HWND found;
        static BOOL CALLBACK Visit(HWND child, LPARAM context) {
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            if (std::string(name) == WC_TREEVIEWA) reinterpret_cast<Search*>(context)->found = child;
            // Returning FALSE once a tree is found stops EnumChildWindows.
            return !reinterpret_cast<Search*>(context)->found;
        }
    } search{nullptr};
    EnumChildWindows(dialog, Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class WizardTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // A folder whose parent does not exist yet, away from the default location, with spaces in
        // its path.
        folder_ = scratch_ + "\\typed folder\\KVR Tools";
    }
    // Gives the setup 90 s and reports which step was never reached when the run ends early.
    RunResult RunScript(Script& script) {
        RunOptions options;
        // The script is captured by reference, so its progress can be checked after the run.
        options.drive = [&](double) { return script.Drive(); };
        options.timeout_ms = 90000;
        // The /LOG argument is quoted because the log path contains a space.
        const RunResult run = RunSetup("\"/LOG=" + log_ + "\"", options);
        EXPECT_EQ(script.next, script.steps.size()) << "stopped before: " << script.Reached();
        return run;
    }
    std::string folder_;
};

TEST_F(WizardTest, TypedFolderInstallAndFinishWithoutStartingTheEditor) {
    std::string shown_title, shown_default_folder;
    // Each default starts opposite to what is expected, so a step that never ran cannot pass by
    // chance.
    bool start_menu_default = false, desktop_default = true, start_now_default = false;
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             shown_title = WindowText(GetDlgItem(w, IDC_LBL_TITLE));
             shown_default_folder = WindowText(GetDlgItem(w, IDC_TXT_FOLDER));
             start_menu_default = IsChecked(w, IDC_CHK_STARTMENU);
             desktop_default = IsChecked(w, IDC_CHK_DESKTOP);
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), folder_);
             Click(w, IDOK);
         }},
        {"the last page", OnLastPage,
         [&](HWND w) {
             start_now_default = IsChecked(w, IDC_CHK_STARTNOW);
             // A click toggles the box; the next step waits until it shows cleared before Finish
             // is clicked.
             Click(w, IDC_CHK_STARTNOW);
         }},
        {"Start the editor now cleared", [](HWND w) { return !IsChecked(w, IDC_CHK_STARTNOW); },
         [](HWND w) { Click(w, IDOK); }},
    };
    const RunResult run = RunScript(script);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, kDone);

    // The title label shows part of the caption, so it is checked as a substring.
    EXPECT_THAT(WizardCaption(), HasSubstr(shown_title));
    EXPECT_EQ(shown_default_folder, DefaultFolder());
    EXPECT_TRUE(start_menu_default);
    EXPECT_FALSE(desktop_default);
    EXPECT_TRUE(start_now_default);
    ExpectInstalled(folder_, true, false);
    // Start the editor now was cleared, so no editor window may exist.
    EXPECT_EQ(FindWindowByCaption(kvr::ui::kMainWindowCaption, kvr::ui::kMainWindowClass), nullptr);
    ExpectTemporaryFolderEmpty();

    EXPECT_EQ(RunQuietUninstall(folder_).exit_code, kDone);
    ExpectNothingLeft(folder_);
}

TEST_F(WizardTest, KeyboardAloneAccessKeyEnterAndTheEditorStarted) {
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), folder_);
             PressAccessKey(GetDlgItem(w, IDC_TXT_FOLDER), 'k');  // "Create a des&ktop shortcut"
         }},
        {"the desktop shortcut chosen", [](HWND w) { return IsChecked(w, IDC_CHK_DESKTOP); },
         [](HWND w) { PressKey(GetDlgItem(w, IDC_TXT_FOLDER), VK_RETURN); }},
        // Enter on the last page is Finish, with "Start the editor now" as it came.
        {"the last page", OnLastPage, [](HWND w) { PressKey(GetDlgItem(w, IDOK), VK_RETURN); }},
    };
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exit_code, kDone);
    ExpectInstalled(folder_, true, true);
    // The wizard started the editor at Finish, so it is found by caption rather than started here;
    // an exit code of 0 shows it closed normally.
    RunningEditor editor = WaitForEditor(20000);
    ASSERT_NE(editor.window, nullptr);
    EXPECT_EQ(CloseEditor(editor), 0u);
    EXPECT_EQ(RunQuietUninstall(folder_).exit_code, kDone);
    ExpectNothingLeft(folder_);
}

TEST_F(WizardTest, EscapeOnTheFirstPageCancelsWithNothingInstalled) {
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), folder_);
             // Esc in the folder box cancels, so even the parent of the typed folder must not have
             // been made.
             PressKey(GetDlgItem(w, IDC_TXT_FOLDER), VK_ESCAPE);
         }},
    };
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exit_code, kCancelled);
    EXPECT_THAT(ReadFileBytes(log_), HasSubstr("Cancelled."));
    ExpectNothingLeft(folder_);
    EXPECT_FALSE(Exists(scratch_ + "\\typed folder"));
    ExpectTemporaryFolderEmpty();
}

TEST_F(WizardTest, AFolderThatCannotBeMadeIsRefusedAndTheUserMayChooseAgain) {
    // A file stands where a parent folder would go, so the path beneath it cannot be created.
    WriteFileBytes(scratch_ + "\\a file", "not a folder");
    const std::string bad = scratch_ + "\\a file\\KVR Tools";
    std::vector<std::string> box_texts;
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), bad);
             Click(w, IDOK);
         }},
        {"the error box", [](HWND) { return !MessageBoxes().empty(); },
         [&](HWND) {
             HWND box = MessageBoxes().front();
             box_texts.push_back(WindowText(GetDlgItem(box, 0xFFFF)));
             // Dismisses the box as its OK button would, posted so the test does not wait on the
             // box's process.
             PostMessageA(box, WM_COMMAND, IDOK, 0);
         }},
        {"back on the first page", [](HWND w) { return MessageBoxes().empty() && OnFirstPage(w); },
         [](HWND w) { Click(w, IDCANCEL); }},
    };
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exit_code, kCancelled);
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_THAT(box_texts[0], HasSubstr("The folder " + bad + " cannot be created"));
    EXPECT_THAT(ReadFileBytes(log_), HasSubstr("Error: The folder " + bad + " cannot be created"));
    ExpectNothingLeft(bad);
    // Only the test's own items remain: the file, the log and the temporary folder.
    EXPECT_THAT(ListFolder(scratch_), testing::UnorderedElementsAre("a file", "setup log.txt", "temp"));
    ExpectTemporaryFolderEmpty();
}

TEST_F(WizardTest, TheRunningEditorIsNamedAndRetryGoesOnOnceItIsClosed) {
    // A silent install without shortcuts first puts the editor into the folder, so it can be
    // started from there.
    ASSERT_EQ(RunSetup("/S /NOSHORTCUTS \"/D=" + folder_ + "\"").exit_code, kDone);
    RunningEditor editor = StartEditor(folder_);
    ASSERT_NE(editor.window, nullptr);
    std::string in_use_text;
    bool closed = false;
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), folder_);
             Click(w, IDOK);
         }},
        {"the box that names the running editor", [](HWND) { return !MessageBoxes().empty(); },
         [&](HWND) {
             HWND box = MessageBoxes().front();
             in_use_text = WindowText(GetDlgItem(box, 0xFFFF));
             // The editor is closed while the box waits, then Retry is sent, so the wizard must
             // find the editor gone on its second try.
             closed = CloseEditor(editor) == 0;
             PostMessageA(box, WM_COMMAND, IDRETRY, 0);
         }},
        {"the last page", OnLastPage,
         [](HWND w) {
             Click(w, IDC_CHK_STARTNOW);
             // Esc on the last page ends the wizard after the install has finished, and the test
             // expects exit code 0; start-now was cleared just before, so no editor starts.
             PressKey(GetDlgItem(w, IDOK), VK_ESCAPE);
         }},
    };
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exit_code, kDone);
    EXPECT_TRUE(closed);
    EXPECT_THAT(in_use_text, HasSubstr("is running"));
    EXPECT_THAT(in_use_text, HasSubstr(folder_));
    ExpectInstalled(folder_, true, false);
    EXPECT_EQ(RunQuietUninstall(folder_).exit_code, kDone);
    ExpectNothingLeft(folder_);
}

TEST_F(WizardTest, BrowseOpensTheFolderPickerAndAFolderOfItsOwnIsAdded) {
    const std::string picked = scratch_ + "\\picked";
    ASSERT_TRUE(CreateDirectoryA(picked.c_str(), nullptr));
    HWND wizard_window = nullptr, picker = nullptr;
    DWORD picker_seen = 0;
    bool chose = false;
    std::string after_pick;
    Script script;
    script.steps = {
        {"the first page", OnFirstPage,
         [&](HWND w) {
             wizard_window = w;
             // The picker opens on the nearest folder that exists.
             SetWindowTextOf(GetDlgItem(w, IDC_TXT_FOLDER), picked + "\\Not There Yet");
             Click(w, IDC_CMD_BROWSE);
         }},
        {"the folder picker",
         [&](HWND) {
             // The picker is a visible dialog-class window owned by the wizard without a 0xFFFF
             // static, which sets it apart from a message box.
             struct Search {
                 HWND wizard, found;
                 static BOOL CALLBACK Visit(HWND window, LPARAM context) {
                     auto* s = reinterpret_cast<Search*>(context);
                     char name[32] = {};
                     GetClassNameA(window, name, sizeof name);
                     if (window != s->wizard && IsWindowVisible(window) && std::string(name) == "#32770" &&
                         !GetDlgItem(window, 0xFFFF) && GetWindow(window, GW_OWNER) == s->wizard)
                         s->found = window;
                     return !s->found;
                 }
             } search{wizard_window, nullptr};
             EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
             picker = search.found;
             if (!picker) return false;
             // Time of the first sighting, from which the fallback selection below waits 1.5 s.
             if (!picker_seen) picker_seen = GetTickCount();
             // It opens on the folder in the box. Wine's picker now and then loses that first
             // selection while it fills its tree; then the folder is chosen as a user would.
             const bool on_folder = SelectedTreeItem(TreeIn(picker)) == "picked";
             // A failed ChooseInPicker leaves chose false, so the call is tried again each round
             // until it succeeds.
             if (!on_folder && !chose && GetTickCount() - picker_seen > 1500) chose = ChooseInPicker(picker, picked);
             return on_folder;
         },
         [&](HWND) { PostMessageA(picker, WM_COMMAND, IDOK, 0); }},
        {"the picked folder in the box",
         [&](HWND w) {
             // The box is read each round until the picker's choice has replaced the typed path.
             after_pick = WindowText(GetDlgItem(w, IDC_TXT_FOLDER));
             return after_pick.find("Not There Yet") == std::string::npos;
         },
         [](HWND w) { Click(w, IDCANCEL); }},
    };
    const RunResult run = RunScript(script);
    EXPECT_EQ(run.exit_code, kCancelled);
    // The wizard appends KVR Tools to the folder picked.
    EXPECT_EQ(after_pick, picked + "\\KVR Tools");
    ExpectNothingLeft(picked + "\\KVR Tools");
}

}  // namespace
}  // namespace setup_test
