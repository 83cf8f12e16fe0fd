// The swap that replaces an installation's files, on a file system in memory that can be made
// to fail at any one operation: whatever fails, the folder ends up wholly old or wholly new.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "setup/destination.h"
#include "setup/file_swap.h"

namespace setup {
namespace {

using Files = std::map<std::string, std::string>;  // path -> contents

// Files in memory. Operation number `fail_at` (counting renames and removals from 0) fails.
struct MemoryFiles {
    Files files;
    int operations = 0;
    int fail_at = -1;

    bool next_fails() { return operations++ == fail_at; }

    FileOps ops() {
        return FileOps{
            [this](const std::string& p) { return files.count(p) > 0; },
            [this](const std::string& from, const std::string& to) {
                if (next_fails() || !files.count(from) || files.count(to)) return false;
                files[to] = files[from];
                files.erase(from);
                return true;
            },
            [this](const std::string& p) {
                if (next_fails()) return false;
                return files.erase(p) > 0;
            },
        };
    }
};

const std::string kFolder = "C:\\Apps\\KVR Tools";
const std::vector<std::string> kNames = {"KVR_ZPL.exe", "Guide.txt", "Uninstall.exe", "Uninstall.lst"};

std::string at(const std::string& name) { return path_in(kFolder, name); }

// An installation of `version` with the user's file beside it, and the next version staged.
Files upgrade_start(const std::vector<std::string>& installed) {
    Files f;
    for (const std::string& n : installed) f[at(n)] = "old " + n;
    for (const std::string& n : kNames) f[at(n + kStagedSuffix)] = "new " + n;
    f[at("pcxdir.txt")] = "\"C:\\tiles\"\r\n";
    return f;
}

Files finished(const Files& start, const std::vector<std::string>& names, const char* which) {
    Files f;
    for (const auto& [path, contents] : start) {
        if (path.find(kStagedSuffix) == std::string::npos && contents.rfind("old ", 0) != 0) f[path] = contents;
    }
    for (const std::string& n : names) {
        const auto old_file = start.find(at(n));
        if (std::string(which) == "new")
            f[at(n)] = "new " + n;
        else if (old_file != start.end())
            f[at(n)] = old_file->second;
    }
    return f;
}

// The whole replacement as the setup program runs it: swap, then commit; on failure the
// staged files are removed again.
bool replace_all(MemoryFiles& fs) {
    SwapRecord record;
    std::string failed;
    if (!swap_in(kFolder, kNames, fs.ops(), record, failed)) {
        remove_staged(kFolder, kNames, fs.ops());
        return false;
    }
    commit(record, fs.ops());
    return true;
}

TEST(FileSwap, FreshInstallAndUpgrade) {
    for (const std::vector<std::string>& installed : {std::vector<std::string>{}, kNames}) {
        MemoryFiles fs;
        fs.files = upgrade_start(installed);
        const Files start = fs.files;
        ASSERT_TRUE(replace_all(fs));
        EXPECT_EQ(fs.files, finished(start, kNames, "new")) << installed.size();
    }
}

TEST(FileSwap, AnyOneFailureLeavesTheOldInstallationWhole) {
    // An upgrade over a partial earlier installation (one file missing), failing at every
    // possible operation in turn.
    const std::vector<std::string> installed = {"KVR_ZPL.exe", "Guide.txt", "Uninstall.lst"};
    int failures_tried = 0;
    for (int fail_at = 0;; ++fail_at) {
        MemoryFiles fs;
        fs.files = upgrade_start(installed);
        const Files start = fs.files;
        fs.fail_at = fail_at;
        SwapRecord record;
        std::string failed;
        const bool swapped = swap_in(kFolder, kNames, fs.ops(), record, failed);
        if (fs.operations <= fail_at) {
            // Nothing failed: this and all later fail_at values are the plain success.
            ASSERT_TRUE(swapped);
            break;
        }
        ++failures_tried;
        ASSERT_FALSE(swapped) << fail_at;
        EXPECT_THAT(kNames, ::testing::Contains(failed));
        remove_staged(kFolder, kNames, fs.ops());
        EXPECT_EQ(fs.files, finished(start, kNames, "old")) << "failing operation " << fail_at;
    }
    // Seven operations: three files saved, four placed.
    EXPECT_EQ(failures_tried, 7);
}

TEST(FileSwap, RollBackAfterALaterFailure) {
    // Everything swapped, then something after the swap (the registry) failed.
    MemoryFiles fs;
    fs.files = upgrade_start(kNames);
    const Files start = fs.files;
    SwapRecord record;
    std::string failed;
    ASSERT_TRUE(swap_in(kFolder, kNames, fs.ops(), record, failed));
    EXPECT_TRUE(roll_back(record, fs.ops()).empty());
    EXPECT_EQ(fs.files, finished(start, kNames, "old"));
    EXPECT_TRUE(record.steps.empty());
}

TEST(FileSwap, WhatCouldNotBeRestoredIsNamed) {
    MemoryFiles fs;
    fs.files = upgrade_start(kNames);
    SwapRecord record;
    std::string failed;
    ASSERT_TRUE(swap_in(kFolder, kNames, fs.ops(), record, failed));
    // Roll back visits the names last to first: the first operation removes the placed list.
    fs.fail_at = fs.operations;
    EXPECT_THAT(roll_back(record, fs.ops()), ::testing::ElementsAre("Uninstall.lst"));
    EXPECT_EQ(fs.files[at("Uninstall.lst")], "new Uninstall.lst");
    EXPECT_EQ(fs.files[at(std::string("Uninstall.lst") + kSavedSuffix)], "old Uninstall.lst");
    EXPECT_EQ(fs.files[at("KVR_ZPL.exe")], "old KVR_ZPL.exe");
}

TEST(FileSwap, LeftoversOfAnInterruptedRunAreTidied) {
    MemoryFiles fs;
    // Stopped halfway: KVR_ZPL.exe moved aside but the new one not yet in place; Guide.txt
    // replaced, its old copy still there; a staged file left over.
    fs.files[at(std::string("KVR_ZPL.exe") + kSavedSuffix)] = "old KVR_ZPL.exe";
    fs.files[at("Guide.txt")] = "new Guide.txt";
    fs.files[at(std::string("Guide.txt") + kSavedSuffix)] = "old Guide.txt";
    fs.files[at(std::string("Uninstall.exe") + kStagedSuffix)] = "new Uninstall.exe";
    fs.files[at("Uninstall.exe")] = "old Uninstall.exe";
    fs.files[at("notes.kvr-old")] = "the user's";
    recover_interrupted(kFolder, kNames, fs.ops());
    EXPECT_EQ(fs.files, (Files{{at("KVR_ZPL.exe"), "old KVR_ZPL.exe"},
                               {at("Guide.txt"), "new Guide.txt"},
                               {at("Uninstall.exe"), "old Uninstall.exe"},
                               {at("notes.kvr-old"), "the user's"}}));
}

}  // namespace
}  // namespace setup
