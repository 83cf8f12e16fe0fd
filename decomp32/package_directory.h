// The directory rules that compare entries with one another: no two entries name the same
// file or one names a file where another needs a folder (as Windows compares names: letter
// case and '/' or '\' do not count), and no two entries share stored bytes. The reader checks
// them before it writes anything; the package tool before it packs.
//
// Memory grows with the directory: 64 bytes per entry for its name, 8 per name part and 12
// per stored range, less than the 104 bytes the entry itself takes in the package.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decomp {

struct NamePart;
struct StoredRange;

struct DirectoryIndex {
    std::uint8_t* names = nullptr;  // 64 folded name bytes per entry, zero-padded
    std::size_t name_capacity = 0;  // bytes
    NamePart* parts = nullptr;  // each entry's folders and the file itself
    std::size_t part_count = 0, part_capacity = 0;
    StoredRange* ranges = nullptr;  // entries that store at least one byte
    std::size_t range_count = 0, range_capacity = 0;
};

// Adds entry `index` with its name (a valid entry name) and stored range [start, end); an
// empty range stores nothing and takes part in no overlap. Entries are added once each, with
// indexes from 0 upwards. False when memory runs out.
bool index_add(DirectoryIndex& d, std::uint32_t index, const char* name, std::uint32_t start, std::uint32_t end);

struct EntryPair {
    std::uint32_t first = 0, second = 0;  // first < second
};

// The two entries that name the same file, or whose names make one a file and a folder at
// once (then `folder_clash`); false when there are none. Sorts the index.
bool find_name_clash(DirectoryIndex& d, EntryPair& pair, bool& folder_clash);
// The two entries whose stored bytes overlap or coincide; false when there are none. Sorts
// the index.
bool find_overlap(DirectoryIndex& d, EntryPair& pair);

// The entry that names the file `name` (as Windows compares names): its index in *entry.
// Only after find_name_clash, which sorts the names.
bool find_file(const DirectoryIndex& d, const char* name, std::uint32_t* entry);

void index_free(DirectoryIndex& d);

}  // namespace decomp
