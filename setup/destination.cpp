/*
 * Checks and shapes the paths the setup program works with. normalize_destination turns typed text
 * into a folder path with a drive or \\server\share root, splits the rest at backslashes, and
 * tests each part with part_problem, which in turn uses the character and device-name tests above
 * it. path_in and destination_from_pick build paths by joining with a single backslash.
 * is_inside_folder and same_name compare names with ASCII letters folded to lower case. Problems
 * come back as pointers to fixed message strings, null meaning none, so callers free nothing.
 */
#include "setup/destination.h"

#include <array>

namespace setup {

namespace {

// Folds only ASCII A-Z; every other byte, including those of 128 and above, compares as itself.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_forbidden(char c) {
    // The cast comes first so that bytes of 128 and above, which are negative where char is
    // signed, are not taken for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// The names Windows keeps for devices, with or without an extension.
bool is_device_name(std::string_view part) {
    // The base ends at the first full stop, so "con.txt" and "nul.tar.gz" test as "con" and "nul";
    // with no full stop, find gives npos and substr keeps the whole part.
    const std::string_view base = part.substr(0, part.find('.'));
    static constexpr std::array<std::string_view, 4> kPlain{"con", "prn", "aux", "nul"};
    for (std::string_view d : kPlain)
        if (same_name(base, d)) return true;
    // Covers COM1 to COM9 and LPT1 to LPT9 only; a digit 0 or a fifth character falls through to
    // false, so "com10" is accepted.
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9')
        return same_name(base.substr(0, 3), "com") || same_name(base.substr(0, 3), "lpt");
    return false;
}

const char kBadCharacter[] =
    "The folder's name holds a character that Windows does not allow in names (< > : \" | ? * or a control "
    "character).";
const char kBadPart[] = "A part of the folder's name is \".\" or \"..\", or ends in a blank or a full stop.";
const char kDevicePart[] = "A part of the folder's name is a name that Windows keeps for devices, such as CON or NUL.";

// Why one part of a path (between backslashes) cannot be a name; null when it can.
const char* part_problem(std::string_view part) {
    // Both separators are refused here, so no accepted part can carry a step into another folder.
    for (char c : part)
        if (is_forbidden(c) || c == '\\' || c == '/') return kBadCharacter;
    // Windows drops a trailing blank or full stop from a name, so "a." would name the same file as
    // "a".
    if (part.empty() || part == "." || part == ".." || part.back() == ' ' || part.back() == '.') return kBadPart;
    if (is_device_name(part)) return kDevicePart;
    return nullptr;
}

// Only spaces and tabs are trimmed; other white space, such as a line break, stays and is later
// refused as a control character.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// The sizes are compared first so that the loop can index both views with the same i.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A name passes only when it would be a usable single part of a path (no separator, no device
// name, no ".."), so joining it with path_in stays in the folder.
bool is_plain_file_name(std::string_view name) { return part_problem(name) == nullptr; }

std::string path_in(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A backslash is added only when the folder lacks one, so "C:\" and "a" give "C:\a"; an empty
    // folder yields "\a".
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

bool is_inside_folder(std::string_view path, std::string_view folder) {
    auto same_char = [](char a, char b) {
        if (a == '/') a = '\\';
        if (b == '/') b = '\\';
        return lower(a) == lower(b);
    };
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    if (folder.empty() || path.size() < folder.size()) return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (!same_char(path[i], folder[i])) return false;
    // The match must end at a separator or at the end of the path, so "C:\AppsOld" is not inside
    // "C:\Apps".
    return path.size() == folder.size() || path[folder.size()] == '\\' || path[folder.size()] == '/';
}

const char* normalize_destination(std::string_view typed, std::size_t longest_name, std::string& folder) {
    // folder is cleared at once and assigned only on success, so on any refusal the caller gets an
    // empty string.
    folder.clear();
    typed = trim_blanks(typed);
    // Only one pair of quotes is removed; a lone quote stays in and is then refused by the
    // character test.
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"')
        typed = trim_blanks(typed.substr(1, typed.size() - 2));
    if (typed.empty()) return "Type the folder to install into.";

    std::string path(typed);
    for (char& c : path)
        if (c == '/') c = '\\';

    // The root: "X:\" or "\\server\share"; everything else is not a whole path.
    std::string root;
    std::size_t rest = 0;
    // The drive root keeps its backslash, so rest starts just after "X:\".
    if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && path[2] == '\\') {
        root = path.substr(0, 3);
        rest = 3;
    } else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // For "\\srv\share\dir", server_end is 5 and share_end is 11, giving server "srv", share
        // "share", root "\\srv\share" and rest 11, the backslash before "dir".
        const std::size_t server_end = path.find('\\', 2);
        if (server_end == std::string::npos) return "A network folder begins with \\\\server\\share\\.";
        std::size_t share_end = path.find('\\', server_end + 1);
        // In "\\srv\share" with nothing after it, the share runs to the end, and the check below
        // then finds no folder under it.
        if (share_end == std::string::npos) share_end = path.size();
        const std::string_view server = std::string_view(path).substr(2, server_end - 2);
        const std::string_view share = std::string_view(path).substr(server_end + 1, share_end - server_end - 1);
        if (server.empty() || share.empty()) return "A network folder begins with \\\\server\\share\\.";
        if (const char* why = part_problem(server)) return why;
        if (const char* why = part_problem(share)) return why;
        root = path.substr(0, share_end);
        rest = share_end;
    } else {
        return "Give the whole path of the folder, beginning with a drive such as C:\\ or with \\\\server\\share\\.";
    }

    // The parts below the root, with repeated and trailing backslashes dropped.
    std::string below;
    std::size_t i = rest;
    // Each pass skips a run of backslashes and takes one part up to the next, so "C:\a\\\b\" gives
    // below = "a\b".
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\') ++i;
        if (i == path.size()) break;
        std::size_t end = path.find('\\', i);
        if (end == std::string::npos) end = path.size();
        const std::string_view part = std::string_view(path).substr(i, end - i);
        if (const char* why = part_problem(part)) return why;
        if (!below.empty()) below += '\\';
        below += part;
        i = end;
    }
    // Reached for "C:\" or "\\srv\share\" alone, whose parts below the root are all empty.
    if (below.empty()) return "A drive or a network share itself cannot hold the installation; choose a folder on it.";

    std::string result = root;
    // A drive root already ends in a backslash and a share root does not, so one is added only for
    // a share.
    if (result.back() != '\\') result += '\\';
    result += below;
    // The 1 is the backslash between the folder and a file name: "C:\Apps" (7) with a longest name
    // of 20 needs 28, well within 259.
    if (result.size() + 1 + longest_name > kMaxPathLength)
        return "The folder's path is too long; choose a shorter one.";
    folder = result;
    return nullptr;
}

// "D:\Tools\" with folder name "Editor" loses its trailing backslash and gives "D:\Tools\Editor";
// "D:\Tools\editor" already ends in a matching part and comes back as is.
std::string destination_from_pick(std::string_view chosen, std::string_view folder_name) {
    while (!chosen.empty() && (chosen.back() == '\\' || chosen.back() == '/')) chosen.remove_suffix(1);
    // Both separators are searched for, since chosen is not converted; with neither present, the
    // whole text is the last part.
    const std::size_t cut = chosen.find_last_of("\\/");
    const std::string_view last = cut == std::string_view::npos ? chosen : chosen.substr(cut + 1);
    if (same_name(last, folder_name)) return std::string(chosen);
    return path_in(chosen, folder_name);
}

}  // namespace setup
