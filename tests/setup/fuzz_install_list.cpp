// The uninstaller reads its install list from the installation's folder, where anyone who can
// write there may have changed it: whatever it holds, reading must not misbehave, and a list
// that is accepted must hold only names that stay in the folder and write back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/destination.h"
#include "setup/install_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    setup::InstallList list;
    if (setup::parse_install_list(text, list) != nullptr) return 0;
    for (const std::string& f : list.files)
        if (!setup::is_plain_file_name(f)) std::abort();
    for (const std::string& s : list.settings)
        if (!setup::is_plain_file_name(s)) std::abort();
    setup::InstallList again;
    if (setup::parse_install_list(setup::format_install_list(list), again) != nullptr) std::abort();
    if (again.files != list.files || again.settings != list.settings || again.shortcuts != list.shortcuts ||
        again.registry_key != list.registry_key || again.product != list.product || again.version != list.version)
        std::abort();
    return 0;
}
