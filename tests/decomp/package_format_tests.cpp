// The package layout: header and entry fields, name rules, disk placement, key derivation
// and the counter-mode cipher, checked against what docs/package-format.md states.
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decomp32/decomp32_api.h"
#include "decomp32/package_format.h"

namespace {

using namespace decomp;

// Builds an enciphered header for three entries whose fields carry distinct values, so each can be
// found by offset once encoded. The disk sizes are left at their defaults.
PackageHeader sample_header() {
    PackageHeader h;
    h.directory_enciphered = true;
    h.entry_count = 3;
    h.directory_crc = 0xA1B2C3D4;
    h.key_check = 0xBEEF;
    // Bytes 0x10..0x17 let the offset test find the nonce's first byte at header byte 19 and its
    // last at byte 26, so the nonce spans bytes 19..26.
    for (int i = 0; i < 8; ++i) h.directory_nonce[i] = std::uint8_t(0x10 + i);
    return h;
}

// Places the data right after the directory: data_start is kHeaderSize plus three entry sizes, and
// data_end adds packed_size. The span then equals packed_size exactly, which parse_entry requires;
// a packed size of 1199 against this span is refused.
PackageEntry sample_entry(const PackageHeader& h) {
    PackageEntry e;
    std::strcpy(e.name, "sub\\Setup.bin");
    e.crc = 0x11223344;
    // Packed fields: year offset 45 in bits 25 and up, month 1 in bits 21..24, day 12 in bits
    // 16..20, hour 13 in bits 11..15, minute 25 in bits 5..10, and 17 in bits 0..4 for 34 seconds.
    // All are in range, so dos_time_valid accepts it.
    e.dos_time = (45u << 25) | (1u << 21) | (12u << 16) | (13u << 11) | (25u << 5) | 17u;
    e.size = 5000;
    e.packed_size = 1200;
    e.packed_crc = 0x55667788;
    for (int i = 0; i < 8; ++i) e.nonce[i] = std::uint8_t(0xA0 + i);
    e.data_start = std::uint32_t(kHeaderSize + h.entry_count * kEntrySize);
    e.data_end = e.data_start + e.packed_size;
    return e;
}

// Header layout by offset: 0 flag, 1 entry count, 5 further-disk size, 9 disk-0 size, 13 magic, 17
// and 18 fixed bytes 1 and 0, 19 nonce, 27 directory CRC, 31 key check. All are little-endian, and
// the further size comes before the first.
TEST(PackageHeaderTest, FieldsSitAtTheirOffsets) {
    PackageHeader h = sample_header();
    h.first_disk_size = 1457664;
    h.further_disk_size = 1474560;
    std::uint8_t raw[kHeaderSize];
    encode_header(h, raw);
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(load_le32(raw + 1), 3u);
    EXPECT_EQ(load_le32(raw + 5), 1474560u);  // each further disk
    EXPECT_EQ(load_le32(raw + 9), 1457664u);  // disk 0
    EXPECT_EQ(std::memcmp(raw + 13, "KVPK", 4), 0);
    EXPECT_EQ(raw[17], 1);
    EXPECT_EQ(raw[18], 0);
    EXPECT_EQ(raw[19], 0x10);
    EXPECT_EQ(raw[26], 0x17);
    EXPECT_EQ(load_le32(raw + 27), 0xA1B2C3D4u);
    EXPECT_EQ(raw[31], 0xEF);
    EXPECT_EQ(raw[32], 0xBE);

    PackageHeader back;
    // parse_header returns null on success and a non-null result when it refuses, as the rejection
    // test shows.
    ASSERT_EQ(parse_header(raw, back), nullptr);
    EXPECT_TRUE(back.directory_enciphered);
    EXPECT_EQ(back.entry_count, 3u);
    EXPECT_EQ(back.first_disk_size, 1457664u);
    EXPECT_EQ(back.further_disk_size, 1474560u);
    EXPECT_EQ(back.directory_crc, 0xA1B2C3D4u);
    EXPECT_EQ(back.key_check, 0xBEEF);
    EXPECT_EQ(std::memcmp(back.directory_nonce, h.directory_nonce, 8), 0);
}

// The directory CRC starts over header bytes 0..26, the ones before its own field.
TEST(PackageHeaderTest, DirectoryCrcCoversTheHeaderUpToItsOwnField) {
    std::uint8_t raw[kHeaderSize];
    encode_header(sample_header(), raw);
    // directory_crc_start must equal zlib's CRC-32 of bytes 0..26. The loop flips bit 6 of each
    // byte in turn and expects the start value to change only for bytes below 27, so the stored
    // CRC and key check never feed into it.
    EXPECT_EQ(directory_crc_start(raw), std::uint32_t(crc32(0, raw, 27)));
    EXPECT_EQ(load_le32(raw + 27), 0xA1B2C3D4u);
    const std::uint32_t start = directory_crc_start(raw);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        std::uint8_t changed[kHeaderSize];
        std::memcpy(changed, raw, sizeof raw);
        changed[i] ^= 0x40;
        EXPECT_EQ(directory_crc_start(changed) != start, i < 27) << "byte " << i;
    }
}

