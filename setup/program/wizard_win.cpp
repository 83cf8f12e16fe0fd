/*
 * Runs the setup wizard as a modeless dialog with its own message loop. A Wizard struct on
 * RunWizard's stack holds the state and is found through DWLP_USER. The three pages are shown by
 * hiding and showing groups of controls. Install validates the folder, asks the user to retry
 * while files are in use, then runs Install on a worker thread. The worker posts progress and end
 * messages back to the window. Ending destroys the window, whose WM_DESTROY posts the exit code as
 * the quit message that ends the loop.
 */
#include "setup/program/wizard_win.h"

#include <commctrl.h>
#include <objbase.h>

#include <array>
#include <initializer_list>

#include "setup/arguments.h"
#include "setup/destination.h"
#include "setup/files_win.h"
#include "setup/product.h"
#include "setup/program/install_win.h"
#include "setup/shell_win.h"

namespace setup {

namespace {

// Sent by the installing thread: the bar's position, and its end.
constexpr UINT kProgressMessage = WM_APP + 1;
// Posted only after the worker has stored result and message, so the window reads them after this
// message arrives.
constexpr UINT kInstallEndMessage = WM_APP + 2;

enum class Page { kChoose, kCopy, kDone };

// Shared with the worker thread, which gets a pointer to it. exit_code is read when the window is
// destroyed and starts as cancelled.
struct Wizard {
    HWND window = nullptr;
    std::string work_folder;
    SetupLog* log = nullptr;
    Page page = Page::kChoose;
    HFONT title_font = nullptr;
    InstallChoice choice;
    HANDLE worker = nullptr;
    // Written by the window's thread and read by Install through sink.cancel.
    volatile LONG cancel = 0;
    InstallResult result = InstallResult::kFailed;
    std::string message;
    int exit_code = kExitCancelled;
};

// Valid only once OnInitDialog has stored the pointer.
Wizard& WizardOf(HWND window) { return *reinterpret_cast<Wizard*>(GetWindowLongPtrA(window, DWLP_USER)); }

// Text longer than the buffer is cut to 1023 characters.
std::string ItemText(HWND window, int id) {
    char text[1024] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

void ShowItems(HWND window, std::initializer_list<int> ids, bool show) {
    for (int id : ids) ShowWindow(GetDlgItem(window, id), show ? SW_SHOW : SW_HIDE);
}

int Box(HWND window, const std::string& text, UINT type) {
    return MessageBoxA(window, text.c_str(), WizardCaption().c_str(), type);
}

// Install/Finish is hidden while copying and Cancel on the last page. Cancel is re-enabled because
// a stop request disables it.
void Wizard_ShowPage(HWND window, Page page) {
    Wizard& w = WizardOf(window);
    w.page = page;
    const bool choose = page == Page::kChoose, copy = page == Page::kCopy, done = page == Page::kDone;
    ShowItems(window, {IDC_LBL_FOLDER, IDC_TXT_FOLDER, IDC_CMD_BROWSE, IDC_CHK_STARTMENU, IDC_CHK_DESKTOP}, choose);
    ShowItems(window, {IDC_LBL_PROGRESS, IDC_BAR_PROGRESS}, copy);
    ShowItems(window, {IDC_LBL_DONE, IDC_CHK_STARTNOW}, done);
    ShowItems(window, {IDOK}, !copy);
    ShowItems(window, {IDCANCEL}, !done);
    EnableWindow(GetDlgItem(window, IDCANCEL), TRUE);
    const std::string product = std::string(kProduct.name) + " " + kProduct.version;
    if (choose) {
        const std::string intro = std::string(kProduct.description) +
                                  ". Setup installs it for you alone; no administrator rights are needed. "
                                  "Choose the folder, then click Install.";
        SetDlgItemTextA(window, IDC_LBL_INTRO, intro.c_str());
        SetDlgItemTextA(window, IDOK, "&Install");
        SendMessageA(window, DM_SETDEFID, IDOK, 0);
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_TXT_FOLDER)), TRUE);
    } else if (copy) {
        SetDlgItemTextA(window, IDC_LBL_INTRO, ("Please wait while " + product + " is installed.").c_str());
        // The range 0 to 100 matches the percentages Install reports.
        SendDlgItemMessageA(window, IDC_BAR_PROGRESS, PBM_SETRANGE32, 0, 100);
        SendDlgItemMessageA(window, IDC_BAR_PROGRESS, PBM_SETPOS, 0, 0);
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDCANCEL)), TRUE);
    } else {
        SetDlgItemTextA(window, IDC_LBL_INTRO, "Setup has finished.");
        SetDlgItemTextA(window, IDC_LBL_DONE,
                        (product + " has been installed in " + w.choice.destination + ".\r\n\r\nThe user guide, " +
                         kGuideFile + ", is in the same folder.")
                            .c_str());
        SetDlgItemTextA(window, IDOK, "&Finish");
        SendMessageA(window, DM_SETDEFID, IDOK, 0);
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDOK)), TRUE);
    }
}

