// Rules for the folder the editor is installed into, and for the names of the files in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace setup {

// Longest path the programs and the system's plain file functions take, without the
// terminating zero.
inline constexpr std::size_t kMaxPathLength = 259;

// Turns what the user typed into the folder to install into: blanks around it and one pair of
// quotes around it removed, '/' read as '\', repeated backslashes made one (but for the two
// that begin a network path), a trailing backslash dropped. The folder must be a whole path
// (C:\... or \\server\share\...), not a drive or share itself, without characters Windows does
// not allow in names, without "." or ".." parts or parts that end in a blank or a full stop,
// and short enough that `longest_name` (the longest file name to be put in it, with its
// temporary suffix) still fits in kMaxPathLength. Null when it is usable, else why not.
const char* normalize_destination(std::string_view typed, std::size_t longest_name, std::string& folder);

// The folder to install into when the user picked `chosen` with Browse: `chosen` itself when
// its last part is already `folder_name` (letters in any case), else `folder_name` inside it,
// so that the files get a folder of their own.
std::string destination_from_pick(std::string_view chosen, std::string_view folder_name);

// A name that stays inside a folder: not empty, not "." or "..", without path separators,
// drive colons, wildcards, quotes, angle brackets, bars or control characters, and not ending
// in a blank or a full stop.
bool is_plain_file_name(std::string_view name);

// `folder` + "\" + `name`.
std::string path_in(std::string_view folder, std::string_view name);

// True when `path` is `folder` or lies below it (letters in any case, '/' as '\').
bool is_inside_folder(std::string_view path, std::string_view folder);

// Equal as Windows compares names: letters in any case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace setup