TEST(PackageHeaderTest, RejectsWhatIsNotOurs) {
    std::uint8_t good[kHeaderSize];
    encode_header(sample_header(), good);
    PackageHeader h;
    struct Case {
        int offset;
        std::uint8_t value;
    } cases[] = {{0, 2}, {13, 'X'}, {16, 'x'}, {17, 2}, {18, 1}};
    for (const Case& c : cases) {
        std::uint8_t raw[kHeaderSize];
        std::memcpy(raw, good, sizeof raw);
        raw[c.offset] = c.value;
        EXPECT_NE(parse_header(raw, h), nullptr) << "offset " << c.offset;
    }
    // One disk size split, the other not; a further size of 0; a directory too big for disk 0.
    PackageHeader bad = sample_header();
    std::uint8_t raw[kHeaderSize];
    bad.first_disk_size = 5000;
    encode_header(bad, raw);
    EXPECT_NE(parse_header(raw, h), nullptr);
    bad.further_disk_size = 0;
    encode_header(bad, raw);
    EXPECT_NE(parse_header(raw, h), nullptr);
    bad.further_disk_size = 5000;
    // With three entries, disk 0 one byte shorter than header plus directory is refused. One byte
    // more makes the directory fit exactly and parsing succeeds.
    bad.first_disk_size = std::uint32_t(kHeaderSize + 3 * kEntrySize - 1);
    encode_header(bad, raw);
    EXPECT_NE(parse_header(raw, h), nullptr);
    bad.first_disk_size += 1;
    encode_header(bad, raw);
    EXPECT_EQ(parse_header(raw, h), nullptr);
}

// Entry layout: 0 name length, 1..64 name padded with zeros, 65 CRC, 69 DOS time, 73 size, 77
// packed size, 81 packed CRC, 85..92 nonce, 93 method, 94 data start, 98 data end, 102 disk, 103
// kind.
TEST(PackageEntryTest, FieldsSitAtTheirOffsets) {
    const PackageHeader h = sample_header();
    const PackageEntry e = sample_entry(h);
    std::uint8_t raw[kEntrySize];
    encode_entry(e, raw);
    EXPECT_EQ(raw[0], 13);
    EXPECT_EQ(std::memcmp(raw + 1, "sub\\Setup.bin", 13), 0);
    for (int i = 14; i <= 64; ++i) EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ(load_le32(raw + 65), e.crc);
    EXPECT_EQ(load_le32(raw + 69), e.dos_time);
    EXPECT_EQ(load_le32(raw + 73), 5000u);
    EXPECT_EQ(load_le32(raw + 77), 1200u);
    EXPECT_EQ(load_le32(raw + 81), e.packed_crc);
    EXPECT_EQ(raw[85], 0xA0);
    EXPECT_EQ(raw[92], 0xA7);
    EXPECT_EQ(raw[93], kMethodBzip2Blowfish);
    EXPECT_EQ(load_le32(raw + 94), e.data_start);
    EXPECT_EQ(load_le32(raw + 98), e.data_end);
    EXPECT_EQ(raw[102], 0);
    EXPECT_EQ(raw[103], 0);

    PackageEntry back;
    // parse_entry takes the header so it can check data placement against the end of the
    // directory, and the disk byte against whether the package is split.
    ASSERT_EQ(parse_entry(raw, h, back), nullptr);
    EXPECT_STREQ(back.name, e.name);
    EXPECT_EQ(back.size, e.size);
    EXPECT_EQ(back.data_end, e.data_end);
    EXPECT_EQ(std::memcmp(back.nonce, e.nonce, 8), 0);
}

