/*
 * Creates a window's controls from layout rows, in table order. Each row is made by its own
 * function or by CreateWindowEx and given its font. A row that names a buddy becomes a spinner
 * tied to that box.
 */
#include "editor/ui/control_layout_win.h"

#include <commctrl.h>

#include "editor/ui/control_events_win.h"

namespace kvr::ui {

namespace {

HWND CreateRow(HWND parent, const ControlLayout& row) {
    if (row.create != nullptr) return row.create(parent, row.id, row.left, row.top, row.width, row.height);
    // The parent's instance handle is used for controls created from the row's class.
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    return CreateWindowExA(row.ex_style, row.window_class, row.text, row.style, row.left, row.top, row.width,
                           row.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance,
                           nullptr);
}

void AttachSpinner(HWND parent, HWND spinner, const ControlLayout& row) {
    SendMessageA(spinner, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(parent, row.buddy)), 0);
    // The buddy is found by id, so its row must come earlier. The spinner starts at low, which is
    // also remembered as its reported value.
    InitSpin(spinner, row.low, row.high, row.low);
    // A new up-down takes a width of its own; the row's comes from moving it afterwards.
    SetWindowPos(spinner, nullptr, row.left, row.top, row.width, row.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool CreateLayoutControls(HWND parent, std::span<const ControlLayout> rows, const EditorFonts& fonts) {
    for (const ControlLayout& row : rows) {
        HWND control = CreateRow(parent, row);
        if (control == nullptr) return false;
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(row.bold ? fonts.bold : fonts.regular), FALSE);
        if (row.buddy != 0) AttachSpinner(parent, control, row);
    }
    return true;
}

}  // namespace kvr::ui
