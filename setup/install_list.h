// The install list: what the setup program put on the machine, kept beside the installed
// files so that the uninstaller removes exactly that (docs/install-list-format.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace setup {

struct InstallList {
    std::string product;
    std::string version;
    std::vector<std::string> files;      // plain names in the installation's folder
    std::vector<std::string> settings;   // files the program writes beside itself
    std::vector<std::string> shortcuts;  // whole paths of .lnk files
    std::string registry_key;            // the Uninstall entry, under HKEY_CURRENT_USER
};

// Where every product's Uninstall entry lies, under HKEY_CURRENT_USER.
inline constexpr char kUninstallKeyParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The Uninstall entry of `product`.
std::string uninstall_key(std::string_view product);

// The list as text: one record a line, CR LF after each.
std::string format_install_list(const InstallList& list);

// Reads a list; lines may end in LF or CR LF. Null on success, else what is wrong; a list
// with a file name that leaves the folder, a shortcut that is no whole path to a .lnk file,
// or an entry key outside the Uninstall key is refused as a whole.
const char* parse_install_list(std::string_view text, InstallList& out);

}  // namespace setup