TEST(PackageEntryTest, RejectsInconsistentFields) {
    const PackageHeader h = sample_header();
    std::uint8_t good[kEntrySize];
    encode_entry(sample_entry(h), good);
    // Copies the good entry, applies one change and returns parse_entry's result, so each
    // expectation tests a single altered field.
    auto parse_with = [&](auto change) {
        std::uint8_t raw[kEntrySize];
        std::memcpy(raw, good, sizeof raw);
        change(raw);
        PackageEntry e;
        return parse_entry(raw, h, e);
    };
    // Lengths 0 and 65 sit just outside the accepted 1..64.
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[0] = 0; }), nullptr);
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[0] = 65; }), nullptr);
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[40] = 'x'; }), nullptr);  // bytes after the name
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[93] = 2; }), nullptr);    // method
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[103] = 2; }), nullptr);   // kind
    EXPECT_NE(parse_with([](std::uint8_t* r) { r[102] = 1; }), nullptr);   // disk of an unsplit package
    EXPECT_NE(parse_with([](std::uint8_t* r) { store_le32(r + 69, 0); }), nullptr);  // date 0 is no date
    // A packed size of 1199 no longer matches the 1200-byte span from data_start to data_end.
    EXPECT_NE(parse_with([](std::uint8_t* r) { store_le32(r + 77, 1199); }), nullptr);
    EXPECT_NE(parse_with([](std::uint8_t* r) { store_le32(r + 98, load_le32(r + 94) - 1); }), nullptr);
    EXPECT_NE(parse_with([](std::uint8_t* r) {
                  // Data placed over the directory.
                  store_le32(r + 94, 100);
                  store_le32(r + 98, 1300);
              }),
              nullptr);
    EXPECT_NE(parse_with([](std::uint8_t* r) {
                  // Nothing stored yet a size.
                  store_le32(r + 77, 0);
                  store_le32(r + 98, load_le32(r + 94));
              }),
              nullptr);
    // Keeps the length at 13 but adds a dot-dot component.
    EXPECT_NE(parse_with([](std::uint8_t* r) { std::memcpy(r + 1, "sub\\..\\tup.bin", 13); }), nullptr);
    // Kind 1 is accepted where kind 2 was refused, so only one byte was at fault in the earlier
    // case.
    EXPECT_EQ(parse_with([](std::uint8_t* r) { r[103] = 1; }), nullptr);
}

TEST(PackageNameTest, AcceptsRelativeNames) {
    // 64 bytes is the longest name accepted; 65 is refused below.
    const std::string longest(64, 'n');
    // Device names count only as a whole stem, so console, com10, lpt and con1.txt pass. Bytes
    // above 0x7F pass, and dots inside a component pass unless the component is just one or two
    // dots.
    for (const char* name : {"Setup.bin", "a", "sub\\file.txt", "sub/dir/file", "x.y.z", "console", "com10",
                             "lpt", "con1.txt", "\xe4\xf6\xfc.txt", "..a", "a..b", ".hidden", longest.c_str()})
        EXPECT_EQ(check_entry_name(name, std::strlen(name)), nullptr) << name;
}

TEST(PackageNameTest, RefusesNamesThatEscapeOrThatWindowsForbids) {
    // Refused: leading separators, drive prefixes, dot and dot-dot components, empty components,
    // reserved characters and control bytes, device stems in any case with or without extension in
    // any folder, components ending in dot or space, and the console names.
    for (const char* name : {"\\abs", "/abs", "C:x", "C:\\x", "a\\..\\..\\b", "..", ".", "a\\.\\b", "..\\x", "a\\\\b",
                             "a/", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "a:stream", "a\tb", "a\x7f",
                             "con", "CON.txt", "sub\\nul", "Aux.dat", "prn", "com1", "LPT9.log", "name.", "name ",
                             "dir.\\x", "conin$", "x\\CONOUT$"})
        EXPECT_NE(check_entry_name(name, std::strlen(name)), nullptr) << name;
    const std::string long_name(65, 'n');
    EXPECT_NE(check_entry_name(long_name.c_str(), long_name.size()), nullptr);
    // An empty name is refused as well.
    EXPECT_NE(check_entry_name("", 0), nullptr);
}

