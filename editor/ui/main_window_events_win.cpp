// The handlers of the main window's control events. Setting a control from code runs its
// handler at once (control_events_win.h), so one handler serves the user and the program.
#include <cstdint>
#include <optional>
#include <string>

#include "editor/ui/box_value.h"
#include "editor/ui/control_events_win.h"
#include "editor/ui/folder_lists_win.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/picture_point.h"
#include "editor/ui/vocabularies.h"

namespace kvr::ui {

namespace {

// The decimal separator of the user's regional number format, read afresh each time so that
// a change of the settings applies at once.
std::string UserDecimalSeparator() {
    char separator[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) <= 1) return ".";
    return separator;
}

std::optional<double> ValueOfBox(HWND box) { return box_value(GetControlText(box), UserDecimalSeparator()); }

HWND BoxOf(const EditorState& e, PositionField f) {
    return f == PositionField::X ? e.txt_x : f == PositionField::Y ? e.txt_y : e.txt_orientation;
}

HWND SpinOf(const EditorState& e, PositionField f) {
    return f == PositionField::X ? e.upd_x : f == PositionField::Y ? e.upd_y : e.upd_orientation;
}

std::uint8_t& FieldOf(ObjectRecord& r, PositionField f) {
    return f == PositionField::X ? r.x : f == PositionField::Y ? r.y : r.orientation;
}

// The current object's marker follows an edited x (its left) or y (its top): P + 2v - 3.
// The marker of an object not in use stays parked: Show_Object fills the boxes of an empty
// slot too, and moving its marker would leave a red dot over the picture where no object is.
// (A click on the picture still brings it into sight, by its own rule.)
void MoveCurrentMarker(EditorState& e, PositionField f, double v) {
    if (f == PositionField::Orientation) return;
    const int t = CurrentTile(e);
    if (t < 0 || !e.table.object(t, CurrentObject(e)).in_use) return;
    HWND marker = e.object[static_cast<size_t>(CurrentObject(e))];
    const MarkerPlace picture = PicturePlace(e);
    MarkerPlace place = Marker_GetPlace(marker);
    if (f == PositionField::X) {
        place.left = edited_marker_coordinate(picture.left, v);
    } else {
        place.top = edited_marker_coordinate(picture.top, v);
    }
    Marker_SetPlace(marker, place);
}

}  // namespace

// In-use click: the in-use box decides the flag, the seven editing controls and whether
// the marker is in sight.
void OnInUseClick(EditorState& e) {
    const int t = CurrentTile(e);
    const int k = CurrentObject(e);
    if (t < 0) return;
    ObjectRecord& r = e.table.object(t, k);
    const bool checked = IsChecked(e.chk_inuse);
    r.in_use = checked;
    for (HWND control : {e.cbo_objecttype, e.txt_x, e.upd_x, e.txt_y, e.upd_y, e.txt_orientation,
                         e.upd_orientation}) {
        EnableWindow(control, checked);
    }
    HWND marker = e.object[static_cast<size_t>(k)];
    if (checked) {
        const MarkerPlace picture = PicturePlace(e);
        Marker_SetPlace(marker, in_use_marker_place(picture.left, picture.top, r.x, r.y));
    } else {
        Marker_SetPlace(marker, ParkingPlace(e));
    }
}

void OnSelectionChange(EditorState& e) {
    const int t = CurrentTile(e);
    const int k = CurrentObject(e);
    if (t < 0) return;
    Show_Object(e, t, k);
    HWND previous = e.object[static_cast<size_t>(e.previous_selection)];
    Marker_SetPlace(previous, shifted(Marker_GetPlace(previous), kSelectedShift));
    Marker_SetPicture(previous, false);
    HWND current = e.object[static_cast<size_t>(k)];
    Marker_SetPlace(current, shifted(Marker_GetPlace(current), -kSelectedShift));
    Marker_SetPicture(current, true);
    const IndicatorPixel end = indicator_end_rounded(static_cast<std::uint8_t>(GetSpinValue(e.upd_orientation)));
    Marker_DrawIndicator(current, {static_cast<double>(end.x), static_cast<double>(end.y)});
    e.previous_selection = static_cast<short>(k);
}

void OnCurrentObjectSpin(EditorState& e) {
    SetControlText(e.txt_currobject, std::to_string(CurrentObject(e)));
    OnSelectionChange(e);
}

// Tile choice: a different entry of cbo_tile was picked or selected.
void OnTileChoice(EditorState& e) {
    const int t = CurrentTile(e);
    if (t < 0) return;
    const std::string file_name = tile_picture_file_name(t);
    const std::string path = tile_picture_path(DirList_GetPath(e.dir_pcx), t);
    if (!PictureBox_LoadFile(e.img_pcxfile, path.c_str())) {
        ShowError(e, "Unable to find " + trim_blanks(file_name) +
                         " at the current path.  Please check PCX File Path and try again.");
        return;
    }
    PictureBox_SetScale(e.img_pcxfile, 200.0f);
    SetControlText(e.txt_currobject, "0");
    SetSpinValue(e.upd_currobject, 0);
    Show_Object(e, t, 0);
    Place_Markers(e, t);
}

