/*
 * Answers the questions the main window's parts ask of the EditorState kept in the window: looking
 * the state up by its HWND, reading the current tile and slot back from their controls, and
 * placing the picture and the parked markers in client coordinates. The accessors for tests fall
 * back to an empty table, false or -1 when the window holds no EditorState.
 */
#include "editor/ui/main_window_state_win.h"

#include "editor/ui/control_events_win.h"
#include "editor/ui/main_window_test_access_win.h"
#include "editor/ui/main_window_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

EditorState* EditorStateOf(HWND window) { return static_cast<EditorState*>(WindowState(window, kMainWindowClass)); }

int CurrentTile(const EditorState& e) { return GetListSelection(e.cbo_tile); }

int CurrentObject(const EditorState& e) { return GetSpinValue(e.upd_currobject); }

// GetWindowRect gives screen coordinates; mapping the RECT as two POINTs moves both corners into
// frm_main's client area, and only the top left is returned.
MarkerPlace PicturePlace(const EditorState& e) {
    RECT r;
    GetWindowRect(e.img_pcxfile, &r);
    MapWindowPoints(HWND_DESKTOP, e.frm_main, reinterpret_cast<POINT*>(&r), 2);
    return {static_cast<float>(r.left), static_cast<float>(r.top)};
}

MarkerPlace ParkingPlace(const EditorState& e) { return Marker_GetPlace(e.objectSEL); }

void ShowError(const EditorState& e, const std::string& text) {
    MessageBoxA(e.frm_main, text.c_str(), kProgramTitle, MB_OK | MB_ICONSTOP);
}

// A function-local static empty table lets a reference be returned even when no state is found.
const ObjectTable& MainWindow_GetTable(HWND window) {
    static const ObjectTable kNoTable;
    const EditorState* e = EditorStateOf(window);
    return e != nullptr ? e->table : kNoTable;
}

bool MainWindow_IsFileLoaded(HWND window) {
    const EditorState* e = EditorStateOf(window);
    return e != nullptr && e->file_loaded;
}

int MainWindow_GetPreviousSelection(HWND window) {
    const EditorState* e = EditorStateOf(window);
    return e != nullptr ? e->previous_selection : -1;
}

}  // namespace kvr::ui
