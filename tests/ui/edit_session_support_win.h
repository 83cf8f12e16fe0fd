// For the tests of undo, the save question and dropped files on the real window: the
// program's own message loop (which takes the editor's keyboard shortcuts), keys pressed
// with Ctrl and Shift held, the Save command into a file of the test's choice, and drops
// built as the shell builds them.
#pragma once

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor_support_win.h"

namespace kvr::test {

// What the program's message loop does with the messages waiting: the editor's own keys
// first, then the usual translation and dispatch.
inline void PumpMainLoop() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (ui::HandleMainWindowMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// A key pressed and released with Ctrl (and Shift) held, as the keyboard delivers it: to the
// window with the focus, through the message loop.
inline void PressWithCtrl(HWND fallback, UINT key, bool shift = false) {
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE held[256];
    std::memcpy(held, saved, sizeof held);
    held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    if (shift) held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
    SetKeyboardState(held);
    HWND target = GetFocus() != nullptr ? GetFocus() : fallback;
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PumpMainLoop();
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    PumpMainLoop();
    SetKeyboardState(saved);
}

// WM_DROPFILES as the shell sends it: a DROPFILES block in movable global memory with the
// names after it, each ending in a zero and the list in one more. The receiver frees it.
inline void DropFiles(HWND window, const std::vector<std::string>& paths) {
    size_t chars = 1;
    for (const std::string& p : paths) chars += p.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars);
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = {200, 200};
    drop->fNC = FALSE;
    drop->fWide = FALSE;
    char* names = reinterpret_cast<char*>(drop + 1);
    for (const std::string& p : paths) {
        std::memcpy(names, p.c_str(), p.size() + 1);
        names += p.size() + 1;
    }
    GlobalUnlock(memory);
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// The bytes of a file (empty when it cannot be read).
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// The bytes the Save command writes for `table`.
inline std::vector<std::uint8_t> image_of(const ObjectTable& table) { return build_save_image(table); }

// An item of the window's system menu by its text before any tab ("Undo" for
// "&Undo\tCtrl+Z"), access-key marks left out; 0 when there is none.
inline UINT SystemMenuItem(HWND window, const std::string& name, bool* enabled = nullptr) {
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        std::string shown;
        for (const char* c = text; *c && *c != '\t'; ++c)
            if (*c != '&') shown += *c;
        if (shown != name) continue;
        if (enabled) *enabled = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) == 0;
        return GetMenuItemID(menu, i);
    }
    return 0;
}

// The user's undo and redo (Ctrl+Z, Ctrl+Y) on the main window.
class EditSessionTest : public EditorTest {
protected:
    void undo() { PressWithCtrl(window_, 'Z'); }
    void redo() { PressWithCtrl(window_, 'Y'); }

    // The Save command, its dialog answered with `path`; the bytes it wrote.
    std::vector<std::uint8_t> SaveAs(const std::string& path) {
        ui::SetFileDialogAnswerer([path](const ui::FileDialogRequest&) { return path; });
        click(ui::IDC_CMD_SAVE);
        ui::SetFileDialogAnswerer({});
        PumpMessages();
        return FileBytes(path);
    }
    // Saves into a new file each time.
    std::vector<std::uint8_t> saved_bytes() { return SaveAs(folder_ + "\\save" + std::to_string(++saves_) + ".dat"); }

    // Keystrokes into a box, replacing what it holds, as the user types them.
    void TypeInto(int id, const std::string& keys) {
        HWND box = item(id);
        SetFocus(box);
        SendMessageA(box, EM_SETSEL, 0, -1);
        for (char c : keys) SendMessageA(box, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
        PumpMainLoop();
    }
    // The focus leaves a box for the tile list, as a click or Tab takes it.
    void LeaveBox() {
        SetFocus(item(ui::IDC_CBO_TILE));
        PumpMainLoop();
    }
    // A mouse message to the tile picture at (x, y) of the picture.
    void MouseOnPicture(UINT message, int x, int y, WPARAM keys) {
        SendMessageA(item(ui::IDC_IMG_PCXFILE), message, keys, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
        PumpMainLoop();
    }

    int saves_ = 0;
};

}  // namespace kvr::test
