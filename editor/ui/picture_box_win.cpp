#include "editor/ui/picture_box_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "editor/picture/pcx.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

// A tile picture is 70 KB or so; this only keeps a wrong file from exhausting memory.
constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024 * 1024;
// Whole-factor enlargements are made once, at load or scale time, so that painting is a
// plain copy and every picture pixel covers exactly factor × factor screen pixels. Above
// this size the picture is stretched while painting instead.
constexpr std::size_t kMaxScaledPixels = std::size_t{16} * 1024 * 1024;
constexpr float kMinPercent = 1.0f;
constexpr float kMaxPercent = 1600.0f;

HINSTANCE g_class_instance = nullptr;

struct PictureBoxState {
    pcx::Image picture;  // as loaded
    pcx::Image scaled;   // picture enlarged by a whole factor; empty when stretched instead
    float percent = 100.0f;
    int shown_width = 0;      // size on screen; 0 without a picture
    int shown_height = 0;
};

PictureBoxState* PictureBoxStateOf(HWND box) {
    return static_cast<PictureBoxState*>(WindowState(box, kPictureBoxClassName));
}

// The whole file, or false with `reason` naming the file and the cause.
bool ReadPictureFile(const char* path, std::vector<std::uint8_t>& out, std::string& reason) {
    // No "insert a disk" box from the system for an empty drive: the caller reports the failure.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const bool read = common::read_whole_file(path, kMaxFileBytes, out, reason);
    SetErrorMode(old_mode);
    return read;
}

// Recomputes the shown size and the enlarged copy after a load or a scale change.
void UpdateShown(PictureBoxState& s) {
    s.scaled = pcx::Image{};
    if (s.picture.pixels.empty()) {
        s.shown_width = s.shown_height = 0;
        return;
    }
    const double factor = static_cast<double>(s.percent) / 100.0;
    s.shown_width = std::max(1, static_cast<int>(std::lround(s.picture.width * factor)));
    s.shown_height = std::max(1, static_cast<int>(std::lround(s.picture.height * factor)));
    const int whole = static_cast<int>(factor);
    if (whole < 2 || whole != factor) return;
    const std::size_t pixels = static_cast<std::size_t>(s.shown_width) * static_cast<std::size_t>(s.shown_height);
    if (pixels > kMaxScaledPixels) return;
    try {
        s.scaled = pcx::scale(s.picture, whole);
    } catch (const std::bad_alloc&) {
        s.scaled = pcx::Image{};  // painting stretches the picture instead
    }
}

void PaintBox(HWND box, HDC dc) {
    RECT client{};
    GetClientRect(box, &client);
    const PictureBoxState* s = PictureBoxStateOf(box);
    int w = 0;
    int h = 0;
    if (s != nullptr && !s->picture.pixels.empty()) {
        const pcx::Image& src = s->scaled.pixels.empty() ? s->picture : s->scaled;
        w = s->shown_width;
        h = s->shown_height;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = src.width;
        info.bmiHeader.biHeight = -src.height;  // top row first, as decoded
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;         // 0x00RRGGBB is a 32-bit DIB pixel as it stands
        info.bmiHeader.biCompression = BI_RGB;
        // Nearest neighbour for sizes that are no whole multiple; a plain copy otherwise.
        const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, w, h, 0, 0, src.width, src.height, src.pixels.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
        SetStretchBltMode(dc, old_mode);
    }
    // White around the picture only, so that nothing flickers.
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT right{std::min<LONG>(w, client.right), 0, client.right, client.bottom};
    const RECT below{0, std::min<LONG>(h, client.bottom), right.left, client.bottom};
    if (right.left < right.right) FillRect(dc, &right, white);
    if (below.top < below.bottom && below.left < below.right) FillRect(dc, &below, white);
}

int ShiftState(WPARAM keys) {
    int shift = 0;
    if (keys & MK_SHIFT) shift |= kPictureShiftShift;
    if (keys & MK_CONTROL) shift |= kPictureShiftCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= kPictureShiftAlt;
    return shift;
}

void NotifyMouse(HWND box, UINT code, int button, WPARAM keys, LPARAM where) {
    PictureBoxMouse m{};
    m.hdr.hwndFrom = box;
    m.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(box));
    m.hdr.code = code;
    m.button = button;
    m.shift = ShiftState(keys);
    m.x = GET_X_LPARAM(where);
    m.y = GET_Y_LPARAM(where);
    SendMessageA(GetParent(box), WM_NOTIFY, m.hdr.idFrom, reinterpret_cast<LPARAM>(&m));
}

