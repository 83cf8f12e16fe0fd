// The main window's user actions as undo steps. The table is copied when the outermost
// message of an action begins and compared when it ends, so every change a handler makes,
// however it was set off, lands in the step without any handler having to say so. Loads,
// undo and redo restart the comparison: they are never steps of their own.
#include <optional>
#include <string>

#include "editor/ui/control_events_win.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/marker_win.h"

namespace kvr::ui {

namespace {

HWND TypingBox(const EditorState& e, StepGroup group) {
    switch (group) {
        case kTypingX: return e.txt_x;
        case kTypingY: return e.txt_y;
        case kTypingOrientation: return e.txt_orientation;
        default: return nullptr;
    }
}

}  // namespace

void BeginUserAction(EditorState& e) {
    if (e.action_depth++ > 0) return;
    e.action_start = e.table;
    e.action_place = {CurrentTile(e), CurrentObject(e)};
}

void RestartUserAction(EditorState& e) {
    if (e.action_depth > 0) e.action_start = e.table;
}

void EndUserAction(HWND window, StepGroup group) {
    EditorState* state = EditorStateOf(window);
    if (state == nullptr) return;  // the action closed the window
    EditorState& e = *state;
    if (--e.action_depth > 0 || !e.file_loaded || e.table == e.action_start) return;
    const char* failure = e.history.record(e.action_start, e.table, e.action_place, group);
    if (failure != nullptr) {
        // A change that could not be kept for undo is not made at all.
        e.table = e.action_start;
        ++e.action_depth;
        ShowStep(e, e.action_place);
        --e.action_depth;
        ShowError(e, std::string("The change was not made: ") + failure + ".");
        return;
    }
    ForgetTyping(e, TypingBox(e, group));
}

void ForgetTyping(EditorState& e, HWND except) {
    for (HWND box : {e.txt_x, e.txt_y, e.txt_orientation}) {
        if (box != except) SendMessageA(box, EM_EMPTYUNDOBUFFER, 0, 0);
    }
}

// The current object ends up where a tile choice puts it, whichever object was current
// before, and carries the orientation indicator as a selected object does.
void ShowStep(EditorState& e, StepPlace place) {
    if (CurrentTile(e) != place.tile) SetListSelection(e.cbo_tile, place.tile);
    if (CurrentObject(e) != place.slot) {
        SetControlText(e.txt_currobject, std::to_string(place.slot));
        SetSpinValue(e.upd_currobject, place.slot);
    }
    Show_Object(e, place.tile, place.slot);
    Place_Markers(e, place.tile);
    const IndicatorPixel end = indicator_end_rounded(static_cast<std::uint8_t>(GetSpinValue(e.upd_orientation)));
    Marker_DrawIndicator(e.object[static_cast<size_t>(place.slot)],
                         {static_cast<double>(end.x), static_cast<double>(end.y)});
}

namespace {

void ApplyStep(EditorState& e, bool forward) {
    BeginUserAction(e);
    const std::optional<StepPlace> place = forward ? e.history.redo(e.table) : e.history.undo(e.table);
    if (place) ShowStep(e, *place);
    RestartUserAction(e);
    EndUserAction(e.frm_main, kNoGroup);
    ForgetTyping(e);
}

}  // namespace

void UndoCommand(EditorState& e) { ApplyStep(e, false); }

void RedoCommand(EditorState& e) { ApplyStep(e, true); }

}  // namespace kvr::ui
