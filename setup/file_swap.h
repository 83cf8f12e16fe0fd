// Replacing the files of an installation all together or not at all. New files are first
// written under temporary names beside the old ones (NAME.kvr-new); the swap then renames each
// old file out of the way (NAME.kvr-old) and the new one into place; on any failure every
// step is undone. Only after everything else has worked are the old files removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace setup {

// The file operations the swap is made of, so that it can run on any file system.
struct FileOps {
    std::function<bool(const std::string& path)> exists;
    std::function<bool(const std::string& from, const std::string& to)> rename;  // never replaces `to`
    std::function<bool(const std::string& path)> remove;
};

inline constexpr char kStagedSuffix[] = ".kvr-new";
inline constexpr char kSavedSuffix[] = ".kvr-old";

// What a swap has done so far, name by name, in order.
struct SwapRecord {
    struct Step {
        std::string name;
        bool saved = false;   // the earlier NAME is now NAME.kvr-old
        bool placed = false;  // NAME.kvr-new is now NAME
    };
    std::string folder;
    std::vector<Step> steps;
};

// Puts each staged file of `names` in place. When a step fails, what was done is undone,
// `failed` names the file and the result is false.
bool swap_in(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops, SwapRecord& record,
             std::string& failed);

// Undoes a swap: every placed file removed, every saved file back under its name. Returns the
// names that could not be restored (their earlier file is then left as NAME.kvr-old).
std::vector<std::string> roll_back(SwapRecord& record, const FileOps& ops);

// Ends a swap: the saved earlier files are removed. Returns the names whose earlier file
// stayed behind as NAME.kvr-old.
std::vector<std::string> commit(SwapRecord& record, const FileOps& ops);

// Removes the staged files of `names` that exist.
void remove_staged(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops);

// Tidies what an interrupted earlier run left in `folder`: a NAME.kvr-old without its NAME is
// put back; other NAME.kvr-old and NAME.kvr-new files of `names` are removed.
void recover_interrupted(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops);

}  // namespace setup
