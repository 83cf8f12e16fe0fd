// The product that the setup installs and the files it is made of. The facts come from the
// editor's version block through the build (product_facts.h is generated).
#pragma once

#include <array>

#include "editor/ui/pcxdir_file.h"
#include "setup/product_facts.h"

namespace setup {

struct Product {
    const char* name;         // "KVR_ZPL": the registry entry's key and the shortcuts' name
    const char* version;      // four numbers joined by full stops
    const char* description;  // what the program is, in words
    const char* publisher;
};

inline constexpr Product kProduct{KVR_SETUP_PRODUCT, KVR_SETUP_VERSION, KVR_SETUP_DESCRIPTION, KVR_SETUP_PUBLISHER};

// The last part of the default destination, and of a folder picked with Browse.
inline constexpr char kFolderName[] = KVR_SETUP_FOLDER_NAME;

inline constexpr char kEditorFile[] = KVR_SETUP_EDITOR_FILE;
inline constexpr char kGuideFile[] = KVR_SETUP_GUIDE_FILE;
inline constexpr char kUninstallerFile[] = KVR_SETUP_UNINSTALLER_FILE;
// What the setup program copies from its package into the destination, in this order.
inline constexpr std::array<const char*, 3> kPayload{kEditorFile, kGuideFile, kUninstallerFile};

// The install list beside the installed files (docs/install-list-format.md).
inline constexpr char kListFile[] = "Uninstall.lst";
// The editor's own file in its folder: kept on upgrade, removed on uninstall.
inline constexpr const char* kEditorSettingsFile = kvr::ui::kPcxDirFileName;

}  // namespace setup
