// Whether the table holds edits that the file does not: the save image of the table against
// the image of the table as it was last loaded or saved. Comparing images rather than keeping
// a flag means no handler can forget to set it, an edit that is undone again stops counting,
// and so does one that changes nothing the file holds (a slot out of use keeps no values).
#pragma once

#include <cstdint>
#include <vector>

#include "editor/data/object_table.h"

namespace kvr {

// The bytes the Save command would write for `table`.
std::vector<std::uint8_t> save_image_of(const ObjectTable& table);

class SavedImage {
public:
    // After a load or a save: `table` is what the file holds.
    void remember(const ObjectTable& table) { image_ = save_image_of(table); }
    // No file: nothing can be lost.
    void forget() { image_.clear(); }
    bool known() const { return !image_.empty(); }

    // True when saving `table` would write other bytes than the file last loaded or saved.
    // False while no file is known.
    bool differs(const ObjectTable& table) const;

private:
    std::vector<std::uint8_t> image_;
};

}  // namespace kvr
