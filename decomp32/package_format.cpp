/*
 * Converts the package header and directory entries to and from their fixed byte layouts, checking
 * each field as it is read. Alongside are the rules for entry names (what may be written below a
 * folder, how Windows folds names for comparison, and the names of a change's work files), the
 * packed DOS date check, the mapping of package offsets to disks and disk file names, and the
 * Blowfish key derivation and counter-mode keystream. ctr_start must run before ctr_apply. It
 * positions the stream at any byte offset, and ctr_apply keeps the unused part of the current
 * block, so a stream can be processed in pieces of any size.
 */
#include "decomp32/package_format.h"

#include <cstring>
#include <initializer_list>

#include "decomp32/crc32.h"

namespace decomp {

void encode_header(const PackageHeader& h, std::uint8_t out[kHeaderSize]) {
    // Byte layout: 0 enciphered flag, 1 entry count, 5 further disk size, 9 first disk size, 13
    // signature, 17 version, 18 reserved zero, 19 nonce, 27 directory CRC, 31 key check.
    std::memset(out, 0, kHeaderSize);
    out[0] = h.directory_enciphered ? 1 : 0;
    store_le32(out + 1, h.entry_count);
    store_le32(out + 5, h.further_disk_size);
    store_le32(out + 9, h.first_disk_size);
    std::memcpy(out + 13, kSignature, 4);
    out[17] = kFormatVersion;
    out[18] = 0;
    std::memcpy(out + 19, h.directory_nonce, 8);
    store_le32(out + kHeaderCrcSpan, h.directory_crc);
    // The key check is stored little-endian in two bytes.
    out[31] = std::uint8_t(h.key_check);
    out[32] = std::uint8_t(h.key_check >> 8);
}

const char* parse_header(const std::uint8_t in[kHeaderSize], PackageHeader& h) {
    // Checks the signature first and then the version, so a file that is not a package is reported
    // as such rather than as damaged.
    if (std::memcmp(in + 13, kSignature, 4) != 0) return "not a package (no signature)";
    if (in[17] != kFormatVersion) return "package of an unknown format version";
    // The flag byte must be 0 or 1, and byte 18 must be zero.
    if (in[0] > 1 || in[18] != 0) return "package header damaged";
    h.directory_enciphered = in[0] == 1;
    h.entry_count = load_le32(in + 1);
    h.further_disk_size = load_le32(in + 5);
    h.first_disk_size = load_le32(in + 9);
    std::memcpy(h.directory_nonce, in + 19, 8);
    h.directory_crc = load_le32(in + kHeaderCrcSpan);
    h.key_check = std::uint16_t(in[31] | in[32] << 8);
    const bool first_split = h.first_disk_size != kNotSplit;
    const bool further_split = h.further_disk_size != kNotSplit;
    // The two disk sizes are either both kNotSplit or both real; a further size of 0 is refused
    // because locate_offset divides by it.
    if (first_split != further_split || (first_split && h.further_disk_size == 0))
        return "package header damaged (disk sizes)";
    // Header and directory lie on disk 0.
    if (first_split && std::uint64_t(kHeaderSize) + std::uint64_t(h.entry_count) * kEntrySize > h.first_disk_size)
        return "package header damaged (directory does not fit on disk 0)";
    return nullptr;
}

std::uint32_t directory_crc_start(const std::uint8_t header[kHeaderSize]) {
    // Only bytes 0..26 go in: the CRC field at 27 cannot cover itself, and the key check after it
    // is left out too.
    return crc32_update(0, header, kHeaderCrcSpan);
}

void encode_entry(const PackageEntry& e, std::uint8_t out[kEntrySize]) {
    std::memset(out, 0, kEntrySize);
    // Names longer than 64 bytes are cut. The rest of the name area stays zero from the memset,
    // which parse_entry requires.
    std::size_t len = std::strlen(e.name);
    if (len > kMaxNameLength) len = kMaxNameLength;
    out[0] = std::uint8_t(len);
    std::memcpy(out + 1, e.name, len);
    // Entry layout: 0 name length, 1..64 name, 65 CRC, 69 time, 73 size, 77 packed size, 81 packed
    // CRC, 85 nonce, 93 method, 94 data start, 98 data end, 102 disk, 103 kind.
    store_le32(out + 65, e.crc);
    store_le32(out + 69, e.dos_time);
    store_le32(out + 73, e.size);
    store_le32(out + 77, e.packed_size);
    store_le32(out + 81, e.packed_crc);
    std::memcpy(out + 85, e.nonce, 8);
    out[93] = e.method;
    store_le32(out + 94, e.data_start);
    store_le32(out + 98, e.data_end);
    out[102] = e.disk;
    out[103] = e.kind;
}

const char* parse_entry(const std::uint8_t in[kEntrySize], const PackageHeader& h, PackageEntry& e) {
    const std::size_t len = in[0];
    if (len == 0 || len > kMaxNameLength) return "bad file name length";
    // Every byte after the name up to byte 64 must be zero, so each entry has exactly one byte
    // form.
    for (std::size_t i = 1 + len; i <= kMaxNameLength; ++i)
        if (in[i] != 0) return "bad file name padding";
    std::memcpy(e.name, in + 1, len);
    e.name[len] = '\0';
    // The name rules are checked before any other field.
    if (const char* bad = check_entry_name(e.name, len)) return bad;
    e.crc = load_le32(in + 65);
    e.dos_time = load_le32(in + 69);
    e.size = load_le32(in + 73);
    e.packed_size = load_le32(in + 77);
    e.packed_crc = load_le32(in + 81);
    std::memcpy(e.nonce, in + 85, 8);
    e.method = in[93];
    e.data_start = load_le32(in + 94);
    e.data_end = load_le32(in + 98);
    e.disk = in[102];
    e.kind = in[103];
    if (e.method != kMethodBzip2Blowfish) return "unknown storage method";
    if (e.kind != kKindPlain && e.kind != kKindChange) return "unknown entry kind";
    if (!dos_time_valid(e.dos_time)) return "bad date or time";
    // An end before the start would wrap the subtraction, so it is refused first.
    if (e.data_end < e.data_start || e.data_end - e.data_start != e.packed_size) return "bad data range";
    // The sum is taken in 64 bits because entry_count * 104 can exceed 32 bits.
    if (e.data_start < kHeaderSize + std::uint64_t(h.entry_count) * kEntrySize) return "data overlaps the directory";
    // Nothing to unpack is stored as nothing.
    if (e.packed_size == 0 && (e.size != 0 || e.crc != 0 || e.packed_crc != 0)) return "bad data range";
    unsigned disk = 0;
    std::uint64_t in_disk = 0;
    // The stored disk must be the one locate_offset gives for the first byte. For example, with
    // 1000 bytes on disk 0 and 500 on each later disk, data_start 1200 lies on disk 1 at offset
    // 200.
    if (!locate_offset(h, e.data_start, disk, in_disk) || disk != e.disk) return "bad disk number";
    // The last byte must also fall on a possible disk; an empty range has no last byte and is not
    // checked.
    if (e.packed_size && !locate_offset(h, std::uint64_t(e.data_end) - 1, disk, in_disk)) return "bad data range";
    return nullptr;
}

namespace {

// True only when s, uppercased in ASCII, has exactly len bytes equal to upper: ("con", 3, "CON")
// holds, ("co", 2, "CON") does not.
bool equals_upper(const char* s, std::size_t len, const char* upper) {
    std::size_t i = 0;
    for (; i < len && upper[i]; ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return i == len && upper[i] == '\0';
}

// The digits Windows reads after COM and LPT: 1..9 and, in code page 1252, the superscripts
// 1, 2 and 3.
bool is_port_digit(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '1' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

// CON, PRN, AUX, NUL, COM1..9, LPT1..9, alone or before an extension: Windows opens the
// device instead of a file.
bool is_device_name(const char* comp, std::size_t len) {
    // Only the part before the first '.' is tested, with trailing spaces dropped, so "nul .txt" is
    // tested as "nul".
    std::size_t base = 0;
    while (base < len && comp[base] != '.') ++base;
    while (base > 0 && comp[base - 1] == ' ') --base;
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : kDevices)
        if (equals_upper(comp, base, d)) return true;
    // Requires exactly one port character after COM or LPT: "com1.log" matches, while "COM10" and
    // "COM0" do not.
    if (base == 4 && (equals_upper(comp, 3, "COM") || equals_upper(comp, 3, "LPT")) && is_port_digit(comp[3]))
        return true;
    return false;
}

}  // namespace

const char* check_entry_name(const char* name, std::size_t len) {
    if (len == 0 || len > kMaxNameLength) return "bad file name length";
    std::size_t start = 0;
    // Runs up to i == len so that the last component is also checked, at the end of the name.
    for (std::size_t i = 0; i <= len; ++i) {
        const bool end = i == len || name[i] == '\\' || name[i] == '/';
        if (!end) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 32 || c == 127) return "file name with a control character";
            // The ':' test covers both drive prefixes such as "C:" and stream names.
            if (c == ':') return "file name with a drive or stream (':')";
            if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
                return "file name with a character Windows forbids";
            continue;
        }
        const std::size_t clen = i - start;
        const char* comp = name + start;
        // An empty first component means the name starts with a separator; later empty ones come
        // from doubled or trailing separators.
        if (clen == 0) return start == 0 ? "absolute file name" : "file name with an empty folder name";
        if ((clen == 1 && comp[0] == '.') || (clen == 2 && comp[0] == '.' && comp[1] == '.'))
            return "file name with '.' or '..'";
        // Windows drops trailing dots and spaces from a name, so such names are refused.
        if (comp[clen - 1] == '.' || comp[clen - 1] == ' ') return "file name ending in '.' or space";
        if (is_device_name(comp, clen)) return "file name of a device";
        start = i + 1;
    }
    return nullptr;
}

