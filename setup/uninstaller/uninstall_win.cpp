#include "setup/uninstaller/uninstall_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "setup/destination.h"
#include "setup/files_win.h"
#include "setup/install_list.h"
#include "setup/product.h"
#include "setup/registry_win.h"
#include "setup/shell_win.h"
#include "setup/uninstall_plan.h"

namespace setup {

namespace {

constexpr std::size_t kMaxListBytes = 64 * 1024;
// How long the copy waits for the uninstaller to end, and then for its file to be free.
constexpr DWORD kWaitForEndMs = 60000;
constexpr int kRemoveTries = 50;
constexpr DWORD kRemovePauseMs = 100;

struct Run {
    const UninstallOptions& options;
    SetupLog& log;
    std::string folder;
    InstallList list;
};

int Box(const Run& run, const std::string& text, UINT type) {
    if (run.options.silent) return 0;
    return MessageBoxA(nullptr, text.c_str(), UninstallCaption().c_str(), type | MB_SETFOREGROUND);
}

int Fail(const Run& run, const std::string& text) {
    WriteLogLine(run.log, "Error: " + text);
    Box(run, text, MB_OK | MB_ICONSTOP);
    return kExitFailed;
}

std::string ProductText(const InstallList& list) {
    return list.version.empty() ? list.product : list.product + " " + list.version;
}

// Waits until no file of the installation is held by a running program, asking the user to
// close it. False when the user cancelled, or at once in a silent run.
bool WaitUntilFree(const Run& run, bool& failed) {
    failed = false;
    for (;;) {
        std::vector<std::string> busy;
        for (const std::string& name : run.list.files)
            if (!same_name(name, kUninstallerFile) && FileInUse(path_in(run.folder, name))) busy.push_back(name);
        if (busy.empty()) return true;
        const bool editor = std::find_if(busy.begin(), busy.end(),
                                         [](const std::string& n) { return same_name(n, kEditorFile); }) != busy.end();
        std::string text =
            editor ? run.list.product + " is running. Close the editor, then click Retry."
                   : "Another program is using " + busy.front() + " in " + run.folder + ". Close it, then click Retry.";
        WriteLogLine(run.log, text);
        if (run.options.silent) {
            failed = true;
            return false;
        }
        if (Box(run, text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return false;
    }
}

// The shortcuts of the list that still lead into this installation; others were made over
// since by someone else and stay.
void RemoveShortcuts(const Run& run) {
    for (const std::string& link : run.list.shortcuts) {
        if (!PathExists(link)) continue;
        if (!is_inside_folder(ShortcutTarget(link), run.folder)) {
            WriteLogLine(run.log, "Kept the shortcut " + link + ": it leads elsewhere now");
            continue;
        }
        WriteLogLine(run.log, (RemoveFile(link) ? "Removed the shortcut " : "Could not remove the shortcut ") + link);
    }
}

// The Uninstall entry, when it still belongs to this installation.
void RemoveEntry(const Run& run) {
    const std::string& key = run.list.registry_key;
    if (key.empty()) return;
    const std::string location = ReadKeyText(key, "InstallLocation");
    if (!location.empty() && !is_inside_folder(location, run.folder)) {
        WriteLogLine(run.log,
                     "Kept the entry HKEY_CURRENT_USER\\" + key + ": it belongs to the installation in " + location);
        return;
    }
    WriteLogLine(run.log, (DeleteKey(key) ? "Removed the entry HKEY_CURRENT_USER\\"
                                          : "Could not remove the entry HKEY_CURRENT_USER\\") +
                              key);
}

// Starts the copy of this program that removes its file once it has ended. The copy lies in
// the temporary folder, opened here so that the system deletes it when its last handle
// closes: the copy inherits that handle and holds it until it ends.
bool StartCleanupCopy(const Run& run) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::string copy =
        std::string(temp) + run.list.product + "-uninstall-" + std::to_string(GetCurrentProcessId()) + ".exe";
    if (!CopyFileA(ProgramPath().c_str(), copy.c_str(), FALSE)) return false;

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE delete_on_close = CreateFileA(copy.c_str(), DELETE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0)) {
        if (delete_on_close != INVALID_HANDLE_VALUE)
            CloseHandle(delete_on_close);
        else
            DeleteFileA(copy.c_str());
        return false;
    }
    std::string command =
        "\"" + copy + "\" " +
        cleanup_arguments(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(self)), run.folder);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Started in the temporary folder, so that it holds nothing of the folder it removes.
    const bool started =
        CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, temp, &startup, &process) != 0;
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(self);
    if (delete_on_close != INVALID_HANDLE_VALUE)
        CloseHandle(delete_on_close);
    else if (!started)
        DeleteFileA(copy.c_str());
    return started;
}

}  // namespace

