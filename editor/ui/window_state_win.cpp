/*
 * Keeps each window's state pointer in GWLP_USERDATA and hands it out only after checking the
 * window's class by name, so a handle of another class yields null. FindThreadWindow walks the
 * calling thread's top-level windows, passing a small search record through the LPARAM and
 * stopping at the first match.
 */
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

bool IsOfClass(HWND window, const char* window_class) {
    char name[64];
    // Compared without regard to case, as the system compares class names.
    return GetClassNameA(window, name, sizeof name) != 0 && lstrcmpiA(name, window_class) == 0;
}

struct ThreadWindowSearch {
    const char* window_class;
    HWND found;
};

BOOL CALLBACK CheckThreadWindow(HWND window, LPARAM search_address) {
    auto& search = *reinterpret_cast<ThreadWindowSearch*>(search_address);
    if (!IsOfClass(window, search.window_class)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

void* WindowState(HWND window, const char* window_class) {
    if (window == nullptr || !IsOfClass(window, window_class)) return nullptr;
    return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void SetWindowState(HWND window, void* state) {
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

HWND FindThreadWindow(const char* window_class) {
    ThreadWindowSearch search{window_class, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), CheckThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace kvr::ui
