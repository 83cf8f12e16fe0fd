// The installation itself: the package's files copied in under temporary names, swapped into
// place together, the shortcuts and the Uninstall entry made, and all of it undone when any
// step fails. Runs on a thread of its own under the wizard, or alone in a silent run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setup {

struct InstallChoice {
    std::string work_folder;  // holds the package's files
    std::string destination;  // a folder that normalize_destination accepted
    bool start_menu_shortcut = true;
    bool desktop_shortcut = false;
};

enum class InstallResult { kDone, kCancelled, kFailed };

// What an installation tells while it runs, on its own thread.
struct InstallSink {
    std::function<void(int percent)> progress;
    std::function<void(const std::string& line)> log;
    // Set to nonzero (from any thread) to stop the copying; once the files are copied, the
    // installation finishes.
    volatile LONG* cancel = nullptr;
};

// The installed files in `destination` that a running program holds, by name.
std::vector<std::string> FilesInUse(const std::string& destination);

// What to tell the user about files in use: the running editor, or which files.
std::string InUseMessage(const std::string& destination, const std::vector<std::string>& names);

// The folder of an earlier installation, from the product's Uninstall entry, when that folder
// still holds an install list; empty otherwise.
std::string InstalledFolder();

// The longest name put into a destination, temporary suffixes included, for
// normalize_destination.
std::size_t LongestInstalledName();

// Installs. On kFailed, `message` says what went wrong, and nothing is left of this attempt;
// an earlier installation in the folder is as it was.
InstallResult Install(const InstallChoice& choice, InstallSink& sink, std::string& message);

}  // namespace setup
