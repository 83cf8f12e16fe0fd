// The controls of frm_main: one table, created in its order (which is the Tab order), then
// the lists' entries and the 66 markers.
#include <windows.h>
#include <commctrl.h>

#include "editor/ui/control_layout_win.h"
#include "editor/ui/folder_lists_win.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/main_window_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/vocabularies.h"

namespace kvr::ui {

namespace {

// Places of the two holders; objectSEL's is also the parking place of markers kept out of
// sight (below the 527-pixel client area).
constexpr MarkerPlace kObjectSelPlace = {8, 736};
// It sits on the same row as objectSEL, 16 pixels to its right, so both holders stay below the
// client area.
constexpr MarkerPlace kObjectUnselPlace = {24, 736};

// The editing controls and Save start disabled. Spinners carry no WS_TABSTOP, so Tab moves between
// their boxes. UDS_ARROWKEYS lets the arrow keys step a spinner, and UDS_NOTHOUSANDS keeps
// separators out of the number it writes into its box.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_DISABLED | ES_AUTOHSCROLL;
constexpr DWORD kSpin = kChild | WS_DISABLED | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD kList = kChild | WS_TABSTOP | WS_DISABLED | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// Drop-down lists are created taller: the extra height is their open list.
constexpr int kDropHeight = 300;

// Rows give id, class, text, style, extended style, x, y, width and height, then a flag. Spinner
// rows add the buddy box id and their low and high values: X, Y and orientation run from 0 to 255,
// and the object number from 0 to kSlotCount - 1. Rows with no class name give their own creation
// function. Each spinner's row comes right after its box's row.
const ControlLayout kLayout[] = {
    // The picture first; the markers, made later, lie above it.
    {IDC_IMG_PCXFILE, nullptr, nullptr, 0, 0, 8, 8, 512, 512, false, 0, 0, 0, CreatePictureBox},
    {IDC_CMD_LOAD, "BUTTON", "&Load File", kButton, 0, 528, 8, 121, 25, false},
    {IDC_CMD_SAVE, "BUTTON", "&Save File", kButton | WS_DISABLED, 0, 656, 8, 121, 25, false},
    {IDC_LABEL6, "STATIC", "Location of Tiles as PCX Files:", kChild | SS_LEFT, 0, 528, 40, 193, 17, true},
    {IDC_DIR_PCX, nullptr, nullptr, 0, 0, 528, 56, 249, 81, false, 0, 0, 0, CreateDirList},
    {IDC_DRV_PCX, nullptr, nullptr, 0, 0, 528, 144, 145, 21, false, 0, 0, 0, CreateDriveList},
    {IDC_CMD_EXIT, "BUTTON", "E&xit", kButton, 0, 680, 144, 97, 25, false},
    {IDC_CBO_TILE, "COMBOBOX", "", kList, 0, 528, 176, 249, 21 + kDropHeight, false},
    {IDC_LABEL1, "STATIC", "Object #:", kChild | SS_LEFT, 0, 528, 216, 57, 17, true},
    {IDC_TXT_CURROBJECT, "EDIT", "0", kEdit | ES_READONLY, WS_EX_CLIENTEDGE, 600, 208, 40, 27, false},
    {IDC_UPD_CURROBJECT, UPDOWN_CLASSA, "", kSpin, 0, 640, 208, 17, 25, false, IDC_TXT_CURROBJECT, 0, kSlotCount - 1},
    {IDC_CHK_INUSE, "BUTTON", "In Use:", kChild | WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX | BS_LEFTTEXT, 0, 664,
     208, 65, 25, true},
    {IDC_LABEL2, "STATIC", "Type:", kChild | SS_LEFT, 0, 528, 248, 57, 17, true},
    {IDC_CBO_OBJECTTYPE, "COMBOBOX", "", kList, 0, 600, 248, 153, 21 + kDropHeight, false},
    {IDC_LABEL3, "STATIC", "X:", kChild | SS_LEFT, 0, 528, 288, 16, 17, true},
    {IDC_TXT_X, "EDIT", "0", kEdit, WS_EX_CLIENTEDGE, 544, 280, 40, 27, false},
    {IDC_UPD_X, UPDOWN_CLASSA, "", kSpin, 0, 584, 280, 17, 25, false, IDC_TXT_X, 0, 255},
    {IDC_LABEL4, "STATIC", "Y:", kChild | SS_LEFT, 0, 608, 288, 17, 17, true},
    {IDC_TXT_Y, "EDIT", "0", kEdit, WS_EX_CLIENTEDGE, 624, 280, 40, 27, false},
    {IDC_UPD_Y, UPDOWN_CLASSA, "", kSpin, 0, 664, 280, 17, 25, false, IDC_TXT_Y, 0, 255},
    {IDC_CMD_REPLACE, "BUTTON", "REPLACE", kButton | WS_DISABLED, 0, 696, 280, 81, 25, true},
    {IDC_LABEL5, "STATIC", "Orientation (deg CCW from N-S):", kChild | SS_LEFT, 0, 528, 320, 193, 17, true},
    {IDC_TXT_ORIENTATION, "EDIT", "0", kEdit, WS_EX_CLIENTEDGE, 720, 312, 40, 27, false},
    {IDC_UPD_ORIENTATION, UPDOWN_CLASSA, "", kSpin, 0, 760, 312, 17, 25, false, IDC_TXT_ORIENTATION, 0, 255},
    {IDC_LABEL7, "STATIC", "KVR Tools", kChild | SS_LEFT, 0, 720, 504, 57, 17, false},
};

// kList has no CBS_SORT, so CB_ADDSTRING appends in the given order and list index i is
// entries[i]; the tile and type choices depend on that match.
void FillList(HWND list, const char* const* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
}

// Handles are looked up by id after the controls exist, so this must run after
// CreateLayoutControls. The labels are never kept.
void KeepControlHandles(EditorState& e) {
    auto item = [&](int id) { return GetDlgItem(e.frm_main, id); };
    e.img_pcxfile = item(IDC_IMG_PCXFILE);
    e.cmd_load = item(IDC_CMD_LOAD);
    e.cmd_save = item(IDC_CMD_SAVE);
    e.dir_pcx = item(IDC_DIR_PCX);
    e.drv_pcx = item(IDC_DRV_PCX);
    e.cmd_exit = item(IDC_CMD_EXIT);
    e.cmd_replace = item(IDC_CMD_REPLACE);
    e.cbo_tile = item(IDC_CBO_TILE);
    e.cbo_objecttype = item(IDC_CBO_OBJECTTYPE);
    e.txt_currobject = item(IDC_TXT_CURROBJECT);
    e.upd_currobject = item(IDC_UPD_CURROBJECT);
    e.chk_inuse = item(IDC_CHK_INUSE);
    e.txt_x = item(IDC_TXT_X);
    e.upd_x = item(IDC_UPD_X);
    e.txt_y = item(IDC_TXT_Y);
    e.upd_y = item(IDC_UPD_Y);
    e.txt_orientation = item(IDC_TXT_ORIENTATION);
    e.upd_orientation = item(IDC_UPD_ORIENTATION);
}

// Every slot marker starts at objectSEL's place, parked out of sight, until Place_Markers moves
// it. Id IDC_OBJECT0 + i is what DispatchCommand maps back to slot i. The first marker that fails
// ends the loop and returns false.
bool CreateMarkers(EditorState& e) {
    e.objectSEL = CreateMarker(e.frm_main, IDC_OBJECTSEL, kObjectSelPlace, true);
    e.objectUNSEL = CreateMarker(e.frm_main, IDC_OBJECTUNSEL, kObjectUnselPlace, false);
    if (!e.objectSEL || !e.objectUNSEL) return false;
    for (int i = 0; i < kSlotCount; ++i) {
        e.object[static_cast<size_t>(i)] = CreateMarker(e.frm_main, IDC_OBJECT0 + i, kObjectSelPlace, false);
        if (!e.object[static_cast<size_t>(i)]) return false;
    }
    return true;
}

}  // namespace

// The steps run in order: the controls, their handles, the two lists' entries, then the markers.
// Any failure returns false, which OnCreate turns into -1 so the window is not created.
bool CreateMainWindowControls(EditorState& e) {
    if (!CreateLayoutControls(e.frm_main, kLayout, e.fonts)) return false;
    KeepControlHandles(e);
    FillList(e.cbo_tile, TileNames.data(), TileNames.size());
    FillList(e.cbo_objecttype, ObjectTypeNames.data(), ObjectTypeNames.size());
    return CreateMarkers(e);
}

}  // namespace kvr::ui