std::uint8_t fold_name_byte(std::uint8_t c) {
    // Folding '/' to '\' lets index_add and same_file_name treat both separators alike.
    if (c == '/') return '\\';
    if (c >= 'a' && c <= 'z') return std::uint8_t(c - 0x20);
    // Code page 1252: s, oe and z with caron, y with diaeresis, and the Latin-1 letters
    // (not the division sign).
    if (c == 0x9A || c == 0x9C || c == 0x9E) return std::uint8_t(c - 0x10);
    if (c == 0xFF) return 0x9F;
    // For example, 0xE9 folds to 0xC9.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return std::uint8_t(c - 0x20);
    return c;
}

bool same_file_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Zero folds only to zero, and no other byte folds to zero, so names of different lengths
        // differ where the shorter one ends.
        if (fold_name_byte(std::uint8_t(*a)) != fold_name_byte(std::uint8_t(*b))) return false;
        if (!*a) return true;
    }
}

bool is_change_work_file(const char* name) {
    const char* base = name;
    // base points just after the last separator of either kind: "DATA\Patch.TMP" gives
    // "Patch.TMP", which folds equal to kChangeWorkFile.
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return same_file_name(base, kChangeWorkFile) || same_file_name(base, kChangeOldFile);
}

bool change_work_name(const char* name, const char* work, char* out, std::size_t size) {
    std::size_t folder = 0;  // up to and with the last separator
    for (std::size_t i = 0; name[i]; ++i)
        if (name[i] == '\\' || name[i] == '/') folder = i + 1;
    const std::size_t work_length = std::strlen(work);
    // Example: "DATA\GAME.EXE" with "patch.tmp" needs 5 + 9 + 1 = 15 bytes and gives
    // "DATA\patch.tmp", keeping the entry's own separator.
    if (folder + work_length + 1 > size) return false;
    std::memcpy(out, name, folder);
    // Copies work_length + 1 bytes to bring the terminating zero along.
    std::memcpy(out + folder, work, work_length + 1);
    return true;
}

