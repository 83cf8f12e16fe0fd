// The controls of the editor's windows, one row each: both the main window and the Find &
// Replace dialog are made from a table of these rows, in one pass.
#pragma once

#include <windows.h>

#include <span>

#include "editor/ui/fonts_win.h"

namespace kvr::ui {

// Makes a control of ours that has a creation function of its own (the picture box, the
// folder lists).
using CreateControlFunction = HWND (*)(HWND parent, int id, int left, int top, int width, int height);

struct ControlLayout {
    int id;
    const char* window_class;
    const char* text;
    DWORD style;
    DWORD ex_style;
    // A drop-down list's height is its height when open; closed, its font decides.
    int left, top, width, height;
    bool bold;
    // A spinner (up-down control) names its box, which comes before it in the table, and
    // its range; it starts at `low`.
    int buddy = 0;
    int low = 0;
    int high = 0;
    // Set: this function makes the control instead of CreateWindowEx with the row's class,
    // text and styles.
    CreateControlFunction create = nullptr;
};

// Creates the rows in their order, which is also the Tab order, each with the regular or the
// bold font; a spinner is attached to its box and given its range. False as soon as one
// control cannot be created.
bool CreateLayoutControls(HWND parent, std::span<const ControlLayout> rows, const EditorFonts& fonts);

}  // namespace kvr::ui