// Type choice: the selected entry of cbo_objecttype is the type code.
void OnTypeChoice(EditorState& e) {
    const int t = CurrentTile(e);
    const int type = GetListSelection(e.cbo_objecttype);
    if (t < 0 || type < 0) return;
    e.table.object(t, CurrentObject(e)).type = static_cast<std::uint8_t>(type);
}

void OnMarkerRightClick(EditorState& e, int slot) { SetSpinValue(e.upd_currobject, slot); }

// Box change: the text of txt_x, txt_y or txt_orientation changed, typed or set. Every
// correction of the text runs this handler again, to its end, before this run goes on.
void OnBoxChange(EditorState& e, PositionField f) {
    const int t = CurrentTile(e);
    if (t < 0) return;
    HWND box = BoxOf(e, f);
    std::string& last_valid = e.last_valid_text[static_cast<size_t>(f)];
    if (GetControlText(box).empty()) SetControlText(box, "0");
    std::optional<double> value = ValueOfBox(box);
    if (!value) {
        // Not a number (letters, a lone minus sign): the box gets back the text it held when
        // it last read as a number, caret at its end, and that text's own run stores it.
        SetControlText(box, last_valid);
        const auto end = static_cast<WPARAM>(GetWindowTextLengthA(box));
        SendMessageA(box, EM_SETSEL, end, static_cast<LPARAM>(end));
        return;
    }
    if (*value > 255) SetControlText(box, "255");
    value = ValueOfBox(box);
    if (value && *value < 0) SetControlText(box, "0");
    value = ValueOfBox(box);
    if (!value) return;
    last_valid = GetControlText(box);
    FieldOf(e.table.object(t, CurrentObject(e)), f) = stored_byte(*value);
    MoveCurrentMarker(e, f, *value);
}

// Spinner change of upd_x, upd_y or upd_orientation. The spinner writes its value into its
// box first (which runs the box's handler), then stores and moves or redraws.
void OnSpinChange(EditorState& e, PositionField f) {
    const int value = GetSpinValue(SpinOf(e, f));
    SetControlText(BoxOf(e, f), std::to_string(value));
    const int t = CurrentTile(e);
    if (t < 0) return;
    ObjectRecord& r = e.table.object(t, CurrentObject(e));
    if (f == PositionField::X) {
        r.x = static_cast<std::uint8_t>(value);
        MoveCurrentMarker(e, f, value);
        return;
    }
    const std::optional<double> shown = ValueOfBox(BoxOf(e, f));
    if (!shown) return;
    FieldOf(r, f) = stored_byte(*shown);
    if (f == PositionField::Y) {
        MoveCurrentMarker(e, f, *shown);
        return;
    }
    HWND marker = e.object[static_cast<size_t>(CurrentObject(e))];
    Marker_ClearDrawing(marker);
    Marker_DrawIndicator(marker, indicator_end(static_cast<std::uint8_t>(value)));
}

// An arrow of upd_x, upd_y or upd_orientation steps from the value its box shows, which
// typing may have changed since the spinner last moved; otherwise a step would jump back to
// the spinner's old value.
bool OnSpinStep(EditorState& e, HWND spin, const NMUPDOWN& step) {
    for (PositionField f : {PositionField::X, PositionField::Y, PositionField::Orientation}) {
        if (spin != SpinOf(e, f)) continue;
        const std::optional<double> shown = ValueOfBox(BoxOf(e, f));
        if (!shown || stored_byte(*shown) == step.iPos) return false;
        SetSpinValue(spin, stored_byte(*shown) + step.iDelta);
        return true;
    }
    return false;
}

namespace {

// The current object to the picture point: boxes, spinners, record and marker. A press of
// the left button and each move of a drag do the same; neither looks at the in-use box.
void MoveCurrentObjectTo(EditorState& e, const PicturePoint& point) {
    SetControlText(e.txt_x, std::to_string(point.x));
    SetSpinValue(e.upd_x, point.x);
    SetControlText(e.txt_y, std::to_string(point.y));
    SetSpinValue(e.upd_y, point.y);
    ObjectRecord& r = e.table.object(CurrentTile(e), CurrentObject(e));
    r.x = point.x;
    r.y = point.y;
    const MarkerPlace picture = PicturePlace(e);
    Marker_SetPlace(e.object[static_cast<size_t>(CurrentObject(e))],
                    pointed_marker_place(picture.left, picture.top, point));
}

}  // namespace

// Picture click: the left button pressed on the tile picture puts the current object there.
void OnPictureClick(EditorState& e, const PictureBoxMouse& mouse) {
    if (CurrentTile(e) < 0 || mouse.button != kPictureButtonLeft) return;
    MoveCurrentObjectTo(e, picture_point(mouse.x, mouse.y));
}

void OnPictureDrag(EditorState& e, const PictureBoxMouse& mouse) {
    if (CurrentTile(e) < 0 || (mouse.button & kPictureButtonLeft) == 0) return;
    MoveCurrentObjectTo(e, picture_point(mouse.x, mouse.y));
}

}  // namespace kvr::ui