bool dos_time_valid(std::uint32_t t) {
    // Fields: bits 0-4 seconds/2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month, 25-31 years
    // after 1980.
    const unsigned seconds2 = t & 31, minutes = (t >> 5) & 63, hours = (t >> 11) & 31;
    const unsigned day = (t >> 16) & 31, month = (t >> 21) & 15;
    const unsigned year = 1980 + ((t >> 25) & 127);
    if (seconds2 > 29 || minutes > 59 || hours > 23 || month < 1 || month > 12 || day < 1) return false;
    // February allows 29 days here; the leap-year test below refuses the 29th in common years.
    static const unsigned char kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1]) return false;
    // Gregorian rule: 2000 is a leap year, but 2100, which the 7-bit year can reach, is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

bool locate_offset(const PackageHeader& h, std::uint64_t offset, unsigned& disk, std::uint64_t& in_disk) {
    if (!package_is_split(h)) {
        disk = 0;
        in_disk = offset;
        return true;
    }
    // Disk 0 holds first_disk_size bytes, and each later disk holds further_disk_size.
    if (offset < h.first_disk_size) {
        disk = 0;
        in_disk = offset;
        return true;
    }
    const std::uint64_t rest = offset - h.first_disk_size;
    // Example: first 1000, further 500, offset 2600: rest is 1600, so disk is 1 + 3 = 4 and
    // in_disk is 100.
    const std::uint64_t d = 1 + rest / h.further_disk_size;
    // Disk numbers must fit the one-byte disk field.
    if (d >= kMaxDisks) return false;
    disk = unsigned(d);
    in_disk = rest % h.further_disk_size;
    return true;
}

bool format_disk_path(const char* pattern, unsigned disk, char* out, std::size_t size) {
    char digits[12];
    std::size_t nd = 0;
    // The digits are gathered least significant first and written out in reverse.
    do {
        digits[nd++] = char('0' + disk % 10);
        disk /= 10;
    } while (disk);
    std::size_t o = 0;
    for (std::size_t i = 0; pattern[i]; ++i) {
        // Only "%d" is replaced, and a lone '%' is copied as is; reading pattern[i + 1] is safe
        // because pattern[i] is not the terminator. For example, "game.%d" with disk 12 gives
        // "game.12".
        if (pattern[i] == '%' && pattern[i + 1] == 'd') {
            for (std::size_t k = nd; k > 0; --k) {
                // The o + 1 >= size test keeps one byte free for the terminating zero.
                if (o + 1 >= size) return false;
                out[o++] = digits[k - 1];
            }
            ++i;
            continue;
        }
        if (o + 1 >= size) return false;
        out[o++] = pattern[i];
    }
    // Reached with size 0 only when the pattern is empty, since otherwise the loop has already
    // returned false; nothing may then be written.
    if (size == 0) return false;
    out[o] = '\0';
    return true;
}

