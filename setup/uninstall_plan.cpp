/*
 * Decides from the install list which folder entries the uninstaller deletes and which it leaves,
 * and builds the message naming what was left. Every name comparison goes through same_name, so
 * matching follows its rules. The list file is placed at the end of the remove list, after the
 * files it names.
 */
#include "setup/uninstall_plan.h"

#include <algorithm>

#include "setup/destination.h"

namespace setup {

namespace {

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, name); });
}

}  // namespace

UninstallPlan plan_uninstall(const InstallList& list, const std::vector<std::string>& folder_entries,
                             std::string_view list_file, std::string_view uninstaller) {
    UninstallPlan plan;
    std::vector<std::string> lists;
    for (const std::string& entry : folder_entries) {
        // The order of the tests matters. The list file is set aside first, and anything the list
        // does not name belongs to the user. The uninstaller is only flagged when listed and is
        // never put in remove.
        if (same_name(entry, list_file)) {
            lists.push_back(entry);
        } else if (!contains(list.files, entry) && !contains(list.settings, entry)) {
            plan.keep.push_back(entry);
        } else if (same_name(entry, uninstaller)) {
            plan.remove_uninstaller = true;
        } else {
            plan.remove.push_back(entry);
        }
    }
    // The list goes after the files it names, so that an interrupted run can be run again.
    plan.remove.insert(plan.remove.end(), lists.begin(), lists.end());
    return plan;
}

// Each dropped name appears once, even when earlier repeats it.
std::vector<std::string> files_dropped(const std::vector<std::string>& earlier, const std::vector<std::string>& now) {
    std::vector<std::string> dropped;
    for (const std::string& name : earlier)
        if (!contains(now, name) && !contains(dropped, name)) dropped.push_back(name);
    return dropped;
}

std::string kept_files_message(std::string_view folder, const std::vector<std::string>& kept, std::size_t shown) {
    std::string text = "These files of yours were left in " + std::string(folder) + ":\r\n";
    for (std::size_t i = 0; i < kept.size() && i < shown; ++i) text += "\r\n    " + kept[i];
    // With 12 kept names and shown at 10, ten names are listed and then "and 2 more".
    if (kept.size() > shown) text += "\r\n    and " + std::to_string(kept.size() - shown) + " more";
    return text;
}

}  // namespace setup
