// The uninstaller: removes what the install list names (files, shortcuts, the Uninstall
// entry) and the editor's "pcxdir.txt", keeps and names the user's own files, and has a
// temporary copy of itself remove its own file and the then empty folder once it has ended.
#pragma once

#include <string>

#include "setup/arguments.h"
#include "setup/setup_log_win.h"

namespace setup {

// The whole removal, from the folder this program lies in; the exit code.
int RunUninstall(const UninstallOptions& options, SetupLog& log);

// The temporary copy's work: waits for the uninstaller to end, removes its file and the folder
// when that is empty. The copy's own file goes when it ends.
int RunCleanup(const UninstallOptions& options);

// The caption of the uninstaller's message boxes.
std::string UninstallCaption();

}  // namespace setup
