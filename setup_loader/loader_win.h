// Program-wide state and routines of the setup loader, shared by its Win32 source files.
#pragma once

#include <windows.h>

#include <cstdint>

namespace loader {

// Every path the loader builds fits the system's path limit, terminating zero included.
inline constexpr unsigned kPathCapacity = MAX_PATH;

// Exit codes of the loader's own ends. Once the setup program has run, the loader ends with
// that program's exit code instead.
inline constexpr UINT kExitCancelled = 1;  // the user cancelled (or a quit message came)
inline constexpr UINT kExitError = 2;      // an error, reported in a message box first

// The working folder, without a trailing backslash; empty until it has been created.
extern char working_folder[kPathCapacity];
extern HWND dialog_window;
extern volatile bool cancel_requested;
// A quit message reached the dialog while the library was running: the run ends quietly as
// soon as the library has returned.
extern volatile bool quit_requested;
// The library while it is loaded; null otherwise.
extern HMODULE library_module;
// The two files of the package copy while it runs; null otherwise.
extern HANDLE copy_source;
extern HANDLE copy_target;

// system_dll_win.cpp
void HardenLibrarySearch();
HMODULE LoadSystemLibrary(const char* file_name);

// progress_dialog_win.cpp
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PumpMessages();
void SetProgress(int position);

// working_folder_win.cpp
// Deletes everything in `folder` (read-only files too; links to folders are removed, not
// followed) and, with `remove_folder`, the folder itself. True when all of it went.
bool DeleteTree(const char* folder, bool remove_folder);
// Makes the working folder and names it in working_folder, which stays empty when no folder
// could be made (the first step that needs it then reports the error).
void CreateWorkingFolder();
// The working folder followed by `name` (which starts with a backslash); false without a
// working folder or when it does not fit.
bool WorkingPath(const char* name, char (&path)[kPathCapacity]);
void CloseCopyFiles();
// Deletes the working folder (saying so when it cannot) and ends with kExitError, or with
// kExitCancelled after a cancel.
[[noreturn]] void CleanupAndExit();
// Deletes the working folder without a word and ends with kExitCancelled.
[[noreturn]] void QuitQuietly();

// extract_win.cpp
void ExtractFiles();
void __stdcall ProgressCallback(std::int32_t percent, std::int32_t reserved, std::int32_t* abort);
void __stdcall DiskCallback(std::uint8_t disk);

// loader_main_win.cpp
// The main sequence, run inside the progress dialog once it is up.
void RunSetup();
// The whole run: the progress dialog with the main sequence in it; ends the process with
// the setup program's exit code, kExitCancelled or kExitError.
[[noreturn]] void RunLoader();
[[noreturn]] void FatalError(const char* message);

}  // namespace loader
