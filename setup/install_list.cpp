/*
 * Writes and reads the install list as text: a fixed header line, then one "kind value" line per
 * record. format_install_list writes product, version, files, settings, shortcuts and the registry
 * key in that order, and leaves out an empty version or key. parse_install_list takes records in
 * any order and refuses the whole text at the first bad line. Each file, shortcut and key value is
 * checked with the tests above before it is stored, using is_plain_file_name and same_name from
 * destination.h.
 */
#include "setup/install_list.h"

#include "setup/destination.h"

namespace setup {

namespace {

constexpr std::string_view kHeader = "KVR install list 1";

// Unlike normalize_destination, this accepts a network path with only its two leading backslashes
// and one more character.
bool is_whole_path(std::string_view path) {
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    const bool network = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return drive || network;
}

bool is_shortcut_path(std::string_view path) {
    // The last four characters must be ".lnk" in any case; the minimum of 8 is "C:\", a one-letter
    // name and the extension.
    if (!is_whole_path(path) || path.size() < 8 || !same_name(path.substr(path.size() - 4), ".lnk")) return false;
    // cut always finds a backslash here, because a whole path holds one within its first three
    // characters.
    const std::size_t cut = path.find_last_of('\\');
    if (!is_plain_file_name(path.substr(cut + 1))) return false;
    // ".." would step out of the folder the path names.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '.' && path[i + 1] == '.' && (i == 0 || path[i - 1] == '\\')) return false;
    return true;
}

bool is_uninstall_key(std::string_view key) {
    const std::string_view parent = kUninstallKeyParent;
    // The key must be the parent in any case, then one backslash, then a name:
    // "...\Uninstall\Editor" passes, while "...\Uninstall" alone or "...\UninstallX" does not.
    if (key.size() <= parent.size() + 1 || !same_name(key.substr(0, parent.size()), parent) ||
        key[parent.size()] != '\\')
        return false;
    // A plain name holds no backslash, so the key lies exactly one level below the parent.
    return is_plain_file_name(key.substr(parent.size() + 1));
}

bool has_control_character(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32) return true;
    return false;
}

}  // namespace

std::string uninstall_key(std::string_view product) {
    // Joins with one backslash, the form is_uninstall_key accepts when product is a plain name.
    return std::string(kUninstallKeyParent) + "\\" + std::string(product);
}

std::string format_install_list(const InstallList& list) {
    // Every line, the header included, ends in CR LF, so the last line is complete as the parser
    // requires.
    std::string text = std::string(kHeader) + "\r\n";
    auto line = [&](std::string_view kind, std::string_view value) {
        text += kind;
        text += ' ';
        text += value;
        text += "\r\n";
    };
    line("product", list.product);
    // An empty version or key is left out, since the parser refuses a line with no value.
    if (!list.version.empty()) line("version", list.version);
    for (const std::string& f : list.files) line("file", f);
    for (const std::string& s : list.settings) line("setting", s);
    for (const std::string& s : list.shortcuts) line("shortcut", s);
    if (!list.registry_key.empty()) line("registry", list.registry_key);
    return text;
}

const char* parse_install_list(std::string_view text, InstallList& out) {
    // out is reset first so that no records from an earlier parse remain; after a refusal it may
    // still hold the lines read so far.
    out = InstallList{};
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Text that does not end in a line break is refused, so a list cut off in the middle of a
        // line is never taken.
        if (end == std::string_view::npos) return "The list's last line is not complete.";
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            // The first line must match the header exactly, with no blanks around it.
            if (line != kHeader) return "This is not an install list of a version this uninstaller reads.";
            first = false;
            continue;
        }
        // Blank lines after the header are skipped.
        if (line.empty()) continue;
        if (has_control_character(line)) return "A line of the list holds a control character.";
        const std::size_t space = line.find(' ');
        // Splits at the first space only, so a value may hold spaces: "file My Notes.txt" gives
        // kind "file" and value "My Notes.txt".
        if (space == std::string_view::npos || space + 1 == line.size()) return "A line of the list has no value.";
        const std::string_view kind = line.substr(0, space);
        const std::string value(line.substr(space + 1));
        if (kind == "product") {
            // A repeated product, version or registry line replaces the earlier value, while file,
            // setting and shortcut lines add to their lists.
            out.product = value;
        } else if (kind == "version") {
            out.version = value;
        } else if (kind == "file" || kind == "setting") {
            if (!is_plain_file_name(value))
                return "A file of the list is not a plain name in the installation's folder.";
            (kind == "file" ? out.files : out.settings).push_back(value);
        } else if (kind == "shortcut") {
            if (!is_shortcut_path(value)) return "A shortcut of the list is not the whole path of a .lnk file.";
            out.shortcuts.push_back(value);
        } else if (kind == "registry") {
            if (!is_uninstall_key(value)) return "The list's registry entry is not an entry of the Uninstall key.";
            out.registry_key = value;
        } else {
            return "A line of the list is of a kind this uninstaller does not know.";
        }
    }
    // first still true means no header was read, which covers empty text.
    if (first) return "The list is empty.";
    if (out.product.empty()) return "The list does not name its product.";
    return nullptr;
}

}  // namespace setup
