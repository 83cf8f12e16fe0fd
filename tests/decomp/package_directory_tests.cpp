// The rules between directory entries: one file per name as Windows compares names, no file
// where another entry needs a folder, no shared stored bytes.
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decomp32/package_directory.h"

namespace {

using decomp::DirectoryIndex;
using decomp::EntryPair;

// start and end bound an entry's stored bytes with end exclusive: ranges 100–200 and 200–300 only
// touch. The name-only tests leave both at 0.
struct Entry {
    std::string name;
    std::uint32_t start = 0, end = 0;
};

struct Clash {
    bool found = false;
    EntryPair pair;
    bool folder = false;
};

// Entry numbers are positions in entries. Each add is checked but the search runs anyway, and the
// index is freed before the result is returned.
Clash name_clash(const std::vector<Entry>& entries) {
    DirectoryIndex d;
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(decomp::index_add(d, std::uint32_t(i), entries[i].name.c_str(), entries[i].start, entries[i].end));
    Clash c;
    // find_name_clash fills pair and folder only through the Clash, which keeps plain numbers and
    // stays valid after index_free.
    c.found = decomp::find_name_clash(d, c.pair, c.folder);
    decomp::index_free(d);
    return c;
}

Clash overlap(const std::vector<Entry>& entries) {
    DirectoryIndex d;
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(decomp::index_add(d, std::uint32_t(i), entries[i].name.c_str(), entries[i].start, entries[i].end));
    Clash c;
    c.found = decomp::find_overlap(d, c.pair);
    decomp::index_free(d);
    return c;
}

TEST(PackageDirectoryTest, DistinctNamesAndSharedFoldersAreFine) {
    // "A\\d\\e" and "a\\d\\f" share a folder regardless of case. "ab" and "a.b" are distinct
    // names, not folders of "a".
    const Clash c = name_clash({{"a\\b"}, {"a\\c"}, {"ab"}, {"a.b"}, {"A\\d\\e"}, {"b\\a"}, {"a\\d\\f"}, {"Setup.bin"}});
    EXPECT_FALSE(c.found);
}

TEST(PackageDirectoryTest, SameNameInAnyCaseOrSeparatorIsOneFile) {
    struct Case {
        std::vector<Entry> entries;
        std::uint32_t first, second;
    } cases[] = {
        {{{"x"}, {"a.txt"}, {"y"}, {"a.txt"}}, 1, 3},
        {{{"README"}, {"readme"}}, 0, 1},
        {{{"Sub\\File.txt"}, {"other"}, {"sub/file.TXT"}}, 0, 2},
        {{{"\xc4rger.txt"}, {"\xe4rger.TXT"}}, 0, 1},
        {{{"z"}, {"b"}, {"B"}, {"c"}, {"C"}}, 1, 2},  // the first pair in name order
    };
    for (const Case& k : cases) {
        const Clash c = name_clash(k.entries);
        ASSERT_TRUE(c.found) << k.entries[k.first].name;
        EXPECT_FALSE(c.folder);
        EXPECT_EQ(c.pair.first, k.first);
        EXPECT_EQ(c.pair.second, k.second);
    }
}

TEST(PackageDirectoryTest, AFileWhereAnotherEntryNeedsAFolder) {
    struct Case {
        std::vector<Entry> entries;
        std::uint32_t first, second;
    } cases[] = {
        {{{"a"}, {"a\\b"}}, 0, 1},
        {{{"A\\b\\c"}, {"x"}, {"a\\B"}}, 0, 2},  // a\b is a file and a folder
        {{{"d\\e\\f\\g"}, {"D/E"}}, 0, 1},
    };
    for (const Case& k : cases) {
        const Clash c = name_clash(k.entries);
        ASSERT_TRUE(c.found) << k.entries[k.first].name;
        EXPECT_TRUE(c.folder);
        EXPECT_EQ(c.pair.first, k.first);
        EXPECT_EQ(c.pair.second, k.second);
    }
}

// Against a plain set of names and folders, on many random directories with few letters (so
// that clashes are common) and both cases.
TEST(PackageDirectoryTest, FindsAClashExactlyWhenThereIsOne) {
    // Seed 4 makes the 3000 rounds the same on every run, so a failing round number can be
    // replayed.
    std::mt19937 rng(4);
    int with = 0, without = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round has 1 to 12 entries of 1 to 3 parts. Each part is 1 or 2 letters from a–c in
        // either case, joined by either separator.
        std::vector<Entry> entries(1 + rng() % 12);
        for (Entry& e : entries) {
            const int parts = 1 + int(rng() % 3);
            for (int p = 0; p < parts; ++p) {
                if (p) e.name += rng() % 2 ? '\\' : '/';
                const int letters = 1 + int(rng() % 2);
                for (int l = 0; l < letters; ++l) e.name += char((rng() % 2 ? 'a' : 'A') + rng() % 3);
            }
        }
        // Upper-cased with '\': files and folders by their text.
        std::map<std::string, int> files, folders;
        bool expected = false;
        for (const Entry& e : entries) {
            std::string key;
            // The model key upper-cases letters and turns '/' into '\\'. Every prefix ending
            // before a '\\' counts as a folder. For example, "a/B\\c" gives key "A\\B\\C" with
            // folders "A" and "A\\B".
            for (char ch : e.name) key += ch == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(ch)));
            for (std::size_t k = 0; k < key.size(); ++k)
                if (key[k] == '\\') ++folders[key.substr(0, k)];
            ++files[key];
        }
        for (const auto& [key, count] : files)
            if (count > 1 || folders.count(key)) expected = true;
        const Clash c = name_clash(entries);
        ASSERT_EQ(c.found, expected) << "round " << round;
        if (c.found) {
            // Only the order and range of the pair are checked here, not which of several clashes
            // is reported.
            ASSERT_LT(c.pair.first, c.pair.second);
            ASSERT_LT(c.pair.second, entries.size());
        }
        (expected ? with : without) += 1;
    }
    // Both outcomes must occur over 300 times in 3000 rounds, so neither branch of the comparison
    // goes untested.
    EXPECT_GT(with, 300);
    EXPECT_GT(without, 300);
}