std::string UninstallCaption() { return std::string(kProduct.name) + " Uninstall"; }

int RunUninstall(const UninstallOptions& options, SetupLog& log) {
    Run run{options, log, ProgramFolder(), {}};
    const std::string list_path = path_in(run.folder, kListFile);
    std::string text;
    if (const DWORD error = ReadSmallFile(list_path, kMaxListBytes, text))
        return Fail(
            run, "The install list " + list_path + " cannot be read: " + ErrorText(error) + ". Nothing was removed.");
    if (const char* why = parse_install_list(text, run.list))
        return Fail(run, "The install list " + list_path + " is damaged: " + why + " Nothing was removed.");

    const std::string product = ProductText(run.list);
    WriteLogLine(log, "Removing " + product + " from " + run.folder);
    if (Box(run,
            "Remove " + product + " from " + run.folder + ", with its shortcuts and its entry in the list of programs?",
            MB_YESNO | MB_ICONQUESTION) == IDNO) {
        WriteLogLine(log, "Cancelled.");
        return kExitCancelled;
    }
    bool failed = false;
    if (!WaitUntilFree(run, failed)) {
        if (failed) return Fail(run, product + " was not removed: its files are in use.");
        WriteLogLine(log, "Cancelled.");
        return kExitCancelled;
    }

    const UninstallPlan plan = plan_uninstall(run.list, ListFolder(run.folder), kListFile, kUninstallerFile);
    std::vector<std::string> stuck;
    for (const std::string& name : plan.remove) {
        // The list stays as long as anything it names does, so that a second run finds it.
        if (same_name(name, kListFile) && !stuck.empty()) break;
        if (RemoveFile(path_in(run.folder, name)))
            WriteLogLine(log, "Removed " + name);
        else
            stuck.push_back(name);
    }
    if (!stuck.empty()) {
        std::string names;
        for (const std::string& name : stuck) names += "\r\n    " + name;
        return Fail(run, "These files in " + run.folder + " could not be removed:\r\n" + names +
                             "\r\n\r\nClose the programs that use them, then run the uninstaller again.");
    }
    RemoveShortcuts(run);
    RemoveEntry(run);

    const bool self_in_folder = same_name(ProgramFolder(), run.folder) && plan.remove_uninstaller;
    bool self_removed = true;
    if (self_in_folder) {
        self_removed = StartCleanupCopy(run);
        if (!self_removed)
            WriteLogLine(log, std::string(kUninstallerFile) + " could not remove itself: " + ErrorText(GetLastError()));
    } else {
        RemoveDirectoryA(run.folder.c_str());
    }

    std::string summary = product + " has been removed.";
    if (!plan.keep.empty()) summary += "\r\n\r\n" + kept_files_message(run.folder, plan.keep);
    if (!self_removed) summary += "\r\n\r\nDelete " + path_in(run.folder, kUninstallerFile) + " yourself.";
    WriteLogLine(log, summary);
    Box(run, summary, MB_OK | MB_ICONINFORMATION);
    return kExitDone;
}

int RunCleanup(const UninstallOptions& options) {
    HANDLE ended = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(options.waited_process));
    WaitForSingleObject(ended, kWaitForEndMs);
    CloseHandle(ended);
    const std::string uninstaller = path_in(options.cleanup_folder, kUninstallerFile);
    // The ended program's file may stay locked for a moment after its process has ended.
    for (int i = 0; i < kRemoveTries && !RemoveFile(uninstaller); ++i) Sleep(kRemovePauseMs);
    RemoveDirectoryA(options.cleanup_folder.c_str());
    return kExitDone;
}

}  // namespace setup
