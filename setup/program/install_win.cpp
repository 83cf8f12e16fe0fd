/*
 * Installs the product's files into a folder and undoes a failed attempt. Install checks the
 * package, refuses when files in the destination are in use or the drive is short of space, and
 * creates the folder. It then copies each file under its staged name and writes the install list
 * the same way. After that it swaps everything into place, makes the shortcuts and writes the
 * Uninstall entry. Each step that changes something records itself in StepsDone, and Undo reverses
 * those records, latest first. The helpers above Install also serve the wizard and the silent run.
 */
#include "setup/program/install_win.h"

#include <shlobj.h>

#include <algorithm>

#include "setup/destination.h"
#include "setup/file_swap.h"
#include "setup/files_win.h"
#include "setup/install_list.h"
#include "setup/product.h"
#include "setup/registry_win.h"
#include "setup/shell_win.h"
#include "setup/uninstall_entry.h"
#include "setup/uninstall_plan.h"

namespace setup {

namespace {

// Limits how much of an install list is read, and is added to the space check as room for the list
// that gets written.
constexpr std::size_t kMaxListBytes = 64 * 1024;
// Progress while the files are copied; the rest is quick.
constexpr int kCopiedPercent = 90;

// Every name written into the destination: the payload, then the install list. These are the names
// that are staged, swapped in and checked for use.
std::vector<std::string> InstalledNames() {
    std::vector<std::string> names(kPayload.begin(), kPayload.end());
    names.push_back(kListFile);
    return names;
}

std::string ShortcutName() { return std::string(kProduct.name) + ".lnk"; }

// True only when the list could be read within the limit and parse_install_list reported no error;
// a missing or malformed list means the folder is not treated as an upgrade.
bool ReadList(const std::string& path, InstallList& list) {
    std::string text;
    return ReadSmallFile(path, kMaxListBytes, text) == ERROR_SUCCESS && parse_install_list(text, list) == nullptr;
}

// Everything one installation has done so far, to be undone if a later step fails.
struct StepsDone {
    // Only the folders CreateFolderTree made, so Undo leaves existing folders alone.
    std::vector<std::string> created_folders;
    bool staged = false;
    SwapRecord swap;
    // A shortcut that was already there is not listed, so Undo never deletes one the user had
    // before.
    std::vector<std::string> new_shortcuts;  // made where there was none before
    bool registry_written = false;
    KeySnapshot registry_before;
};

// Steps are undone in the reverse of the order Install does them: Uninstall entry, shortcuts,
// swapped files, staged files, then created folders.
void Undo(StepsDone& done, const std::string& destination, InstallSink& sink) {
    const FileOps ops = RealFileOps();
    if (done.registry_written && !RestoreKey(uninstall_key(kProduct.name), done.registry_before))
        sink.log("Could not put the Uninstall entry back as it was.");
    for (const std::string& link : done.new_shortcuts) RemoveFile(link);
    for (const std::string& name : roll_back(done.swap, ops))
        sink.log("Could not restore " + name + "; the earlier file is kept as " + name + kSavedSuffix + ".");
    if (done.staged) remove_staged(destination, InstalledNames(), ops);
    RemoveCreatedFolders(done.created_folders);
}

// Every failure path goes through here, so the message is set and the recorded steps are undone
// before kFailed is returned.
InstallResult Fail(StepsDone& done, const std::string& destination, InstallSink& sink, std::string& message,
                   const std::string& why) {
    message = why;
    Undo(done, destination, sink);
    return InstallResult::kFailed;
}

}  // namespace

std::vector<std::string> FilesInUse(const std::string& destination) {
    std::vector<std::string> names;
    for (const std::string& name : InstalledNames())
        if (FileInUse(path_in(destination, name))) names.push_back(name);
    return names;
}

// A running editor gets one plain sentence; otherwise each busy name is listed on its own indented
// line.
std::string InUseMessage(const std::string& destination, const std::vector<std::string>& names) {
    if (std::find(names.begin(), names.end(), std::string(kEditorFile)) != names.end())
        return std::string(kProduct.name) + " is running from " + destination + ". Close the editor, then click Retry.";
    std::string text = "Another program is using these files in " + destination + ":\r\n";
    for (const std::string& n : names) text += "\r\n    " + n;
    return text + "\r\n\r\nClose it, then click Retry.";
}

// A stale registry entry whose folder has lost its install list yields empty, so the caller moves
// on to the default destination.
std::string InstalledFolder() {
    const std::string folder = ReadKeyText(uninstall_key(kProduct.name), "InstallLocation");
    return !folder.empty() && PathExists(path_in(folder, kListFile)) ? folder : std::string();
}

// sizeof counts the terminating null of each suffix, hence the minus one; a 10-character name with
// a 4-character suffix gives 14.
std::size_t LongestInstalledName() {
    std::size_t longest = 0;
    for (const std::string& name : InstalledNames()) longest = std::max(longest, name.size());
    return longest + std::max(sizeof kStagedSuffix, sizeof kSavedSuffix) - 1;
}

InstallResult Install(const InstallChoice& choice, InstallSink& sink, std::string& message) {
    const std::string& dest = choice.destination;
    StepsDone done;
    sink.log(std::string("Installing ") + kProduct.name + " " + kProduct.version + " into " + dest);

    // The package first: nothing is touched when a file is missing from it.
    std::uint64_t total = 0;
    // Kept per file so the progress callback can add the sizes of files already copied.
    std::vector<std::uint64_t> sizes;
    for (const char* name : kPayload) {
        std::uint64_t size = 0;
        if (!FileSize(path_in(choice.work_folder, name), size))
            return Fail(done, dest, sink, message,
                        std::string("The setup file is incomplete: ") + name +
                            " is missing from it. Nothing was installed; please get the setup file again.");
        sizes.push_back(size);
        total += size;
    }

    // Checked before anything is written, so a busy file refuses the install with nothing to undo.
    const std::vector<std::string> in_use = FilesInUse(dest);
    if (!in_use.empty()) return Fail(done, dest, sink, message, InUseMessage(dest, in_use));

    std::uint64_t free_bytes = 0;
    // When FreeSpace itself fails, the check is skipped rather than refusing the install.
    if (FreeSpace(dest, free_bytes) && free_bytes < total + kMaxListBytes)
        return Fail(done, dest, sink, message,
                    "There is not enough free space for " + std::string(kProduct.name) + " on the drive of " + dest +
                        ": " + std::to_string(kilobytes(total + kMaxListBytes)) + " KB are needed, " +
                        std::to_string(kilobytes(free_bytes)) + " KB are free.");

    if (const DWORD error = CreateFolderTree(dest, done.created_folders))
        return Fail(done, dest, sink, message, "The folder " + dest + " cannot be created: " + ErrorText(error) + ".");

    InstallList earlier;
    const bool upgrade = ReadList(path_in(dest, kListFile), earlier);
    if (upgrade) sink.log("Replacing the installation of version " + earlier.version + " in that folder.");
    recover_interrupted(dest, InstalledNames(), RealFileOps());

    // Every file is written under its temporary name before anything is replaced.
    done.staged = true;
    std::uint64_t copied_before = 0;
    for (std::size_t i = 0; i < kPayload.size(); ++i) {
        const std::string name = kPayload[i];
        // bytes counts the current file only. With a total of 1000, a finished 600-byte file and
        // 200 bytes of the next, the bar shows (600+200)*90/1000 = 72. Returning false stops the
        // copy, and a zero total skips the division.
        const CopyProgress on_block = [&](std::uint64_t bytes) {
            if (sink.cancel && *sink.cancel) return false;
            if (total) sink.progress(static_cast<int>((copied_before + bytes) * kCopiedPercent / total));
            return true;
        };
        const DWORD error =
            CopyFileWithProgress(path_in(choice.work_folder, name), path_in(dest, name + kStagedSuffix), on_block);
        // The flag is looked at again because it may be set after the copy's last callback.
        if (error == ERROR_CANCELLED || (sink.cancel && *sink.cancel)) {
            Undo(done, dest, sink);
            sink.log("Cancelled; nothing was installed.");
            return InstallResult::kCancelled;
        }
        if (error)
            return Fail(done, dest, sink, message,
                        name + " cannot be written to " + dest + ": " + ErrorText(error) + ".");
        // Adds the size measured beforehand, so the next file's progress starts where this one
        // ended.
        copied_before += sizes[i];
        sink.log("Copied " + name + " (" + std::to_string(sizes[i]) + " bytes)");
    }

    InstallList list;
    list.product = kProduct.name;
    list.version = kProduct.version;
    list.files.assign(kPayload.begin(), kPayload.end());
    list.settings.push_back(kEditorSettingsFile);
    std::vector<std::string> links;
    // The same file name goes into the user's Programs folder and onto the desktop, whichever were
    // chosen.
    if (choice.start_menu_shortcut) links.push_back(path_in(UserFolder(CSIDL_PROGRAMS), ShortcutName()));
    if (choice.desktop_shortcut) links.push_back(path_in(UserFolder(CSIDL_DESKTOPDIRECTORY), ShortcutName()));
    list.shortcuts = links;
    list.registry_key = uninstall_key(kProduct.name);
    // The list is staged as well, so it is swapped in together with the files it describes.
    if (const DWORD error =
            WriteWholeFile(path_in(dest, std::string(kListFile) + kStagedSuffix), format_install_list(list)))
        return Fail(done, dest, sink, message,
                    std::string(kListFile) + " cannot be written to " + dest + ": " + ErrorText(error) + ".");

    std::string failed;
    // On failure `failed` names the file that could not be put in place.
    if (!swap_in(dest, InstalledNames(), RealFileOps(), done.swap, failed))
        return Fail(done, dest, sink, message,
                    failed + " in " + dest + " cannot be replaced. The installation there is unchanged.");
    sink.progress(kCopiedPercent + 3);

    const std::string editor = path_in(dest, kEditorFile);
    for (const std::string& link : links) {
        // Looked at before CreateShortcut so that only shortcuts this attempt created are recorded
        // for Undo.
        const bool existed = PathExists(link);
        const HRESULT hr = CreateShortcut(link, editor, kProduct.description);
        if (FAILED(hr))
            return Fail(done, dest, sink, message,
                        "The shortcut " + link + " cannot be made: " + ErrorText(static_cast<DWORD>(hr)) + ".");
        if (!existed) done.new_shortcuts.push_back(link);
        sink.log("Made the shortcut " + link);
    }

    // The snapshot is taken, and registry_written set, before the write, so a write that fails
    // partway is also restored.
    done.registry_before = SnapshotKey(list.registry_key);
    done.registry_written = true;
    if (const LONG error = WriteKeyValues(list.registry_key, uninstall_entry_values(kProduct, dest, total)))
        return Fail(
            done, dest, sink, message,
            "The entry in the list of programs cannot be written: " + ErrorText(static_cast<DWORD>(error)) + ".");
    sink.log("Wrote the entry HKEY_CURRENT_USER\\" + list.registry_key);

    // Past this point the new installation stands; what is left is tidying up.
    for (const std::string& name : commit(done.swap, RealFileOps()))
        sink.log("The earlier " + name + " stays behind as " + name + kSavedSuffix + ".");
    if (upgrade) {
        // Files named in the earlier list but not in the new one are removed.
        for (const std::string& name : files_dropped(earlier.files, list.files))
            if (RemoveFile(path_in(dest, name))) sink.log("Removed " + name + " of the earlier version");
        // A dropped shortcut is removed only when it still points into this folder; one that now
        // leads elsewhere is left alone.
        for (const std::string& link : files_dropped(earlier.shortcuts, list.shortcuts))
            if (is_inside_folder(ShortcutTarget(link), dest) && RemoveFile(link))
                sink.log("Removed the shortcut " + link);
    }
    sink.progress(100);
    sink.log("Installed.");
    return InstallResult::kDone;
}

}  // namespace setup
