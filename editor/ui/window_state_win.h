// Every window class of ours keeps its state in an object of its own, made in WM_NCCREATE,
// kept in the window's GWLP_USERDATA and freed in WM_NCDESTROY. Code that holds a window
// reaches the state through it, checked: a window of another class has none.
#pragma once

#include <windows.h>

#include <new>

namespace kvr::ui {

// The state kept in `window`, or null when the window is not of `window_class` (or has no
// state yet, or none any more).
void* WindowState(HWND window, const char* window_class);
void SetWindowState(HWND window, void* state);

// For WM_NCCREATE: a fresh state object kept in `window`. Null when there is no memory for
// it; the handler then returns FALSE and the window is not created, which its creator
// reports.
template <typename State>
State* MakeWindowState(HWND window) {
    auto* state = new (std::nothrow) State;
    if (state != nullptr) SetWindowState(window, state);
    return state;
}

// For WM_NCDESTROY.
template <typename State>
void DeleteWindowState(HWND window, State* state) {
    delete state;
    SetWindowState(window, nullptr);
}

// A top-level window of `window_class` that belongs to the calling thread, or null. The
// windows of other processes and threads are never found.
HWND FindThreadWindow(const char* window_class);

}  // namespace kvr::ui