void derive_blowfish(const char* package_key, Blowfish& bf) {
    const std::size_t len = std::strlen(package_key);
    std::uint8_t key[16];
    // Four CRC-32s of the key text, each first seeded with the CRC of the single byte j (0..3),
    // fill the 16-byte Blowfish key in little-endian order.
    for (std::uint8_t j = 0; j < 4; ++j) {
        std::uint32_t crc = crc32_update(0, &j, 1);
        crc = crc32_update(crc, reinterpret_cast<const std::uint8_t*>(package_key), len);
        store_le32(key + 4 * j, crc);
    }
    blowfish_set_key(bf, key, sizeof key);
}

std::uint16_t key_check_value(const Blowfish& bf) {
    std::uint32_t l = 0, r = 0;
    // Enciphers the zero block and folds both halves into 16 bits.
    blowfish_encrypt(bf, l, r);
    return std::uint16_t(l ^ r);
}

void ctr_start(CtrCipher& c, const Blowfish& bf, const std::uint8_t nonce[8], std::uint64_t stream_offset) {
    std::uint64_t n = 0;
    // Reads the nonce bytes from last to first, so byte 0 ends up least significant
    // (little-endian).
    for (int i = 7; i >= 0; --i) n = n << 8 | nonce[i];
    c.bf = &bf;
    // Whole blocks before stream_offset are skipped by advancing the counter alone.
    c.counter = n + stream_offset / 8;
    // A used value of 8 marks the pad as spent, so the next ctr_apply produces a fresh block.
    c.used = 8;
    const unsigned skip = unsigned(stream_offset % 8);
    // A partial block is reached by applying the keystream to skip dummy bytes, which produces
    // that block's pad and consumes its first bytes. For offset 13: counter becomes nonce + 1,
    // skip is 5, and the next real byte uses pad[5].
    if (skip) {
        std::uint8_t dummy[8] = {};
        ctr_apply(c, dummy, skip);
    }
}

namespace {

inline void next_pad(CtrCipher& c) {
    // The counter's high half is the left Blowfish half. Each half gives its bytes most
    // significant first, the same order as the block loop in ctr_apply.
    std::uint32_t l = std::uint32_t(c.counter >> 32), r = std::uint32_t(c.counter);
    blowfish_encrypt(*c.bf, l, r);
    c.pad[0] = std::uint8_t(l >> 24);
    c.pad[1] = std::uint8_t(l >> 16);
    c.pad[2] = std::uint8_t(l >> 8);
    c.pad[3] = std::uint8_t(l);
    c.pad[4] = std::uint8_t(r >> 24);
    c.pad[5] = std::uint8_t(r >> 16);
    c.pad[6] = std::uint8_t(r >> 8);
    c.pad[7] = std::uint8_t(r);
    // The counter moves past the block just made, and used 0 marks all 8 pad bytes as fresh.
    ++c.counter;
    c.used = 0;
}

}  // namespace

void ctr_apply(CtrCipher& c, std::uint8_t* data, std::size_t n) {
    // Leftover pad bytes are used first. If the data runs out before they do, i == n and the block
    // loop is skipped, so whole blocks start only on a fresh counter.
    std::size_t i = 0;
    while (i < n && c.used < 8) data[i++] ^= c.pad[c.used++];
    // Whole blocks: one cipher call per 8 bytes, no per-byte bookkeeping.
    while (n - i >= 8) {
        // Yields the same bytes next_pad would, so splitting the data into different pieces gives
        // the same output.
        std::uint32_t l = std::uint32_t(c.counter >> 32), r = std::uint32_t(c.counter);
        blowfish_encrypt(*c.bf, l, r);
        ++c.counter;
        data[i + 0] ^= std::uint8_t(l >> 24);
        data[i + 1] ^= std::uint8_t(l >> 16);
        data[i + 2] ^= std::uint8_t(l >> 8);
        data[i + 3] ^= std::uint8_t(l);
        data[i + 4] ^= std::uint8_t(r >> 24);
        data[i + 5] ^= std::uint8_t(r >> 16);
        data[i + 6] ^= std::uint8_t(r >> 8);
        data[i + 7] ^= std::uint8_t(r);
        i += 8;
    }
    if (i < n) {
        // The tail makes a new pad and keeps its unused bytes in c.pad for the next call.
        next_pad(c);
        while (i < n) data[i++] ^= c.pad[c.used++];
    }
}

}  // namespace decomp
