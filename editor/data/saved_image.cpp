/*
 * Builds save images and compares them. An empty remembered image means no file is known, so
 * nothing differs.
 */
#include "editor/data/saved_image.h"

#include "editor/data/kvr_file.h"

namespace kvr {

std::vector<std::uint8_t> save_image_of(const ObjectTable& table) { return build_save_image(table); }

bool SavedImage::differs(const ObjectTable& table) const {
    if (image_.empty()) return false;
    return save_image_of(table) != image_;
}

}  // namespace kvr
