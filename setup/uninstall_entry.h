// The values of the product's entry under the current user's Uninstall key, through which the
// system's list of programs shows it and removes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/product.h"

namespace setup {

struct RegistryValue {
    std::string name;
    bool is_number = false;  // a DWORD, else a string
    std::string text;
    std::uint32_t number = 0;
};

// DisplayName, DisplayVersion, Publisher, DisplayIcon, InstallLocation, UninstallString,
// QuietUninstallString, EstimatedSize (KB, rounded up), NoModify and NoRepair.
std::vector<RegistryValue> uninstall_entry_values(const Product& product, const std::string& folder,
                                                  std::uint64_t installed_bytes);

// Whole kilobytes, rounded up, at most what a DWORD holds.
std::uint32_t kilobytes(std::uint64_t bytes);

}  // namespace setup
