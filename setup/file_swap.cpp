/*
 * Carries out the swap as a series of renames and removals through the caller's FileOps, so it
 * holds no files of its own. swap_in fills a SwapRecord step by step. roll_back undoes that record
 * in reverse order, or commit finishes it by deleting the saved files, and each of them empties
 * the record afterwards. remove_staged and recover_interrupted work from names alone, for staged
 * files left over and for old files left by a run that was cut off.
 */
#include "setup/file_swap.h"

#include "setup/destination.h"

namespace setup {

namespace {

// Each helper appends the suffix to the name before joining, giving "folder\NAME.kvr-new" or
// "folder\NAME.kvr-old".
std::string staged(const std::string& folder, const std::string& name) { return path_in(folder, name + kStagedSuffix); }
std::string saved(const std::string& folder, const std::string& name) { return path_in(folder, name + kSavedSuffix); }

}  // namespace

bool swap_in(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops, SwapRecord& record,
             std::string& failed) {
    // The record is reset so that a roll_back after a failure sees only this call's steps.
    record = SwapRecord{folder, {}};
    for (const std::string& name : names) {
        // The step is recorded before any rename, so a failure midway still leaves it for
        // roll_back, and its flags tell how far it got.
        record.steps.push_back({name, false, false});
        SwapRecord::Step& step = record.steps.back();
        const std::string target = path_in(folder, name);
        if (ops.exists(target)) {
            // A rename never replaces its target, so a NAME.kvr-old left by an earlier run makes
            // this fail; recover_interrupted clears such leftovers.
            if (!ops.rename(target, saved(folder, name))) {
                failed = name;
                roll_back(record, ops);
                return false;
            }
            step.saved = true;
        }
        if (!ops.rename(staged(folder, name), target)) {
            failed = name;
            roll_back(record, ops);
            return false;
        }
        step.placed = true;
    }
    return true;
}

std::vector<std::string> roll_back(SwapRecord& record, const FileOps& ops) {
    std::vector<std::string> stuck;
    for (auto step = record.steps.rbegin(); step != record.steps.rend(); ++step) {
        const std::string target = path_in(record.folder, step->name);
        bool clear = true;
        // The placed file must be gone before the saved one can be renamed back, because rename
        // does not replace; if removal fails, clear stays false and the name is reported as stuck.
        if (step->placed) clear = ops.remove(target);
        if (step->saved && !(clear && ops.rename(saved(record.folder, step->name), target)))
            stuck.push_back(step->name);
    }
    record.steps.clear();
    return stuck;
}

std::vector<std::string> commit(SwapRecord& record, const FileOps& ops) {
    std::vector<std::string> left;
    for (const SwapRecord::Step& step : record.steps)
        if (step.saved && !ops.remove(saved(record.folder, step.name))) left.push_back(step.name);
    record.steps.clear();
    return left;
}

void remove_staged(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops) {
    for (const std::string& name : names) {
        const std::string path = staged(folder, name);
        if (ops.exists(path)) ops.remove(path);
    }
}

void recover_interrupted(const std::string& folder, const std::vector<std::string>& names, const FileOps& ops) {
    for (const std::string& name : names) {
        const std::string old_file = saved(folder, name);
        if (ops.exists(old_file)) {
            // With NAME missing, the old file was moved aside and nothing took its place, so it is
            // put back; with NAME present, the old copy is dropped and the present file kept.
            if (!ops.exists(path_in(folder, name)))
                ops.rename(old_file, path_in(folder, name));
            else
                ops.remove(old_file);
        }
    }
    // Leftover staged files are cleared last, whatever became of the saved ones.
    remove_staged(folder, names, ops);
}

}  // namespace setup
