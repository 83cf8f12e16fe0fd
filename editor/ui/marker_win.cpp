/*
 * Runs the marker windows. Each marker keeps a MarkerState in its window data, made at WM_NCCREATE
 * and freed at WM_NCDESTROY. Every exported call reads or changes that state, then moves or
 * repaints the window. The size follows the selected flag through marker_size. The place is
 * rounded to whole pixels only when the window is positioned, so a fractional place survives
 * repeated moves. A right-button release is forwarded to the parent as WM_COMMAND.
 */
#include "editor/ui/marker_win.h"

#include <cmath>

#include "editor/ui/marker_pictures.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

const char kMarkerClass[] = "KvrMarker";

// `selected` picks both the picture and the size; `indicator` is drawn only while `has_indicator`
// is set.
struct MarkerState {
    bool selected = false;
    MarkerPlace place;
    bool has_indicator = false;
    IndicatorEnd indicator;
};

// Unchecked, unlike the other windows' states: a marker is only ever reached through the
// main window's own handles, and Place_Markers moves 64 of them at a time.
MarkerState* MarkerStateOf(HWND marker) {
    return reinterpret_cast<MarkerState*>(GetWindowLongPtrA(marker, GWLP_USERDATA));
}

// Window pixels are whole; the kept place is not.
int ToPixel(float value) { return static_cast<int>(std::lround(value)); }

// The window-colour fill makes the picture's transparent pixels show the background; marker_pixel
// then picks the red ones.
void PaintMarker(HWND marker, HDC dc) {
    const MarkerState* s = MarkerStateOf(marker);
    if (!s) return;
    const int size = marker_size(s->selected);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            if (marker_pixel(s->selected, row, column)) SetPixelV(dc, column, row, RGB(255, 0, 0));
        }
    }
    if (s->has_indicator) {
        HPEN pen = CreatePen(PS_SOLID, 2, kIndicatorColour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, kIndicatorCentre, kIndicatorCentre, nullptr);
        // The endpoint is rounded with lround, halves away from zero, while the kept endpoint
        // stays as given.
        LineTo(dc, static_cast<int>(std::lround(s->indicator.x)), static_cast<int>(std::lround(s->indicator.y)));
        // The old pen goes back into the DC before the new one is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void OnPaint(HWND marker) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(marker, &ps);
    PaintMarker(marker, dc);
    EndPaint(marker, &ps);
}

void OnRButtonUp(HWND marker) {
    // The parent gets the marker's ID in the low word, MKN_RBUTTONUP in the high word and the
    // marker's handle in lparam, as with a control notification.
    SendMessageA(GetParent(marker), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(marker)), MKN_RBUTTONUP),
                 reinterpret_cast<LPARAM>(marker));
}

LRESULT CALLBACK MarkerProc(HWND marker, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCREATE:
        // Returning FALSE here makes CreateWindowExA fail, so CreateMarker returns null instead of
        // a marker without state.
        if (MakeWindowState<MarkerState>(marker) == nullptr) return FALSE;
        break;
    case WM_NCDESTROY:
        DeleteWindowState(marker, MarkerStateOf(marker));
        break;
    case WM_ERASEBKGND:
        return 1;  // PaintMarker covers every pixel
    case WM_PAINT:
        OnPaint(marker);
        return 0;
    case WM_PRINTCLIENT:
        PaintMarker(marker, reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(marker);
        return 0;
    }
    return DefWindowProcA(marker, message, wparam, lparam);
}

void MoveMarkerWindow(HWND marker, HWND insert_after, UINT flags) {
    const MarkerState* s = MarkerStateOf(marker);
    // SWP_NOCOPYBITS makes the window repaint its contents instead of copying the old ones, since
    // the size and picture may have changed.
    const int size = marker_size(s->selected);
    SetWindowPos(marker, insert_after, ToPixel(s->place.left), ToPixel(s->place.top), size, size,
                 flags | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

}  // namespace

bool RegisterMarkerClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(instance, kMarkerClass, &wc)) return true;
    wc.lpfnWndProc = MarkerProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kMarkerClass;
    return RegisterClassA(&wc) != 0;
}

HWND CreateMarker(HWND parent, int id, MarkerPlace place, bool selected) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    if (!RegisterMarkerClass(instance)) return nullptr;
    const int size = marker_size(selected);
    HWND marker = CreateWindowExA(0, kMarkerClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, ToPixel(place.left),
                                  ToPixel(place.top), size, size, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!marker) return nullptr;
    // The state was made at WM_NCCREATE, so it exists once CreateWindowExA returns; its defaults
    // are overwritten here.
    MarkerState* s = MarkerStateOf(marker);
    s->selected = selected;
    s->place = place;
    return marker;
}

void Marker_SetPicture(HWND marker, bool selected) {
    MarkerState* s = MarkerStateOf(marker);
    s->selected = selected;
    // Each picture swap drops the indicator, so a caller that wants it on the new picture must
    // draw it again.
    s->has_indicator = false;
    MoveMarkerWindow(marker, nullptr, SWP_NOZORDER);
    InvalidateRect(marker, nullptr, FALSE);
}

MarkerPlace Marker_GetPlace(HWND marker) { return MarkerStateOf(marker)->place; }

void Marker_SetPlace(HWND marker, MarkerPlace place) {
    MarkerStateOf(marker)->place = place;
    MoveMarkerWindow(marker, nullptr, SWP_NOZORDER);
}

void Marker_SetPlaceOnTop(HWND marker, MarkerPlace place) {
    MarkerStateOf(marker)->place = place;
    // Flags 0 leave the Z-order change enabled, which HWND_TOP needs.
    MoveMarkerWindow(marker, HWND_TOP, 0);
}

void Marker_DrawIndicator(HWND marker, IndicatorEnd end) {
    MarkerState* s = MarkerStateOf(marker);
    s->has_indicator = true;
    s->indicator = end;
    InvalidateRect(marker, nullptr, FALSE);
}

void Marker_ClearDrawing(HWND marker) {
    MarkerStateOf(marker)->has_indicator = false;
    InvalidateRect(marker, nullptr, FALSE);
}

bool Marker_HasIndicator(HWND marker) { return MarkerStateOf(marker)->has_indicator; }

IndicatorEnd Marker_GetIndicator(HWND marker) { return MarkerStateOf(marker)->indicator; }

}  // namespace kvr::ui
