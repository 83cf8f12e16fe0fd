/*
 * Builds the values of the product's Uninstall entry from the product data, the install folder and
 * the installed size, as RegistryValue items that WriteKeyValues can store.
 */
#include "setup/uninstall_entry.h"

#include "setup/destination.h"

namespace setup {

std::uint32_t kilobytes(std::uint64_t bytes) {
    // Rounds up: 1025 bytes give 2 and 0 bytes give 0. Results beyond a DWORD are clamped to
    // 0xFFFFFFFF.
    const std::uint64_t kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    return kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kb);
}

std::vector<RegistryValue> uninstall_entry_values(const Product& product, const std::string& folder,
                                                  std::uint64_t installed_bytes) {
    // The system runs these as command lines: the program's path is always quoted.
    const std::string uninstaller = "\"" + path_in(folder, kUninstallerFile) + "\"";
    // Each helper leaves the unused half of RegistryValue at its empty or zero default.
    auto text = [](const char* name, std::string value) { return RegistryValue{name, false, std::move(value), 0}; };
    auto number = [](const char* name, std::uint32_t value) { return RegistryValue{name, true, {}, value}; };
    return {
        text("DisplayName", product.name),
        text("DisplayVersion", product.version),
        text("Publisher", product.publisher),
        text("DisplayIcon", path_in(folder, kEditorFile)),
        text("InstallLocation", folder),
        text("UninstallString", uninstaller),
        text("QuietUninstallString", uninstaller + " /S"),
        number("EstimatedSize", kilobytes(installed_bytes)),
        number("NoModify", 1),
        number("NoRepair", 1),
    };
}

}  // namespace setup
