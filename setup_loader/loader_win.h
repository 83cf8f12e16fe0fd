// Program-wide state and routines of the setup loader, shared by its Win32 source files.
#pragma once

#include <windows.h>

#include <cstdint>

// Every path the loader builds fits the system's path limit, terminating zero included.
inline constexpr unsigned kPathCapacity = MAX_PATH;

// Exit codes of the loader's own ends. Once the setup program has run, the loader ends with
// that program's exit code instead.
inline constexpr UINT kExitCancelled = 1;  // the user cancelled (or a quit message came)
inline constexpr UINT kExitError = 2;      // an error, reported in a message box first

// The working folder, without a trailing backslash; empty until it has been created.
extern char TempFolder[kPathCapacity];
extern HWND DialogWindow;
extern volatile bool CancelRequested;
// A quit message reached the dialog while the library was running: the run ends quietly as
// soon as the library has returned.
extern volatile bool QuitRequested;
// The library while it is loaded; null otherwise.
extern HMODULE LibraryModule;
// The two files of the package copy while it runs; INVALID_HANDLE_VALUE otherwise.
extern HANDLE CopySource;
extern HANDLE CopyTarget;

// system_dll_win.cpp
void HardenLibrarySearch();
HMODULE LoadSystemLibrary(const char* file_name);

// progress_dialog_win.cpp
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PumpMessages();
void SetProgress(int position);

// working_folder_win.cpp
bool DirectoryExists(const char* path);
bool DeleteTree(const char* folder, bool remove_folder);
// Makes the working folder and names it in TempFolder, which stays empty when no folder
// could be made (the first step that needs it then reports the error).
void CreateWorkingFolder();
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
void RunSetup();
[[noreturn]] void FatalError(const char* message);