// The code is stored before DestroyWindow because OnDestroy posts it as the quit code.
void Wizard_End(HWND window, int exit_code) {
    WizardOf(window).exit_code = exit_code;
    DestroyWindow(window);
}

// COM is initialized per thread, so the worker does its own. Progress is posted rather than sent,
// so the worker never waits on the window.
DWORD WINAPI InstallThread(void* context) {
    Wizard& w = *static_cast<Wizard*>(context);
    const HRESULT com = CoInitialize(nullptr);
    InstallSink sink;
    sink.progress = [&w](int percent) { PostMessageA(w.window, kProgressMessage, static_cast<WPARAM>(percent), 0); };
    sink.log = [&w](const std::string& line) { WriteLogLine(*w.log, line); };
    sink.cancel = &w.cancel;
    w.result = Install(w.choice, sink, w.message);
    if (SUCCEEDED(com)) CoUninitialize();
    PostMessageA(w.window, kInstallEndMessage, 0, 0);
    return 0;
}

// The normalized folder is written back into the box. The in-use check repeats after each Retry,
// and Cancel there ends the whole wizard.
void OnInstallClick(HWND window) {
    Wizard& w = WizardOf(window);
    std::string folder;
    if (const char* why = normalize_destination(ItemText(window, IDC_TXT_FOLDER), LongestInstalledName(), folder)) {
        Box(window, why, MB_OK | MB_ICONEXCLAMATION);
        SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_TXT_FOLDER)), TRUE);
        return;
    }
    SetDlgItemTextA(window, IDC_TXT_FOLDER, folder.c_str());
    for (std::vector<std::string> in_use = FilesInUse(folder); !in_use.empty(); in_use = FilesInUse(folder)) {
        const std::string text = InUseMessage(folder, in_use);
        WriteLogLine(*w.log, text);
        if (Box(window, text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) {
            WriteLogLine(*w.log, "Cancelled.");
            Wizard_End(window, kExitCancelled);
            return;
        }
    }
    w.choice.work_folder = w.work_folder;
    w.choice.destination = folder;
    w.choice.start_menu_shortcut = IsDlgButtonChecked(window, IDC_CHK_STARTMENU) == BST_CHECKED;
    w.choice.desktop_shortcut = IsDlgButtonChecked(window, IDC_CHK_DESKTOP) == BST_CHECKED;
    // Cleared so that a stop request from an earlier attempt does not stop this one.
    w.cancel = 0;
    // The copy page is shown before the thread starts, so its first progress message lands on a
    // reset bar.
    Wizard_ShowPage(window, Page::kCopy);
    w.worker = CreateThread(nullptr, 0, InstallThread, &w, 0, nullptr);
    if (!w.worker) {
        Box(window, "Setup cannot start the installation: " + ErrorText(GetLastError()) + ".", MB_OK | MB_ICONSTOP);
        Wizard_ShowPage(window, Page::kChoose);
    }
}

// The picked folder becomes the destination through destination_from_pick with kFolderName, as the
// dialog's title tells the user.
void OnBrowseClick(HWND window) {
    std::string chosen;
    const std::string title = std::string("Choose where to install ") + kProduct.name + ". Setup makes the folder \"" +
                              kFolderName + "\" inside the folder you choose.";
    if (PickFolder(window, title, ItemText(window, IDC_TXT_FOLDER), chosen))
        SetDlgItemTextA(window, IDC_TXT_FOLDER, destination_from_pick(chosen, kFolderName).c_str());
}

// CreateProcessA takes a writable command line, hence command.data(). The path is quoted for
// folders with spaces, and the process starts in the destination. Its handles are closed at once
// because setup does not wait for it. Failing to start still ends with kExitDone, since the
// installation stands.
void OnFinishClick(HWND window) {
    Wizard& w = WizardOf(window);
    if (IsDlgButtonChecked(window, IDC_CHK_STARTNOW) == BST_CHECKED) {
        const std::string editor = path_in(w.choice.destination, kEditorFile);
        std::string command = "\"" + editor + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(editor.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           w.choice.destination.c_str(), &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            WriteLogLine(*w.log, "Started " + editor);
        } else {
            Box(window, "The editor cannot be started: " + ErrorText(GetLastError()) + ".", MB_OK | MB_ICONEXCLAMATION);
        }
    }
    Wizard_End(window, kExitDone);
}

// During copying, Cancel only sets the flag and the outcome still arrives through
// kInstallEndMessage. The page is checked again after the question because the install may end
// while the message box is up.
void OnCancelClick(HWND window) {
    Wizard& w = WizardOf(window);
    if (w.page == Page::kChoose) {
        WriteLogLine(*w.log, "Cancelled.");
        Wizard_End(window, kExitCancelled);
    } else if (w.page == Page::kDone) {
        Wizard_End(window, kExitDone);  // installed; Esc on the last page closes without starting the editor
    } else if (Box(window, "Stop the installation? Nothing of it will be left behind.", MB_YESNO | MB_ICONQUESTION) ==
                   IDYES &&
               w.page == Page::kCopy) {
        InterlockedExchange(&w.cancel, 1);
        EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
        SetDlgItemTextA(window, IDC_LBL_PROGRESS, "Stopping...");
    }
}

