// The parts of the main window, one file each, all working on the window's EditorState:
//   main_window_win.cpp           the window class, its procedure and one handler per message
//   main_window_layout_win.cpp    the control table and the creation of the controls
//   main_window_display_win.cpp   the display and load routines
//   main_window_events_win.cpp    the handlers of the controls' events
//   main_window_commands_win.cpp  the editor's commands and start-up
//   main_window_history_win.cpp   user actions as undo steps, and showing an undone step
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "editor/ui/main_window_state_win.h"
#include "editor/ui/picture_box_win.h"

namespace kvr::ui {

// --- layout ----------------------------------------------------------------------------------

// Creates every control of frm_main, the markers included, in its start-up state.
bool CreateMainWindowControls(EditorState& e);

// --- display and load ---------------------------------------------------------------------

// Puts the markers of `tile`'s objects in use over the picture (the others out of sight),
// above it in slot order, and the current object's marker with the selected picture.
void Place_Markers(EditorState& e, int tile);
// Shows slot `slot` of `tile` in the editing controls; each control's own handler runs.
void Show_Object(EditorState& e, int tile, int slot);
// Load_File starts an empty undo history; the Save command's read-back of the file it wrote
// keeps the history, the packing folded into its steps.
bool Load_File(EditorState& e, const std::string& path);
bool ReadBackSavedFile(EditorState& e, const std::string& path);

// --- control events ----------------------------------------------------------------------------

// The three boxes with a spinner each that edit the current object.
enum class PositionField { X, Y, Orientation };

void OnInUseClick(EditorState& e);
// upd_currobject's value changed.
void OnSelectionChange(EditorState& e);
// upd_currobject was stepped or set: its value goes into its box, then the selection follows.
void OnCurrentObjectSpin(EditorState& e);
void OnTileChoice(EditorState& e);
void OnTypeChoice(EditorState& e);
void OnMarkerRightClick(EditorState& e, int slot);
void OnBoxChange(EditorState& e, PositionField f);
void OnSpinChange(EditorState& e, PositionField f);
// An arrow of a position spinner, before the spinner moves. True: the step was taken here
// and the spinner's own is to be cancelled.
bool OnSpinStep(EditorState& e, HWND spin, const NMUPDOWN& step);
void OnPictureClick(EditorState& e, const PictureBoxMouse& mouse);
// The mouse moved with the left button held since a press on the picture.
void OnPictureDrag(EditorState& e, const PictureBoxMouse& mouse);

// --- commands ------------------------------------------------------------------------------------

enum class SaveOutcome { Cancelled, Failed, Saved };

void LoadCommand(EditorState& e);
SaveOutcome SaveCommand(EditorState& e);
// Asks the save question first when the table holds unsaved edits.
void ExitCommand(EditorState& e);
void ReplaceCommand(EditorState& e);
void UndoCommand(EditorState& e);
void RedoCommand(EditorState& e);
// A file dropped on the window: the Load command with the name from the drop.
void LoadDroppedFileCommand(EditorState& e, const std::string& path);
// Before unsaved edits would be dropped (Exit, the end of the session): the save question.
// True when the caller may go on: nothing unsaved, No, or Yes and a save that succeeded.
bool ConfirmUnsavedEdits(EditorState& e);
// The remembered picture folder, else the root of the drive list's drive.
void StartUp(EditorState& e);

// --- user actions and undo ----------------------------------------------------------------------

// Changes of one group at one object join one undo step until something seals the history:
// the keystrokes typed into one box while it keeps the focus, the moves of one drag.
enum StepGroup : int { kNoGroup = 0, kTypingX, kTypingY, kTypingOrientation, kDrag };

// One message from the user is one user action, and what it changes in the table one undo
// step: the handlers that a control's change sets off run inside the message that set them
// off. Begin before handling a message, End after it; End looks the state up again through
// the window, which the message may have closed.
void BeginUserAction(EditorState& e);
void EndUserAction(HWND window, StepGroup group);
// What the table holds now is no change of the user's (a file read, an undone step shown).
void RestartUserAction(EditorState& e);
// The boxes' own undo (Ctrl+Z while typing) reaches only as far back as the typing: after
// any other change it would bring back a value that is no longer the one before.
void ForgetTyping(EditorState& e, HWND except = nullptr);
// An undone or redone step: its tile and object chosen as the user chooses them, the object
// shown and the markers laid out from the table.
void ShowStep(EditorState& e, StepPlace place);

}  // namespace kvr::ui
