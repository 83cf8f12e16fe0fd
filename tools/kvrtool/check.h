// kvrtool check: what a game would trip over in a KVR_ZPL.DAT image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr::tool {

// One sentence per problem, in file order: the wrong size; an object count above 64 or one
// that differs from the objects in use; objects in use past the count; types outside the
// editor's type list (0..72); objects a Save would move to lower slots; non-zero bytes in
// fields the editor does not read (a Save writes zeros there); bytes after the table.
// Empty when the file is as the editor saves it.
std::vector<std::string> check_file_image(const std::uint8_t* data, std::size_t size);

}  // namespace kvr::tool
