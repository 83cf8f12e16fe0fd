/*
 * Test helpers for GUI tests run under Wine. They map Linux paths onto the Z: drive, make an empty
 * folder per test under the build tree, read and write whole files, and build 8-bit run-length PCX
 * pictures. They also read and answer message boxes from a thread timer that keeps firing inside
 * modal loops, pump the thread's queue, and capture pixels through a 32-bit top-down DIB section.
 * The timer reaches an answerer only through one file-scope pointer, which the latest constructed
 * answerer sets and any destroyed answerer clears.
 */
#include "wine_gui_support_win.h"

#include <algorithm>
#include <cstdio>
#include "tests/support/files_support_win.h"

namespace kvr::test {

// Prefixes the drive and turns every forward slash into a backslash, so "/tmp/a" becomes
// "Z:\tmp\a".
std::string WinePath(const std::string& linux_path) {
    std::string out = "Z:" + linux_path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

namespace {

}  // namespace

std::string FreshFolder(const std::string& name) {
    const std::string base = WinePath(KVR_BINARY_DIR "/testtmp");
    CreateDirectoryA(base.c_str(), nullptr);
    const std::string ui = base + "\\ui";
    CreateDirectoryA(ui.c_str(), nullptr);
    const std::string folder = ui + "\\" + name;
    test_support::RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Success needs both a complete write and a successful close, since fclose flushes buffered bytes
// and can fail on its own.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// `bytes` is cleared only after the open succeeds, so on failure it keeps its earlier contents.
// The file is read in 64 KiB chunks until fread returns zero.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::uint8_t> MakePcx(int width, int height, const std::function<std::uint8_t(int, int)>& index,
                                   const std::vector<std::uint32_t>& palette) {
    // PCX scanlines have an even byte count: width 5 gives 6 bytes per line, width 4 gives 4; the
    // pad byte is index 0.
    const int bytes_per_line = width + (width & 1);
    std::vector<std::uint8_t> out(128, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoded
    out[3] = 8;   // bits per pixel
    auto put16 = [&](size_t at, int value) {
        out[at] = static_cast<std::uint8_t>(value & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    // The header stores the last pixel coordinate rather than the size, hence width - 1 and height
    // - 1; 72 is the resolution in dpi.
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1;  // planes
    put16(66, bytes_per_line);
    put16(68, 1);
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> line(static_cast<size_t>(bytes_per_line), 0);
        for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = index(x, y);
        // Each row is encoded on its own, so runs never cross a scanline. A run of 2 to 63 equal
        // bytes becomes a count byte 0xC0|run followed by the value. A single byte of 0xC0 or more
        // also needs a count (0xC1) or it would read as one. Three 7s give C3 07, a lone 7 gives
        // 07, a lone 0xC5 gives C1 C5.
        for (size_t i = 0; i < line.size();) {
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
            if (run > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            out.push_back(line[i]);
            i += run;
        }
    }
    // 0x0C marks the 768-byte palette that follows the image data; indices past the end of
    // `palette` are written as black.
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : 0;
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

// The message text is read from the dialog child with ID 0xFFFF; title and text are cut to 1023
// characters. Each has_ flag records only whether a button with that ID exists.
SeenBox ReadMessageBox(HWND box) {
    SeenBox seen;
    char text[1024] = {};
    GetWindowTextA(box, text, sizeof text);
    seen.title = text;
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    seen.text = text;
    seen.has_ok = GetDlgItem(box, IDOK) != nullptr;
    seen.has_yes = GetDlgItem(box, IDYES) != nullptr;
    seen.has_no = GetDlgItem(box, IDNO) != nullptr;
    seen.has_cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    // The default button is the one drawn as such.
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button && (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.default_id = id;
    }
    // The box's icon is a static control of the icon kind (its ID differs between systems).
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Static") != 0 || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        // LoadIcon with a null instance returns the shared system icon handle, so comparing
        // handles is enough to recognise the stop icon.
        if (icon && icon == LoadIcon(nullptr, IDI_HAND)) seen.stop_icon = true;
    }
    return seen;
}

namespace {
// Only the answerer set here is reached by the timer callback.
ModalAnswerer* g_answerer = nullptr;

// Carries the wanted class name in and the matching windows out through EnumThreadWindows' LPARAM.
struct Collected {
    const std::string* window_class;
    std::vector<HWND> windows;
};

// Class names are compared exactly, up to 63 characters; returning TRUE keeps the enumeration
// going over all of the thread's top-level windows.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto* collected = reinterpret_cast<Collected*>(param);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (*collected->window_class == name && IsWindowVisible(window)) collected->windows.push_back(window);
    return TRUE;
}
}  // namespace

// A thread timer (no window, ID 0) gets its ID from the system and fires when WM_TIMER is
// dispatched, which a modal loop does too, so look() runs while a box waits for input.
ModalAnswerer::ModalAnswerer(std::function<void(HWND)> act, std::string window_class)
    : act_(std::move(act)), window_class_(std::move(window_class)) {
    g_answerer = this;
    timer_ = SetTimer(nullptr, 0, 20, &ModalAnswerer::on_timer);
}

ModalAnswerer::~ModalAnswerer() {
    KillTimer(nullptr, timer_);
    g_answerer = nullptr;
}

void CALLBACK ModalAnswerer::on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_answerer) g_answerer->look();
}

// Windows are gathered first and acted on afterwards, so `act` may close them without disturbing
// the enumeration. `handled_` makes each window reach `act` once even though the timer fires again
// every 20 ms while it stays open.
void ModalAnswerer::look() {
    Collected collected{&window_class_, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&collected));
    for (HWND dialog : collected.windows) {
        if (!handled_.insert(dialog).second) continue;
        ++seen_;
        act_(dialog);
    }
}

// `buttons` and `boxes` are declared before `answerer`, so both exist before the timer can fire.
// The button index is the number of boxes seen so far, capped at the last index. With {IDYES,
// IDNO} the first box gets Yes and every later box No. Posting rather than sending lets the box's
// own modal loop handle the click after this callback returns.
MessageBoxAnswers::MessageBoxAnswers(std::vector<int> b)
    : buttons(std::move(b)), answerer([this](HWND box) {
          const int button = buttons[std::min(boxes.size(), buttons.size() - 1)];
          boxes.push_back(ReadMessageBox(box));
          PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      }) {}

// A WM_QUIT found here is posted again and the loop stops, so the caller's own loop still sees the
// quit.
void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The filter limits PeekMessage to WM_QUIT, so every other waiting message stays in the queue.
void DropQuitMessage() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// COLORREF holds 0x00BBGGRR; this swaps it to 0x00RRGGBB, so RGB(1, 2, 3) becomes 0x010203.
std::uint32_t RgbOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) | (static_cast<std::uint32_t>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

namespace {

// The negative height makes the DIB top-down, so pixels[y * width + x] has row 0 at the top. At 32
// bits with BI_RGB each pixel sits in memory as B, G, R, unused; read as a little-endian uint32
// and masked, that gives 0x00RRGGBB. GdiFlush makes batched drawing land in the bits before they
// are copied; the bitmap is selected out again before it is deleted.
std::vector<std::uint32_t> DibPixels(const std::function<void(HDC)>& draw, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace

// Only what the window draws in answer to WM_PRINTCLIENT, background erase included, reaches the
// bitmap.
std::vector<std::uint32_t> ClientPixels(HWND window, int width, int height) {
    return DibPixels(
        [&](HDC dc) { SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND); },
        width, height);
}

// Copies straight from the screen DC, so whatever covers the area on screen is what is read.
std::vector<std::uint32_t> ScreenPixels(int left, int top, int width, int height) {
    return DibPixels(
        [&](HDC dc) {
            HDC screen = GetDC(nullptr);
            BitBlt(dc, 0, 0, width, height, screen, left, top, SRCCOPY);
            ReleaseDC(nullptr, screen);
        },
        width, height);
}

// GetWindowRect gives screen coordinates; RECT's two corners are mapped as two POINTs into the
// parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace kvr::test