TEST(PackageDirectoryTest, FindsAFileByItsName) {
    const std::vector<Entry> entries = {{"sub\\patch.tmp"}, {"Sub\\Game.dat"}, {"x"}, {"deep\\er\\f"}};
    DirectoryIndex d;
    for (std::size_t i = 0; i < entries.size(); ++i)
        ASSERT_TRUE(decomp::index_add(d, std::uint32_t(i), entries[i].name.c_str(), 0, 0));
    EntryPair pair;
    bool folder = false;
    // There is no clash here: "sub" and "Sub" are one shared folder. So the lookups below run on a
    // valid directory.
    ASSERT_FALSE(decomp::find_name_clash(d, pair, folder));
    struct Case {
        const char* name;
        bool found;
        std::uint32_t entry;
    } cases[] = {{"SUB/PATCH.TMP", true, 0}, {"sub\\game.DAT", true, 1}, {"X", true, 2}, {"deep\\er\\F", true, 3},
                 {"sub", false, 0},  // a folder, not a file
                 {"deep\\er", false, 0}, {"sub\\patch.old", false, 0}, {"", false, 0}, {"y", false, 0}};
    for (const Case& c : cases) {
        // entry starts at 99 and is checked only when the lookup reports success.
        std::uint32_t entry = 99;
        EXPECT_EQ(decomp::find_file(d, c.name, &entry), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(entry, c.entry) << c.name;
        }
    }
    const std::string long_name(65, 'x');
    std::uint32_t entry = 0;
    // A name of 65 characters matches no entry and comes back as not found.
    EXPECT_FALSE(decomp::find_file(d, long_name.c_str(), &entry));
    decomp::index_free(d);
}

TEST(PackageDirectoryTest, StoredRangesMayTouchButNotOverlap) {
    EXPECT_FALSE(overlap({{"a", 100, 200}, {"b", 200, 300}, {"c", 300, 301}}).found);
    // Ranges are judged by value, not by their order in the directory: the later entry here ends
    // where the earlier one starts.
    EXPECT_FALSE(overlap({{"a", 300, 400}, {"b", 100, 300}}).found);
    // Empty files store nothing, wherever they say.
    EXPECT_FALSE(overlap({{"a", 100, 200}, {"e", 150, 150}, {"f", 150, 150}}).found);
    struct Case {
        std::vector<Entry> entries;
        std::uint32_t first, second;
    } cases[] = {
        {{{"a", 100, 200}, {"b", 100, 200}}, 0, 1},                    // the same bytes
        {{{"a", 100, 200}, {"b", 199, 300}}, 0, 1},                    // one byte in common
        {{{"a", 500, 600}, {"b", 100, 1000}}, 0, 1},                   // one inside the other
        {{{"a", 100, 150}, {"b", 300, 400}, {"c", 350, 360}}, 1, 2},   // not neighbours in the directory
        {{{"a", 900, 950}, {"b", 100, 200}, {"c", 150, 180}}, 1, 2},
    };
    for (const Case& k : cases) {
        const Clash c = overlap(k.entries);
        ASSERT_TRUE(c.found);
        EXPECT_EQ(c.pair.first, k.first);
        EXPECT_EQ(c.pair.second, k.second);
    }
}

TEST(PackageDirectoryTest, ManyEntriesInAnyOrder) {
    // 50,000 files of one byte each, stored back to back but listed shuffled; then one range
    // made to reach one byte into its neighbour.
    const std::uint32_t n = 50000;
    std::vector<Entry> entries(n);
    // The names "f0" to "f49999" are distinct, and file i occupies exactly byte 1000+i. The
    // shuffle leaves neither index order nor storage order to lean on.
    for (std::uint32_t i = 0; i < n; ++i) entries[i] = {"f" + std::to_string(i), 1000 + i, 1001 + i};
    std::shuffle(entries.begin(), entries.end(), std::mt19937(9));
    EXPECT_FALSE(name_clash(entries).found);
    EXPECT_FALSE(overlap(entries).found);
    // The file stored at 30000 is found by its start, because the shuffle moved it. Growing it by
    // one byte makes it reach the file starting at 30001.
    const auto longer = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.start == 30000; });
    ASSERT_NE(longer, entries.end());
    longer->end += 1;
    const Clash c = overlap(entries);
    ASSERT_TRUE(c.found);
    const auto neighbour = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.start == 30001; });
    const std::uint32_t a = std::uint32_t(longer - entries.begin()), b = std::uint32_t(neighbour - entries.begin());
    // The expected pair is the two shuffled positions, lower first.
    EXPECT_EQ(c.pair.first, std::min(a, b));
    EXPECT_EQ(c.pair.second, std::max(a, b));
}

}  // namespace