void OnButtonDown(HWND box, int button, WPARAM keys, LPARAM where) {
    // The release belongs to the control that saw the press, even outside it.
    SetCapture(box);
    NotifyMouse(box, PBN_MOUSEDOWN, button, keys, where);
}

void OnButtonUp(HWND box, int button, WPARAM keys, LPARAM where) {
    if (GetCapture() == box && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) ReleaseCapture();
    NotifyMouse(box, PBN_MOUSEUP, button, keys, where);
}

int ButtonsHeld(WPARAM keys) {
    int held = 0;
    if (keys & MK_LBUTTON) held |= kPictureButtonLeft;
    if (keys & MK_RBUTTON) held |= kPictureButtonRight;
    if (keys & MK_MBUTTON) held |= kPictureButtonMiddle;
    return held;
}

// Only between a press inside and its release, while the control holds the mouse.
void OnMouseMove(HWND box, WPARAM keys, LPARAM where) {
    const int held = ButtonsHeld(keys);
    if (GetCapture() != box || held == 0) return;
    NotifyMouse(box, PBN_MOUSEMOVE, held, keys, where);
}

void OnPaint(HWND box) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(box, &ps);
    PaintBox(box, dc);
    EndPaint(box, &ps);
}

LRESULT CALLBACK PictureBoxProc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE:
        if (MakeWindowState<PictureBoxState>(box) == nullptr) return FALSE;
        break;
    case WM_NCDESTROY:
        DeleteWindowState(box, PictureBoxStateOf(box));
        break;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
        OnPaint(box);
        return 0;
    case WM_PRINTCLIENT:
        PaintBox(box, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_LBUTTONDOWN: OnButtonDown(box, kPictureButtonLeft, wp, lp); return 0;
    case WM_RBUTTONDOWN: OnButtonDown(box, kPictureButtonRight, wp, lp); return 0;
    case WM_MBUTTONDOWN: OnButtonDown(box, kPictureButtonMiddle, wp, lp); return 0;
    case WM_LBUTTONUP: OnButtonUp(box, kPictureButtonLeft, wp, lp); return 0;
    case WM_RBUTTONUP: OnButtonUp(box, kPictureButtonRight, wp, lp); return 0;
    case WM_MBUTTONUP: OnButtonUp(box, kPictureButtonMiddle, wp, lp); return 0;
    case WM_MOUSEMOVE: OnMouseMove(box, wp, lp); return 0;
    default:
        break;
    }
    return DefWindowProcA(box, msg, wp, lp);
}

}  // namespace

bool RegisterPictureBoxClass(HINSTANCE instance) {
    if (g_class_instance != nullptr) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PictureBoxProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // painted in WM_PAINT
    wc.lpszClassName = kPictureBoxClassName;
    if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_class_instance = instance;
    return true;
}

HWND CreatePictureBox(HWND parent, int id, int left, int top, int width, int height) {
    if (g_class_instance == nullptr && !RegisterPictureBoxClass(GetModuleHandleA(nullptr))) return nullptr;
    // Clipped by its siblings: the object markers lie above it.
    return CreateWindowExA(0, kPictureBoxClassName, "", WS_CHILD | WS_CLIPSIBLINGS, left, top, width, height,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_class_instance, nullptr);
}

bool PictureBox_LoadFile(HWND box, const char* path, std::string* reason) {
    std::string why;
    PictureBoxState* s = PictureBoxStateOf(box);
    bool ok = false;
    if (s == nullptr) {
        why = "not a picture control";
    } else if (path == nullptr || *path == '\0') {
        why = "no file name";
    } else {
        std::vector<std::uint8_t> data;
        if (ReadPictureFile(path, data, why)) {
            try {
                pcx::Image image;
                if (pcx::decode(data.data(), data.size(), image, why)) {
                    s->picture = std::move(image);
                    UpdateShown(*s);
                    InvalidateRect(box, nullptr, FALSE);
                    ok = true;
                } else {
                    why = std::string(path) + ": " + why;
                }
            } catch (const std::bad_alloc&) {
                why = std::string(path) + ": not enough memory";
            }
        }
    }
    if (!ok && reason != nullptr) *reason = why;
    return ok;
}

void PictureBox_SetScale(HWND box, float percent) {
    PictureBoxState* s = PictureBoxStateOf(box);
    if (s == nullptr || !(percent >= kMinPercent && percent <= kMaxPercent)) return;
    s->percent = percent;
    UpdateShown(*s);
    InvalidateRect(box, nullptr, FALSE);
}

}  // namespace kvr::ui
