// The display and load routines of the main window: the markers over the tile picture, the
// editing controls of one object, and loading a data file.
#include <string>

#include "editor/ui/control_events_win.h"
#include "editor/ui/data_file_io.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/main_window_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/vocabularies.h"

namespace kvr::ui {

namespace {

// True when the markers already head the stacking order, object(63) on top and each one
// above the one before it: the order that bringing them to the front one by one gives.
bool MarkersStackedInOrder(const EditorState& e) {
    HWND expected = GetWindow(e.frm_main, GW_CHILD);
    for (int i = kSlotCount - 1; i >= 0; --i) {
        if (expected != e.object[static_cast<size_t>(i)]) return false;
        expected = GetWindow(expected, GW_HWNDNEXT);
    }
    return true;
}

}  // namespace

void Place_Markers(EditorState& e, int tile) {
    const MarkerPlace picture = PicturePlace(e);
    const MarkerPlace park = ParkingPlace(e);
    // Restacking a window costs far more than moving it; once the markers are in order,
    // bringing each to the front again would change nothing.
    const bool restack = !MarkersStackedInOrder(e);
    for (int i = 0; i < kSlotCount; ++i) {
        const ObjectRecord& r = e.table.object(tile, i);
        // Parked first, then placed when in use; above the picture and the markers before it.
        const MarkerPlace place = r.in_use ? in_use_marker_place(picture.left, picture.top, r.x, r.y) : park;
        HWND marker = e.object[static_cast<size_t>(i)];
        if (restack) {
            Marker_SetPlaceOnTop(marker, place);
        } else {
            Marker_SetPlace(marker, place);
        }
    }
    HWND current = e.object[static_cast<size_t>(CurrentObject(e))];
    Marker_SetPlace(current, shifted(Marker_GetPlace(current), -kSelectedShift));
    Marker_SetPicture(current, true);
}

void Show_Object(EditorState& e, int tile, int slot) {
    SetListSelection(e.cbo_tile, tile);
    SetChecked(e.chk_inuse, e.table.object(tile, slot).in_use);
    OnInUseClick(e);
    // A type beyond the list (written by another program) shows no entry and stays stored.
    const int type = e.table.object(tile, slot).type;
    SetListSelection(e.cbo_objecttype, type < kObjectTypeCount ? type : -1);
    const int x = e.table.object(tile, slot).x;
    SetControlText(e.txt_x, std::to_string(x));
    SetSpinValue(e.upd_x, x);
    const int y = e.table.object(tile, slot).y;
    SetControlText(e.txt_y, std::to_string(y));
    SetSpinValue(e.upd_y, y);
    const int orientation = e.table.object(tile, slot).orientation;
    SetControlText(e.txt_orientation, std::to_string(orientation));
    SetSpinValue(e.upd_orientation, orientation);
}

namespace {

// Reads `path` into the table and shows tile 0, object 0. A file that cannot be read is
// reported and changes nothing.
bool ReadAndShow(EditorState& e, const std::string& path) {
    ObjectTable loaded;
    std::string reason;
    if (!read_data_file(path, loaded, reason)) {
        ShowError(e, "Unable to load " + path + ".  " + reason);
        return false;
    }
    e.file_loaded = true;
    e.table = loaded;
    e.saved.remember(e.table);
    for (HWND control : {e.cbo_tile, e.txt_currobject, e.upd_currobject, e.cbo_objecttype, e.txt_x, e.upd_x,
                         e.txt_y, e.upd_y, e.txt_orientation, e.upd_orientation, e.cmd_save, e.chk_inuse}) {
        EnableWindow(control, TRUE);
    }
    ShowWindow(e.img_pcxfile, SW_SHOWNA);
    EnableWindow(e.cmd_replace, TRUE);
    // The current object goes back to slot 0 before anything is shown: Show_Object's chained
    // handlers write into the current object, which must be the slot being shown.
    SetControlText(e.txt_currobject, "0");
    SetSpinValue(e.upd_currobject, 0);
    Place_Markers(e, 0);
    Show_Object(e, 0, 0);
    SetControlText(e.txt_currobject, "0");
    SetSpinValue(e.upd_currobject, 0);
    return true;
}

}  // namespace

bool Load_File(EditorState& e, const std::string& path) {
    BeginUserAction(e);
    const bool loaded = ReadAndShow(e, path);
    if (loaded) e.history.clear();
    RestartUserAction(e);
    EndUserAction(e.frm_main, kNoGroup);
    ForgetTyping(e);
    return loaded;
}

bool ReadBackSavedFile(EditorState& e, const std::string& path) {
    BeginUserAction(e);
    const ObjectTable written = e.table;
    const bool read = ReadAndShow(e, path);
    // Without the memory to keep the steps exact across the packing, none are kept.
    if (read && e.history.absorb(written, e.table) != nullptr) e.history.clear();
    RestartUserAction(e);
    EndUserAction(e.frm_main, kNoGroup);
    ForgetTyping(e);
    return read;
}

bool Load_File(HWND window, const std::string& path) {
    EditorState* e = EditorStateOf(window);
    return e != nullptr && Load_File(*e, path);
}

}  // namespace kvr::ui
