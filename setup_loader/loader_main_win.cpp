// The setup loader's entry point and main sequence: unpack the package into a working
// folder, start the setup program from there, wait for it and remove the folder. The loader
// ends with the setup program's exit code once that has run, otherwise with kExitCancelled
// or kExitError.
#include "setup_loader/loader_win.h"

#include "decomp32/call_guard_win.h"
#include "decomp32/decomp32_api.h"
#include "setup_loader/bounded_text.h"
#include "setup_loader/command_line.h"

namespace loader {

char working_folder[kPathCapacity];
HWND dialog_window;
volatile bool cancel_requested;
volatile bool quit_requested;
HMODULE library_module;
HANDLE copy_source;
HANDLE copy_target;

namespace {

constexpr int kProgressDialogId = 100;
constexpr DWORD kWaitPollMs = 2000;
const char kCallError[] = "Could not call decompression functions!";
const char kExecError[] = "Could not execute main program!";

// The setup program's exit code, once it has run.
bool setup_ran;
DWORD setup_exit_code;

// Three quoted paths plus the loader's own arguments, each quoted again: more room than a
// process's command line may take (32767 characters); a line too long for either fails with
// the message of a failed start.
char setup_command_line[3 * kPathCapacity + 2 * 32768 + 16];

struct ExtractCall {
    decomp::ExtractAllFn extract_all;
    const char* package_path;
};

// A plain function between the guard and the library: nothing here needs unwinding.
void CallExtractAll(void* argument) {
    const ExtractCall* call = static_cast<const ExtractCall*>(argument);
    call->extract_all(call->package_path, decomp::kPackageKey, working_folder, ProgressCallback, DiskCallback);
}

void UnloadLibrary() {
    FreeLibrary(library_module);
    library_module = nullptr;
}

// Unpacks the package through the library's "ExtractAll".
void UnpackPackage() {
    char library_path[kPathCapacity];
    char package_path[kPathCapacity];
    if (!WorkingPath("\\decomp32.dll", library_path) || !WorkingPath("\\data.lib", package_path))
        FatalError(kCallError);
    library_module = LoadLibraryA(library_path);
    if (!library_module) FatalError(kCallError);
    ExtractCall call{reinterpret_cast<decomp::ExtractAllFn>(
                         reinterpret_cast<void*>(GetProcAddress(library_module, "ExtractAll"))),
                     package_path};
    if (!call.extract_all) {
        UnloadLibrary();
        FatalError(kCallError);
    }
    const bool returned = GuardedCall(CallExtractAll, &call, nullptr, 0);
    UnloadLibrary();
    if (quit_requested) QuitQuietly();
    if (!returned) FatalError(kCallError);
    DeleteFileA(package_path);
}

// Starts the setup program hidden, as WinExec(line, SW_HIDE) would, but keeps its process
// handle for the exit code.
bool StartSetupProgram(char* command_line, PROCESS_INFORMATION& process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return CreateProcessA(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process) != 0;
}

// Polls until the setup program's file can be deleted, which it can only once the program
// has ended, then takes its exit code. A program that moved its own file away is waited for
// through its process.
void WaitForSetupProgram(const char* setup_path, const PROCESS_INFORMATION& process) {
    for (;;) {
        PumpMessages();
        Sleep(kWaitPollMs);
        if (DeleteFileA(setup_path)) break;
        // Gone some other way: there is no file left to wait for.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // Not read: the loader reports an error rather than a made-up success.
    if (!GetExitCodeProcess(process.hProcess, &setup_exit_code)) setup_exit_code = kExitError;
    setup_ran = true;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

void FatalError(const char* message) {
    MessageBoxA(nullptr, message, "Error during setup initialization", MB_OK | MB_ICONSTOP);
    CleanupAndExit();
}

void RunSetup() {
    CreateWorkingFolder();

    char module_path[kPathCapacity];
    const DWORD n = GetModuleFileNameA(nullptr, module_path, kPathCapacity);
    if (n == 0 || n >= kPathCapacity) module_path[0] = '\0';
    char loader_directory_storage[kPathCapacity];
    TextBuffer loader_directory = text_on(loader_directory_storage, sizeof loader_directory_storage);
    loader_directory_of(module_path, loader_directory);

    ExtractFiles();
    UnpackPackage();

    // The dialog is gone before the setup program appears.
    EndDialog(dialog_window, 0);
    DestroyWindow(dialog_window);

    char setup_path[kPathCapacity];
    TextBuffer line = text_on(setup_command_line, sizeof setup_command_line);
    if (!WorkingPath("\\Setup.bin", setup_path) ||
        !build_setup_command_line(working_folder, loader_directory.data, GetCommandLineA(), line))
        FatalError(kExecError);
    PROCESS_INFORMATION process;
    if (!StartSetupProgram(line.data, process)) FatalError(kExecError);
    WaitForSetupProgram(setup_path, process);

    SetCurrentDirectoryA("C:\\");
    DeleteTree(working_folder, true);
}

void RunLoader() {
    HardenLibrarySearch();
    typedef void(WINAPI * InitCommonControlsFn)();
    HMODULE controls = LoadSystemLibrary("comctl32.dll");
    auto init_controls = controls ? reinterpret_cast<InitCommonControlsFn>(reinterpret_cast<void*>(
                                        GetProcAddress(controls, "InitCommonControls")))
                                  : nullptr;
    if (init_controls) init_controls();  // registers "msctls_progress32"
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgressDialogId), nullptr, DialogProc, 0);
    // Here without the setup program: cancelled before the work began, or no dialog at all.
    ExitProcess(setup_ran ? setup_exit_code : cancel_requested ? kExitCancelled : kExitError);
}

}  // namespace loader

// The process starts here: there is no C runtime to start up.
extern "C" void LoaderEntry() { loader::RunLoader(); }
