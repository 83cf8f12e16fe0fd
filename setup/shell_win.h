// The shell's services for the setup: the user's own folders, shortcuts (the shell's link
// interface) and the folder picker. COM must be started on the calling thread.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

// A folder of the current user (CSIDL_LOCAL_APPDATA, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY);
// empty when the system does not have it.
std::string UserFolder(int csidl);

// The per-user default destination: "<local application data>\Programs\<folder name>".
std::string DefaultDestination();

// Creates or replaces the shortcut `link` to the program `target`, started in its own folder.
HRESULT CreateShortcut(const std::string& link, const std::string& target, const std::string& description);

// The program a shortcut points at; empty when it cannot be read.
std::string ShortcutTarget(const std::string& link);

// The system's folder picker, opened on `start` (or the nearest folder above it that exists).
// False when the user cancelled.
bool PickFolder(HWND owner, const std::string& title, const std::string& start, std::string& chosen);

}  // namespace setup
