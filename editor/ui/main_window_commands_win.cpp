// The editor's commands (the buttons Load File, Save File, Exit and REPLACE, a file dropped
// on the window), start-up and the file named on the command line. Undo and redo are in
// main_window_history_win.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/data/kvr_file.h"
#include "editor/ui/file_dialog_win.h"
#include "editor/ui/folder_lists_win.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/main_window_win.h"
#include "editor/ui/pcxdir_file.h"
#include "editor/ui/replace_dialog_win.h"
#include "editor/ui/save_file_win.h"

namespace kvr::ui {

namespace {

const char kFileFilter[] = "KVR_ZPL.DAT|kvr_zpl*.dat";

std::string PathInFolder(const std::string& folder, const char* name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

// The Load and Save dialog (`cmdiag`): starts with the last name chosen and keeps the new one.
std::string AskDataFileName(EditorState& e, FileDialogKind kind, const char* title) {
    FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = kFileFilter;
    request.file_name = e.cmdiag_file_name;
    request.default_extension = "dat";
    const std::string name = AskFileName(e.frm_main, request);
    if (!name.empty()) e.cmdiag_file_name = name;
    return name;
}

// Asked before the table is loaded over or the program ends: IDYES, IDNO or IDCANCEL.
int AskSaveQuestion(const EditorState& e) {
    return MessageBoxA(e.frm_main, "Do you wish to save this file?", kProgramTitle,
                       MB_YESNOCANCEL | MB_ICONSTOP | MB_DEFBUTTON1);
}

}  // namespace

void LoadCommand(EditorState& e) {
    if (e.file_loaded) {
        const int answer = AskSaveQuestion(e);
        if (answer == IDCANCEL) return;
        // A failed save stops here, so the edits it was meant to keep are not loaded over.
        if (answer == IDYES && SaveCommand(e) == SaveOutcome::Failed) return;
    }
    const std::string name = AskDataFileName(e, FileDialogKind::Open, "Load File");
    if (name.empty()) return;
    Load_File(e, name);
}

SaveOutcome SaveCommand(EditorState& e) {
    const std::string name = AskDataFileName(e, FileDialogKind::Save, "Save As");
    if (name.empty()) return SaveOutcome::Cancelled;
    // The counts go into the image only: a failed save leaves the table as it was.
    const std::vector<std::uint8_t> image = build_save_image(e.table);
    std::string reason;
    if (!WriteDataFileSafely(name, image.data(), reason)) {
        ShowError(e, "Unable to save " + name + ".  " + reason + "  The file was not changed.");
        return SaveOutcome::Failed;
    }
    e.saved.remember(e.table);
    ReadBackSavedFile(e, name);
    return SaveOutcome::Saved;
}

bool ConfirmUnsavedEdits(EditorState& e) {
    if (!e.saved.differs(e.table)) return true;
    const int answer = AskSaveQuestion(e);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return SaveCommand(e) == SaveOutcome::Saved;
    return true;
}

// As the Load command asks, the question comes whenever a file is loaded. There is no Load
// dialog to cancel afterwards, so a save that does not happen after Yes (a cancelled dialog
// too) stops the load: the edits are not loaded over.
void LoadDroppedFileCommand(EditorState& e, const std::string& path) {
    if (e.file_loaded) {
        const int answer = AskSaveQuestion(e);
        if (answer == IDCANCEL) return;
        if (answer == IDYES && SaveCommand(e) != SaveOutcome::Saved) return;
    }
    e.cmdiag_file_name = path;
    Load_File(e, path);
}

void ExitCommand(EditorState& e) {
    if (!ConfirmUnsavedEdits(e)) return;
    write_pcxdir_file(PathInFolder(e.program_folder, kPcxDirFileName), DirList_GetPath(e.dir_pcx));
    DestroyWindow(e.frm_main);
}

// The Find & Replace dialog changes the table in place and redraws nothing here.
void ReplaceCommand(EditorState& e) {
    ReplaceDialogData data{e.frm_main, &e.table, CurrentTile(e)};
    ShowReplaceDialog(data);
}

void StartUp(EditorState& e) {
    const auto folder = read_pcxdir_file(PathInFolder(e.program_folder, kPcxDirFileName));
    if (folder && DirList_SetPath(e.dir_pcx, *folder)) return;
    DirList_SetPath(e.dir_pcx, DriveList_GetDrive(e.drv_pcx) + "\\");
}

bool MainWindow_LoadChosenFile(HWND window, const std::string& path) {
    EditorState* e = EditorStateOf(window);
    if (e == nullptr) return false;
    e->cmdiag_file_name = path;
    return Load_File(*e, path);
}

}  // namespace kvr::ui