// Windows reads COM and LPT with a superscript 1, 2 or 3 (code page 1252) as ports too.
TEST(PackageNameTest, RefusesPortNamesWithSuperscriptDigits) {
    // The device check ignores case, looks at each folder component and drops the extension even
    // after a trailing space, as COM with a superscript and a space before .log shows.
    for (const char* name : {"COM\xb9", "com\xb2", "LPT\xb3", "lpt\xb9.txt", "sub\\Com\xb2.dat", "COM\xb3 .log",
                             "LPT\xb2\\x"})
        EXPECT_NE(check_entry_name(name, std::strlen(name)), nullptr) << name;
    // Other superscripts or longer names are no devices.
    for (const char* name : {"COM\xb4", "COM\xb9\xb9", "xCOM\xb9", "\xb9\xb2\xb3", "COM\xb9" "0.txt"})
        EXPECT_EQ(check_entry_name(name, std::strlen(name)), nullptr) << name;
}

// same_file_name ignores case for ASCII and for the code page 1252 letter pairs listed and treats
// both separators alike. It neither expands sharp s nor trims trailing spaces. Each pair is
// checked both ways to show the comparison is symmetric.
TEST(PackageNameTest, NamesCompareAsWindowsComparesThem) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"Setup.bin", "setup.BIN", true},
        {"sub\\File.txt", "SUB/file.txt", true},
        {"\xc4rger.txt", "\xe4RGER.TXT", true},  // A and a with diaeresis
        {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff", true},  // S, OE, Z with caron, Y with diaeresis
        {"\xde\xd0", "\xfe\xf0", true},  // thorn, eth
        {"\xd7", "\xf7", false},  // multiplication and division signs are no letters
        {"\xdf", "SS", false},
        {"a", "ab", false},
        {"ab", "a", false},
        {"a.txt", "a.txt ", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file_name(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(same_file_name(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(PackageNameTest, WorkFilesOfAChangeInAnyFolderAndCase) {
    // Matches only the whole last path component, after either separator and with case ignored.
    // Prefixes, suffixes, a folder of that name and a shortened extension do not match.
    for (const char* name : {kChangeWorkFile, kChangeOldFile, "PATCH.TMP", "sub\\Patch.Old", "a/b/patch.tmp"})
        EXPECT_TRUE(is_change_work_file(name)) << name;
    for (const char* name : {"patch.tmp.txt", "mypatch.tmp", "patch.tmp\\x", "patch", "sub\\patch.ol"})
        EXPECT_FALSE(is_change_work_file(name)) << name;
}

TEST(PackageDateTest, OnlyRealDatesAndTimes) {
    // Mirrors the DOS layout with seconds halved. Years 1980..2107 fill the 7-bit field. Seconds
    // 60 give field value 30, which fits in five bits yet is refused by range. 2000 is a leap year
    // and 2100 is not, so the century rule is applied.
    auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
        return std::uint32_t((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2);
    };
    EXPECT_TRUE(dos_time_valid(pack(1980, 1, 1, 0, 0, 0)));
    EXPECT_TRUE(dos_time_valid(pack(2107, 12, 31, 23, 59, 58)));
    EXPECT_TRUE(dos_time_valid(pack(2024, 2, 29, 12, 0, 0)));
    EXPECT_TRUE(dos_time_valid(pack(2000, 2, 29, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 2, 29, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2100, 2, 29, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 4, 31, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 0, 1, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 13, 1, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 1, 0, 12, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 1, 1, 24, 0, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 1, 1, 0, 60, 0)));
    EXPECT_FALSE(dos_time_valid(pack(2023, 1, 1, 0, 0, 60)));
}

TEST(PackageDiskTest, OffsetsMapToDisksAndBack) {
    PackageHeader h;
    // Starts both outputs at 9 so the test sees them overwritten.
    unsigned disk = 9;
    std::uint64_t at = 9;
    // With default disk sizes every offset stays on disk 0 unchanged.
    ASSERT_TRUE(locate_offset(h, 123456789, disk, at));
    EXPECT_EQ(disk, 0u);
    EXPECT_EQ(at, 123456789u);
    h.first_disk_size = 100;
    h.further_disk_size = 50;
    // With 100 and 50, disk is 0 below 100, else 1 + (offset - 100) / 50. For example, 151 gives 1
    // + 51 / 50 = 2 at position 1. The last offset, 12849, gives disk 255.
    const std::uint64_t offsets[] = {0, 99, 100, 149, 150, 151, 100 + 50 * 254 + 49};
    const unsigned disks[] = {0, 0, 1, 1, 2, 2, 255};
    const std::uint64_t within[] = {0, 99, 0, 49, 0, 1, 49};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(locate_offset(h, offsets[i], disk, at)) << offsets[i];
        EXPECT_EQ(disk, disks[i]) << offsets[i];
        EXPECT_EQ(at, within[i]) << offsets[i];
    }
    // Offset 12850 would be disk 256, beyond one byte, so locate_offset fails.
    EXPECT_FALSE(locate_offset(h, 100 + 50 * 255, disk, at));  // disk 256 cannot be named
}

TEST(PackageDiskTest, PathPatternTakesTheDiskNumber) {
    // Each %d takes the decimal disk number, and any other percent sequence stays as written. The
    // result plus its terminator must fit: abc5 needs 5 bytes and fits 5, while abc15 and abcde
    // need 6.
    char out[32];
    ASSERT_TRUE(format_disk_path("C:\\setup\\disk%d.lib", 3, out, sizeof out));
    EXPECT_STREQ(out, "C:\\setup\\disk3.lib");
    ASSERT_TRUE(format_disk_path("%d\\part%d", 12, out, sizeof out));
    EXPECT_STREQ(out, "12\\part12");
    ASSERT_TRUE(format_disk_path("C:\\tmp\\data.lib", 7, out, sizeof out));
    EXPECT_STREQ(out, "C:\\tmp\\data.lib");
    ASSERT_TRUE(format_disk_path("100%\\%x%", 255, out, sizeof out));
    EXPECT_STREQ(out, "100%\\%x%");
    EXPECT_TRUE(format_disk_path("abc%d", 5, out, 5));
    EXPECT_STREQ(out, "abc5");
    EXPECT_FALSE(format_disk_path("abc%d", 15, out, 5));
    EXPECT_FALSE(format_disk_path("abcde", 0, out, 5));
}

// The derivation as the format page writes it, computed with zlib's CRC-32.
TEST(PackageKeyTest, DerivationFollowsTheDocumentedRecipe) {
    // Word j is the CRC-32 of byte j followed by the seven key bytes, stored little-endian. This
    // gives 16 bytes of Blowfish key material, and derive_blowfish must yield the same P array and
    // S-boxes.
    const char* key = decomp::kPackageKey;
    ASSERT_EQ(std::strlen(key), 7u);
    std::uint8_t material[16];
    for (int j = 0; j < 4; ++j) {
        const Bytef prefix = Bytef(j);
        uLong c = crc32(0, &prefix, 1);
        c = crc32(c, reinterpret_cast<const Bytef*>(key), 7);
        store_le32(material + 4 * j, std::uint32_t(c));
    }
    Blowfish expected, derived;
    blowfish_set_key(expected, material, 16);
    derive_blowfish(key, derived);
    EXPECT_EQ(std::memcmp(expected.p, derived.p, sizeof expected.p), 0);
    EXPECT_EQ(std::memcmp(expected.s, derived.s, sizeof expected.s), 0);

    // The check value is the low 16 bits of left XOR right after enciphering an all-zero block.
    std::uint32_t l = 0, r = 0;
    blowfish_encrypt(expected, l, r);
    EXPECT_EQ(key_check_value(derived), std::uint16_t(l ^ r));

    Blowfish other;
    // Shows that the last of the seven bytes reaches the derivation.
    derive_blowfish("\x5b\xe7\x13\x9c\x2d\xa1\x75", other);  // last byte differs
    EXPECT_NE(std::memcmp(other.p, derived.p, sizeof other.p), 0);
}

TEST(PackageKeyTest, SharedKeyIsSevenNonZeroBytesAndNoWord) {
    // The key must be seven nonzero bytes, then a terminator, with fewer than four ASCII letters.
    const char* key = decomp::kPackageKey;
    int letters = 0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_NE(key[i], 0);
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ++letters;
    }
    EXPECT_EQ(key[7], 0);
    EXPECT_LT(letters, 4);
}

// A packer written from the format page alone needs the default key's bytes: the page's
// must be the program's.
TEST(PackageKeyTest, FormatPageGivesTheDefaultKeyBytes) {
    // The search starts at the line naming the default key, skips empty and backtick-led lines,
    // and takes hex numbers from the first line that yields any. Exactly seven must be found, and
    // each must match the program's key byte.
    std::ifstream page(std::string(KVR_SOURCE_DIR) + "/docs/package-format.md");
    ASSERT_TRUE(page);
    std::string line;
    bool after_mention = false;
    std::vector<unsigned> bytes;
    while (std::getline(page, line)) {
        if (line.find("default package key") != std::string::npos) after_mention = true;
        if (!after_mention || line.empty() || line[0] == '`') continue;
        std::istringstream hex(line);
        unsigned v = 0;
        while (hex >> std::hex >> v) bytes.push_back(v);
        if (!bytes.empty()) break;
    }
    ASSERT_EQ(bytes.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], std::uint8_t(decomp::kPackageKey[i])) << i;
}

TEST(PackageCipherTest, CounterModeHidesRepeatsAndAllowsRandomAccess) {
    Blowfish bf;
    derive_blowfish(decomp::kPackageKey, bf);
    // Read little-endian the counter starts at 0xFEFFFFFFFFFFFFFF, so block 2 wraps to 0 within
    // the 512 blocks of the 4096-byte buffer.
    const std::uint8_t nonce[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};  // the counter wraps
    std::vector<std::uint8_t> plain(4096, 0x41);
    std::vector<std::uint8_t> whole = plain;
    CtrCipher c;
    ctr_start(c, bf, nonce, 0);
    ctr_apply(c, whole.data(), whole.size());
    // Equal plain blocks give different cipher blocks.
    for (std::size_t b = 1; b < whole.size() / 8; ++b)
        ASSERT_NE(std::memcmp(whole.data(), whole.data() + 8 * b, 8), 0) << b;

    // Block i is E(nonce + i): the first block by hand.
    std::uint32_t l = 0xFEFFFFFF, r = 0xFFFFFFFF;  // nonce read little-endian: 0xFEFFFFFFFFFFFFFF
    // l holds the high counter word and r the low. The test expects keystream byte 0 from the top
    // of l and byte 7 from the bottom of r, each XORed with 0x41.
    blowfish_encrypt(bf, l, r);
    EXPECT_EQ(whole[0], std::uint8_t((l >> 24) ^ 0x41));
    EXPECT_EQ(whole[7], std::uint8_t(r ^ 0x41));

    // Pieces of any size, and a start in the middle, give the same stream.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> pieces = plain;
    ctr_start(c, bf, nonce, 0);
    for (std::size_t at = 0; at < pieces.size();) {
        const std::size_t n = std::min<std::size_t>(rng() % 23, pieces.size() - at);
        ctr_apply(c, pieces.data() + at, n);
        at += n;
    }
    EXPECT_EQ(pieces, whole);
    // Start 1 is mid-block, 7 is a block's last byte, 8 is a block edge and 1003 is byte 3 of
    // block 125.
    for (std::size_t start : {1u, 7u, 8u, 1003u}) {
        std::vector<std::uint8_t> tail(plain.begin() + start, plain.end());
        ctr_start(c, bf, nonce, start);
        ctr_apply(c, tail.data(), tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + start)) << start;
    }
    // Applying it again deciphers.
    ctr_start(c, bf, nonce, 0);
    ctr_apply(c, whole.data(), whole.size());
    EXPECT_EQ(whole, plain);
}

}  // namespace
