/*
 * Collects each entry's folded name, its name parts and its stored range in three growable arrays,
 * then finds clashes by sorting and comparing neighbours. index_add fills the arrays,
 * find_name_clash sorts the parts so that equal texts sit together, and find_overlap sorts the
 * ranges by start. Parts and ranges refer to entries by index into the names array rather than by
 * pointer, because realloc may move that array. find_file binary-searches the parts and is valid
 * only in the order find_name_clash leaves them; index_free releases all three arrays.
 */
#include "decomp32/package_directory.h"

#include <cstdlib>
#include <cstring>

#include "decomp32/package_format.h"

namespace decomp {

// A folder of an entry's name (its first `length` bytes) or the whole name (the file).
struct NamePart {
    // Index of the owning entry; its text starts at names + entry * kMaxNameLength.
    std::uint32_t entry;
    // Bytes of the text. A folder's text is the name up to but not including its separator, so
    // "DIR\FILE" gives the folder part "DIR" (3) and the file part "DIR\FILE" (8).
    std::uint8_t length;
    std::uint8_t is_file;
};

// One entry's stored bytes as the half-open range [start, end) of package offsets.
struct StoredRange {
    std::uint32_t start, end, entry;
};

namespace {

// Makes room for `need` elements, doubling; false when memory (or the address space of a
// 32-bit process) runs out.
template <typename T>
bool reserve(T*& items, std::size_t& capacity, std::size_t need) {
    if (need <= capacity) return true;
    std::size_t grown = capacity ? capacity * 2 : 64;
    if (grown < need) grown = need;
    // Refuses a size whose grown * sizeof(T) would wrap before realloc sees it.
    if (grown > std::size_t(-1) / sizeof(T)) return false;
    // On failure realloc leaves the old block in place, so items stays valid and owned until
    // index_free.
    void* p = std::realloc(items, grown * sizeof(T));
    if (!p) return false;
    items = static_cast<T*>(p);
    capacity = grown;
    return true;
}

// In place, no recursion, no extra memory: the index can be large.
template <typename T, typename Less>
void heap_sort(T* a, std::size_t n, Less less) {
    auto sift = [&](std::size_t root, std::size_t end) {
        for (;;) {
            std::size_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && less(a[child], a[child + 1])) ++child;
            if (!less(a[root], a[child])) return;
            const T t = a[root];
            a[root] = a[child];
            a[child] = t;
            root = child;
        }
    };
    // Builds a max-heap from the last parent down; the i-- > 0 form stops at 0 without wrapping
    // and does nothing for n of 0 or 1.
    for (std::size_t i = n / 2; i-- > 0;) sift(i, n);
    // Swaps the largest element to the end of the shrinking heap, so the array ends in ascending
    // order.
    for (std::size_t end = n; end > 1; --end) {
        const T t = a[0];
        a[0] = a[end - 1];
        a[end - 1] = t;
        sift(0, end - 1);
    }
}

// -1, 0, 1 as the folded texts of two parts compare.
int compare_text(const DirectoryIndex& d, const NamePart& a, const NamePart& b) {
    // Compares the common prefix first, then the shorter text sorts first, as a zero-padded string
    // compare would.
    const std::size_t n = a.length < b.length ? a.length : b.length;
    const int c = std::memcmp(d.names + std::size_t(a.entry) * kMaxNameLength,
                              d.names + std::size_t(b.entry) * kMaxNameLength, n);
    if (c) return c;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

}  // namespace

bool index_add(DirectoryIndex& d, std::uint32_t index, const char* name, std::uint32_t start, std::uint32_t end) {
    // Names sit in fixed 64-byte slots, so entries must be added from index 0 upward for every
    // slot before this one to hold a name.
    if (!reserve(d.names, d.name_capacity, (std::size_t(index) + 1) * kMaxNameLength)) return false;
    std::uint8_t* folded = d.names + std::size_t(index) * kMaxNameLength;
    std::memset(folded, 0, kMaxNameLength);
    std::size_t len = 0;
    // Stops at 64 bytes, so every length fits the one-byte length field.
    for (; name[len] && len < kMaxNameLength; ++len) {
        folded[len] = fold_name_byte(std::uint8_t(name[len]));
        if (folded[len] != '\\') continue;
        // Each separator closes a folder part whose text is everything before it.
        if (!reserve(d.parts, d.part_capacity, d.part_count + 1)) return false;
        d.parts[d.part_count++] = NamePart{index, std::uint8_t(len), 0};
    }
    if (!reserve(d.parts, d.part_capacity, d.part_count + 1)) return false;
    d.parts[d.part_count++] = NamePart{index, std::uint8_t(len), 1};
    // Empty ranges are left out, so an entry with no stored bytes can never be reported as
    // overlapping.
    if (end > start) {
        if (!reserve(d.ranges, d.range_capacity, d.range_count + 1)) return false;
        d.ranges[d.range_count++] = StoredRange{start, end, index};
    }
    return true;
}

bool find_name_clash(DirectoryIndex& d, EntryPair& pair, bool& folder_clash) {
    // Equal texts end up side by side, folders before the file.
    heap_sort(d.parts, d.part_count, [&](const NamePart& a, const NamePart& b) {
        const int c = compare_text(d, a, b);
        return c < 0 || (c == 0 && a.is_file < b.is_file);
    });
    for (std::size_t i = 0; i + 1 < d.part_count; ++i) {
        const NamePart& a = d.parts[i];
        const NamePart& b = d.parts[i + 1];
        // Two folders with the same text are one shared folder and allowed; a file against
        // anything with the same text is a clash. Since folders sort before files, a folder
        // against a file shows up where the run of equal texts turns from folders to files.
        if (!(a.is_file || b.is_file) || compare_text(d, a, b) != 0) continue;
        pair.first = a.entry < b.entry ? a.entry : b.entry;
        pair.second = a.entry < b.entry ? b.entry : a.entry;
        folder_clash = !(a.is_file && b.is_file);
        return true;
    }
    return false;
}

bool find_overlap(DirectoryIndex& d, EntryPair& pair) {
    heap_sort(d.ranges, d.range_count, [](const StoredRange& a, const StoredRange& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    // Sorted by start, any overlap shows between neighbours.
    for (std::size_t i = 0; i + 1 < d.range_count; ++i) {
        // Ranges are half-open: [10,20) then [20,30) touch but do not overlap; [10,20) then
        // [15,30) do.
        if (d.ranges[i].end <= d.ranges[i + 1].start) continue;
        const std::uint32_t a = d.ranges[i].entry, b = d.ranges[i + 1].entry;
        pair.first = a < b ? a : b;
        pair.second = a < b ? b : a;
        return true;
    }
    return false;
}

bool find_file(const DirectoryIndex& d, const char* name, std::uint32_t* entry) {
    std::uint8_t folded[kMaxNameLength];
    std::size_t len = 0;
    for (; name[len]; ++len) {
        if (len == kMaxNameLength) return false;  // longer than any entry's name
        folded[len] = fold_name_byte(std::uint8_t(name[len]));
    }
    // The first part not before the file `name`; folders sort before a file of the same text.
    auto before = [&](const NamePart& p) {
        const std::size_t n = p.length < len ? p.length : len;
        const int c = std::memcmp(d.names + std::size_t(p.entry) * kMaxNameLength, folded, n);
        if (c) return c < 0;
        if (p.length != len) return p.length < len;
        // For equal text and length, a folder part counts as before the file, matching the sort
        // order so the search lands on the file part.
        return p.is_file == 0;
    };
    std::size_t low = 0, high = d.part_count;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (before(d.parts[mid])) low = mid + 1;
        else high = mid;
    }
    // The lower bound can still be a longer text or a different name; only a file part with
    // exactly this text is a match.
    if (low == d.part_count) return false;
    const NamePart& p = d.parts[low];
    if (!p.is_file || p.length != len || std::memcmp(d.names + std::size_t(p.entry) * kMaxNameLength, folded, len))
        return false;
    *entry = p.entry;
    return true;
}

void index_free(DirectoryIndex& d) {
    std::free(d.names);
    std::free(d.parts);
    std::free(d.ranges);
    // Resets counts and capacities so the index can be filled again.
    d = DirectoryIndex{};
}

}  // namespace decomp