// The pointer is stored first so every later handler can find the state. The title gets a bold
// copy of the dialog's font, which OnDestroy deletes.
BOOL OnInitDialog(HWND window, Wizard* w) {
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
    w->window = window;
    SetWindowTextA(window, WizardCaption().c_str());
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SETUP));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    w->title_font = CreateFontIndirectA(&font);
    SendDlgItemMessageA(window, IDC_LBL_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(w->title_font), FALSE);
    SetDlgItemTextA(window, IDC_LBL_TITLE, (std::string(kProduct.name) + " " + kProduct.version).c_str());
    CheckDlgButton(window, IDC_CHK_STARTNOW, BST_CHECKED);
    Wizard_ShowPage(window, Page::kChoose);
    // Returning FALSE keeps the focus that Wizard_ShowPage set with WM_NEXTDLGCTL.
    return FALSE;  // the page has set the focus
}

// IDOK on the copy page does nothing, since its button is hidden there.
void OnCommand(HWND window, int id) {
    const Page page = WizardOf(window).page;
    if (id == IDOK && page == Page::kChoose)
        OnInstallClick(window);
    else if (id == IDOK && page == Page::kDone)
        OnFinishClick(window);
    else if (id == IDCANCEL)
        OnCancelClick(window);
    else if (id == IDC_CMD_BROWSE)
        OnBrowseClick(window);
}

void OnProgress(HWND window, int percent) { SendDlgItemMessageA(window, IDC_BAR_PROGRESS, PBM_SETPOS, percent, 0); }

// Waits for the worker to exit before closing its handle; the end message is the worker's last
// act, so the wait is short.
void OnInstallEnd(HWND window) {
    Wizard& w = WizardOf(window);
    WaitForSingleObject(w.worker, INFINITE);
    CloseHandle(w.worker);
    w.worker = nullptr;
    if (w.result == InstallResult::kDone) {
        Wizard_ShowPage(window, Page::kDone);
    } else if (w.result == InstallResult::kCancelled) {
        Wizard_End(window, kExitCancelled);
    } else {
        WriteLogLine(*w.log, "Error: " + w.message);
        Box(window, w.message, MB_OK | MB_ICONSTOP);
        Wizard_ShowPage(window, Page::kChoose);  // the user may choose another folder, or cancel
    }
}

// The quit message carries exit_code out of the loop in RunWizard.
void OnDestroy(HWND window) {
    Wizard& w = WizardOf(window);
    if (w.title_font) DeleteObject(w.title_font);
    PostQuitMessage(w.exit_code);
}

// WM_CLOSE from the title bar or Alt+F4 is handled as Cancel, so closing while copying asks first.
// FALSE leaves other messages to the default dialog handling.
INT_PTR CALLBACK WizardProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(window, reinterpret_cast<Wizard*>(lparam));
        case WM_COMMAND:
            OnCommand(window, LOWORD(wparam));
            return TRUE;
        case WM_CLOSE:
            OnCancelClick(window);
            return TRUE;
        case kProgressMessage:
            OnProgress(window, static_cast<int>(wparam));
            return TRUE;
        case kInstallEndMessage:
            OnInstallEnd(window);
            return TRUE;
        case WM_DESTROY:
            OnDestroy(window);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

std::string WizardCaption() { return std::string(kProduct.name) + " " + kProduct.version + " Setup"; }

int RunWizard(HINSTANCE instance, const std::string& work_folder, const std::string& folder, bool shortcuts,
              SetupLog& log) {
    // Lives until the message loop ends, which covers the worker's whole run.
    Wizard w;
    w.work_folder = work_folder;
    w.log = &log;
    HWND window =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_WIZARD), nullptr, WizardProc, reinterpret_cast<LPARAM>(&w));
    if (!window) {
        MessageBoxA(nullptr, ("Setup cannot open its window: " + ErrorText(GetLastError()) + ".").c_str(),
                    WizardCaption().c_str(), MB_OK | MB_ICONSTOP);
        return kExitFailed;
    }
    // The starting folder and shortcut choice are set after creation, once OnInitDialog has run.
    SetDlgItemTextA(window, IDC_TXT_FOLDER, folder.c_str());
    CheckDlgButton(window, IDC_CHK_STARTMENU, shortcuts ? BST_CHECKED : BST_UNCHECKED);
    // The loader starts this program hidden, and the system applies that to the first window
    // shown; the wizard must be seen all the same.
    ShowWindow(window, SW_SHOWNORMAL);
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);

    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error, and both end the loop. IsDialogMessageA
    // gives the modeless dialog its Tab, Enter, Esc and access-key handling.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // WM_QUIT's wParam is the code OnDestroy passed to PostQuitMessage.
    return static_cast<int>(message.wParam);
}

}  // namespace setup
