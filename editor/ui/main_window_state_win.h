// What the main window keeps for the whole run, and the small questions every part of it
// asks of that state. Made when the window is created and kept in it (GWLP_USERDATA): every
// handler is handed the state of the window the message came to.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "editor/data/edit_history.h"
#include "editor/data/object_table.h"
#include "editor/data/saved_image.h"
#include "editor/ui/fonts_win.h"
#include "editor/ui/marker_geometry.h"

namespace kvr::ui {

struct EditorState {
    // The controls, by their names.
    HWND frm_main = nullptr;
    HWND img_pcxfile = nullptr;
    HWND cmd_load = nullptr, cmd_save = nullptr, cmd_exit = nullptr, cmd_replace = nullptr;
    HWND dir_pcx = nullptr, drv_pcx = nullptr;
    HWND cbo_tile = nullptr, cbo_objecttype = nullptr;
    HWND txt_currobject = nullptr, upd_currobject = nullptr;
    HWND chk_inuse = nullptr;
    HWND txt_x = nullptr, upd_x = nullptr, txt_y = nullptr, upd_y = nullptr;
    HWND txt_orientation = nullptr, upd_orientation = nullptr;
    std::array<HWND, kSlotCount> object{};
    HWND objectSEL = nullptr, objectUNSEL = nullptr;
    EditorFonts fonts;

    ObjectTable table;
    bool file_loaded = false;
    short previous_selection = 0;
    // The text each of txt_x, txt_y and txt_orientation held when it last read as a number;
    // text that is no number is replaced by it.
    std::array<std::string, 3> last_valid_text = {"0", "0", "0"};
    std::string program_folder;
    std::string cmdiag_file_name = "KVR_ZPL.dat";  // the dialog starts with the last name chosen

    // Undo and unsaved edits (main_window_history_win.cpp).
    EditHistory history;
    SavedImage saved;          // the file as last loaded or saved
    ObjectTable action_start;  // the table when the running user action began
    StepPlace action_place;    // the tile and object it began at
    int action_depth = 0;      // messages of the running user action on the stack
};

// The state of a main window; null for any other window.
EditorState* EditorStateOf(HWND window);

int CurrentTile(const EditorState& e);    // -1 before a tile is chosen
int CurrentObject(const EditorState& e);  // the slot upd_currobject shows
// The top left corner of the tile picture in the window's client area.
MarkerPlace PicturePlace(const EditorState& e);
// Where markers out of sight are kept: objectSEL's place, below the client area.
MarkerPlace ParkingPlace(const EditorState& e);
void ShowError(const EditorState& e, const std::string& text);

}  // namespace kvr::ui
