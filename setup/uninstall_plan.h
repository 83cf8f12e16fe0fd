// What the uninstaller removes from the installation's folder and what it leaves there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "setup/install_list.h"

namespace setup {

struct UninstallPlan {
    std::vector<std::string> remove;  // in the folder, now
    bool remove_uninstaller = false;  // the uninstaller itself, once it has ended
    std::vector<std::string> keep;    // the user's own files and folders
};

// Compares the folder's entries with the list: files and settings of the list that are there
// are removed, and the list itself; the uninstaller (`uninstaller`, when listed) goes last,
// after its own end; everything else belongs to the user and stays. Names match in any case.
UninstallPlan plan_uninstall(const InstallList& list, const std::vector<std::string>& folder_entries,
                             std::string_view list_file, std::string_view uninstaller);

// Files of an earlier installation that the new one no longer has.
std::vector<std::string> files_dropped(const std::vector<std::string>& earlier, const std::vector<std::string>& now);

// "The following files of yours were left in FOLDER:" and the names, one a line; after
// `shown` names, how many more there are.
std::string kept_files_message(std::string_view folder, const std::vector<std::string>& kept, std::size_t shown = 10);

}  // namespace setup
