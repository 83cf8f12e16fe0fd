/*
 * Provides two custom controls for choosing a folder: a drop-down list of drive letters and a
 * folder list. The folder list is a frame window of its own class. Its DirListState, reached
 * through WindowState, holds the shown folder and its tree lines, and an owner-drawn list box
 * filling the frame shows those lines. ShowFolder is the one path that changes what is shown: it
 * resolves the path on disk, lists the subfolders, builds the lines and refills the list box. A
 * double-click or Enter on a line shows that line's folder.
 */
#include "editor/ui/folder_lists_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "editor/ui/folder_tree.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

// ---------------------------------------------------------------------------------------------
// Drive list

constexpr int kDropDownHeight = 160;  // the open list below the closed box

// ASCII only: anything but 'A'..'Z' is returned unchanged.
char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void FillDriveList(HWND combo) {
    // Each root takes four characters, such as a letter, colon, backslash and NUL, so 26 drives
    // take 104 characters, plus the list's closing NUL. A return of 0 is a failure, and a return
    // of at least the buffer size means the list did not fit. In both cases the combo box is left
    // empty.
    char roots[26 * 4 + 2] = {};
    const DWORD n = GetLogicalDriveStringsA(sizeof roots, roots);
    if (n == 0 || n >= sizeof roots) return;
    char cwd[MAX_PATH] = {};
    const DWORD cwd_len = GetCurrentDirectoryA(MAX_PATH, cwd);
    // The current drive is known only when the current directory starts with a letter and a colon.
    // Otherwise current stays '\0' and matches no letter.
    const char current = (cwd_len >= 2 && cwd_len < MAX_PATH && cwd[1] == ':') ? LowerLetter(cwd[0]) : '\0';

    int current_index = -1;
    int first_fixed = -1;
    // The roots form a list of NUL-terminated strings that ends with an empty one.
    for (const char* root = roots; *root; root += std::strlen(root) + 1) {
        const char letter = LowerLetter(root[0]);
        if (letter < 'a' || letter > 'z') continue;
        // The letter only: asking a drive for its volume label can keep the list waiting on
        // an empty or network drive.
        const std::string text{letter, ':'};
        const auto index = static_cast<int>(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
        if (index < 0) continue;
        // The letter is kept as item data, and DriveList_GetDrive reads it back from there rather
        // than from the text.
        SendMessageA(combo, CB_SETITEMDATA, index, static_cast<LPARAM>(letter));
        if (letter == current) current_index = index;
        if (first_fixed < 0 && GetDriveTypeA(root) == DRIVE_FIXED) first_fixed = index;
    }
    // A current directory on a network path has no drive: show the first hard disk instead.
    int selected = current_index >= 0 ? current_index : first_fixed >= 0 ? first_fixed : 0;
    SendMessageA(combo, CB_SETCURSEL, selected, 0);
}

// ---------------------------------------------------------------------------------------------
// Directory list

constexpr UINT_PTR kListId = 1;
// Pixel sizes for the owner-drawn lines: the indent per tree level, the glyph box and the gap
// before the text.
constexpr int kIndentPerLevel = 8;
constexpr int kGlyphWidth = 16;
constexpr int kGlyphHeight = 11;
constexpr int kTextGap = 4;

// The instance the class was registered with. A non-null value also marks the class as registered.
HINSTANCE g_dir_class_instance = nullptr;

// One per folder list frame. lines[i] is drawn as list box item i, and current is the folder those
// lines were built for. has_folder stays false until ShowFolder first succeeds.
struct DirListState {
    HWND list = nullptr;
    HFONT font = nullptr;  // nullptr: the list box's own
    FolderPath current;
    std::vector<FolderLine> lines;
    bool has_folder = false;
};

DirListState* DirListStateOf(HWND frame) {
    return static_cast<DirListState*>(WindowState(frame, kDirListClassName));
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The absolute form of `path`, checked folder by folder, with each name as the disk spells it.
bool ResolveFolder(const std::string& path, FolderPath& out) {
    // An embedded NUL would cut the path at c_str(), so such a path is refused along with empty
    // and overlong ones.
    if (path.empty() || path.size() > kMaxFolderPathLength || path.find('\0') != std::string::npos) {
        return false;
    }
    char full[MAX_PATH] = {};
    // GetFullPathNameA returns the needed size when MAX_PATH is too small, hence the n >= MAX_PATH
    // check.
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;
    FolderPath folder;
    if (!split_folder_path(full, folder)) return false;

    // Drives without media would otherwise raise a system error box. The old mode is restored once
    // the walk ends.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    bool ok = IsDirectory(folder.root + "\\");
    std::string prefix = folder.root;
    for (std::string& name : folder.folders) {
        if (!ok) break;
        const std::string probe = prefix + "\\" + name;
        WIN32_FIND_DATAA found{};
        // FindFirstFileA on the exact path returns the entry as the disk has it, so each name is
        // replaced by the disk's spelling before the next level is probed.
        HANDLE h = FindFirstFileA(probe.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) {
            ok = false;
            break;
        }
        FindClose(h);
        ok = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        name = found.cFileName;
        prefix += "\\" + name;
    }
    SetErrorMode(old_mode);
    // The disk's spelling (a long name for a short one) may make the path too long.
    if (!ok || folder_path_text(folder).size() > kMaxFolderPathLength) return false;
    out = std::move(folder);
    return true;
}

void FillList(DirListState& s) {
    // Redrawing is turned off while the items are replaced and then invalidated once at the end,
    // so the list is not repainted for each added line.
    SendMessageA(s.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(s.list, LB_RESETCONTENT, 0, 0);
    for (const FolderLine& line : s.lines) {
        const LRESULT index = SendMessageA(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
        // The item data holds the line's tree level.
        if (index >= 0) SendMessageA(s.list, LB_SETITEMDATA, index, line.level);
    }
    // Selects the item whose index equals the number of folders in the current path: C:\a\b
    // selects item 2.
    SendMessageA(s.list, LB_SETCURSEL, s.current.folders.size(), 0);
    SendMessageA(s.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(s.list, nullptr, TRUE);
}

bool ShowFolder(DirListState& s, const std::string& path) {
    FolderPath folder;
    std::vector<std::string> subfolders;
    if (!ResolveFolder(path, folder) || !ListSubfolders(folder, kMaxSubfolders, subfolders)) return false;
    // The lines are built before anything is assigned, so an allocation failure leaves the shown
    // folder and its lines together as they were. A failed resolve or listing leaves them as they
    // were too.
    try {
        std::vector<FolderLine> lines = folder_tree_lines(folder, std::move(subfolders));
        s.current = std::move(folder);
        s.lines = std::move(lines);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.has_folder = true;
    FillList(s);
    return true;
}

// The user's double-click or Enter on a line.
void OpenLine(DirListState& s, int index) {
    FolderPath target;
    // Nothing happens before a folder is shown or when folder_line_path gives no path for the
    // index.
    if (!s.has_folder || !folder_line_path(s.current, s.lines, index, target)) return;
    // A folder that has gone since it was listed: list the current folder afresh instead.
    if (!ShowFolder(s, folder_path_text(target))) ShowFolder(s, folder_path_text(s.current));
}

int LineHeight(HWND list, HFONT font) {
    HDC dc = GetDC(list);
    // With no font of its own, the list box's default DC font is measured.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(list, dc);
    // The line is at least 3 pixels taller than the glyph: a font height of 13 gives max(15, 14) =
    // 15.
    return std::max<int>(tm.tmHeight + 2, kGlyphHeight + 3);
}

// A folder in the classic look: yellow with a dark outline; an open one shows its front
// flap tipped forward.
void DrawFolderGlyph(HDC dc, int x, int y, bool open) {
    // The pen and brushes are made for each glyph. The old objects are selected back before the
    // new ones are deleted, so none is deleted while still selected.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 96, 0));
    HBRUSH back = CreateSolidBrush(open ? RGB(208, 160, 32) : RGB(255, 216, 80));
    HBRUSH front = CreateSolidBrush(RGB(255, 232, 128));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, back);
    Rectangle(dc, x, y, x + 6, y + 3);                 // tab
    Rectangle(dc, x, y + 2, x + 13, y + kGlyphHeight);  // body
    if (open) {
        SelectObject(dc, front);
        const POINT flap[] = {{x + 3, y + 5}, {x + 15, y + 5}, {x + 12, y + kGlyphHeight - 1}, {x, y + kGlyphHeight - 1}};
        Polygon(dc, flap, 4);
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(front);
    DeleteObject(back);
    DeleteObject(pen);
}

void OnDrawItem(const DirListState& s, const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& rc = item.rcItem;
    // itemID is -1 when the list is empty and only the focus rectangle is asked for.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= s.lines.size()) {
        if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
        return;
    }
    const FolderLine& line = s.lines[item.itemID];
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    const int height = rc.bottom - rc.top;
    // Each level indents 8 pixels: a level-2 line's glyph starts at rc.left + 2 + 16.
    const int x = rc.left + 2 + line.level * kIndentPerLevel;
    DrawFolderGlyph(dc, x, rc.top + (height - kGlyphHeight) / 2, line.open);

    HGDIOBJ old_font = s.font ? SelectObject(dc, s.font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, line.text.c_str(), static_cast<int>(line.text.size()), &size);
    const int text_x = x + kGlyphWidth + kTextGap;
    // Only the text, with 2 pixels on each side, is highlighted and framed, not the whole row.
    const RECT text_rect{text_x - 2, rc.top, text_x + size.cx + 2, rc.bottom};
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = !IsWindowEnabled(s.list);
    if (selected) FillRect(dc, &text_rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TextOutA(dc, text_x, rc.top + (height - size.cy) / 2, line.text.c_str(), static_cast<int>(line.text.size()));
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &text_rect);
    if (old_font) SelectObject(dc, old_font);
}

// Enter opens the line under the caret, also when the list sits in a dialog.
LRESULT OnListGetDlgCode(HWND list, WPARAM wp, LPARAM lp) {
    // DLGC_WANTMESSAGE makes the dialog manager deliver Enter to the list instead of using it for
    // the dialog's default button.
    LRESULT code = DefSubclassProc(list, WM_GETDLGCODE, wp, lp);
    const auto* m = reinterpret_cast<const MSG*>(lp);
    if (m != nullptr && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
}

void OnListEnter(HWND list) {
    if (DirListState* s = DirListStateOf(GetParent(list))) {
        OpenLine(*s, static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)));
    }
}

LRESULT CALLBACK ListKeyProc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_GETDLGCODE:
        return OnListGetDlgCode(list, wp, lp);
    case WM_KEYDOWN:
        if (wp != VK_RETURN) break;
        OnListEnter(list);
        return 0;
    case WM_CHAR:
        // Swallowing the character that follows Enter keeps the list box from beeping.
        if (wp == '\r') return 0;  // no beep
        break;
    case WM_NCDESTROY:
        // The subclass is removed as the window is destroyed.
        RemoveWindowSubclass(list, ListKeyProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

// The list box that fills the frame; -1 (creation fails) without it.
LRESULT OnCreate(HWND frame, DirListState& s) {
    RECT rc{};
    GetClientRect(frame, &rc);
    // LBS_NOTIFY provides the LBN_DBLCLK handled by OnCommand. LBS_OWNERDRAWFIXED with
    // LBS_HASSTRINGS sends WM_MEASUREITEM and WM_DRAWITEM to the frame while keeping the text.
    // LBS_NOINTEGRALHEIGHT lets the list fill the frame exactly.
    s.list = CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                                 LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                             0, 0, rc.right, rc.bottom, frame, reinterpret_cast<HMENU>(kListId), g_dir_class_instance,
                             nullptr);
    // Without the subclass, Enter would not open a line, so creation fails as a whole.
    if (s.list == nullptr || !SetWindowSubclass(s.list, ListKeyProc, 0, 0)) return -1;
    return 0;
}

void OnSize(const DirListState& s, LPARAM size) {
    if (s.list) MoveWindow(s.list, 0, 0, LOWORD(size), HIWORD(size), TRUE);
}

void OnSetFocus(const DirListState& s) {
    if (s.list) SetFocus(s.list);
}

void OnEnable(const DirListState& s, bool enabled) {
    if (s.list) EnableWindow(s.list, enabled);
}

void OnSetFont(DirListState& s, WPARAM font, LPARAM redraw) {
    if (!s.list) return;
    s.font = reinterpret_cast<HFONT>(font);
    SendMessageA(s.list, WM_SETFONT, font, redraw);
    // Owner-drawn fixed items have one height, which is measured again for the new font.
    SendMessageA(s.list, LB_SETITEMHEIGHT, 0, LineHeight(s.list, s.font));
}

// Sent while the list box is being made, before CreateWindowEx has returned its handle.
void OnMeasureItem(HWND frame, const DirListState* s, MEASUREITEMSTRUCT& m) {
    // During creation the list box handle may not be found yet, and then the frame's DC is
    // measured instead.
    HWND list = GetDlgItem(frame, static_cast<int>(kListId));
    m.itemHeight = static_cast<UINT>(LineHeight(list ? list : frame, s ? s->font : nullptr));
}

void OnCommand(DirListState& s, HWND control, WORD code) {
    if (control != s.list || code != LBN_DBLCLK) return;
    OpenLine(s, static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0)));
}

LRESULT CALLBACK DirListProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
    // s is null until WM_NCCREATE has made the state.
    DirListState* s = DirListStateOf(frame);
    switch (msg) {
    case WM_NCCREATE:
        // Returning FALSE from WM_NCCREATE makes CreateWindowEx fail.
        if (MakeWindowState<DirListState>(frame) == nullptr) return FALSE;
        break;
    case WM_NCDESTROY:
        DeleteWindowState(frame, s);
        break;
    case WM_CREATE:
        return s ? OnCreate(frame, *s) : -1;
    case WM_SIZE:
        if (s) OnSize(*s, lp);
        return 0;
    case WM_SETFOCUS:
        if (s) OnSetFocus(*s);
        return 0;
    case WM_ENABLE:
        if (s) OnEnable(*s, wp != 0);
        return 0;
    case WM_SETFONT:
        if (s) OnSetFont(*s, wp, lp);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s ? s->font : nullptr);
    case WM_MEASUREITEM:
        OnMeasureItem(frame, s, *reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
        return TRUE;
    case WM_DRAWITEM:
        if (s) OnDrawItem(*s, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND:
        // lp is the list box and the high word of wp is the notification code.
        if (s) OnCommand(*s, reinterpret_cast<HWND>(lp), HIWORD(wp));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(frame, msg, wp, lp);
}

bool RegisterDirListClass() {
    // Registration happens once per process. Later calls only check the stored instance.
    if (g_dir_class_instance != nullptr) return true;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DirListProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kDirListClassName;
    // A class already registered under this name is accepted.
    if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_dir_class_instance = instance;
    return true;
}

}  // namespace

HWND CreateDriveList(HWND parent, int id, int left, int top, int width, int height) {
    // A combo box's window height includes its dropped-down list, so kDropDownHeight is added to
    // the closed height.
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 left, top, width, height + kDropDownHeight, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    if (combo != nullptr) FillDriveList(combo);
    return combo;
}

std::string DriveList_GetDrive(HWND list) {
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return {};
    const LRESULT letter = SendMessageA(list, CB_GETITEMDATA, index, 0);
    // Item data outside 'a'..'z' gives an empty string, the same as no selection.
    if (letter < 'a' || letter > 'z') return {};
    return std::string{static_cast<char>(letter), ':'};
}

HWND CreateDirList(HWND parent, int id, int left, int top, int width, int height) {
    if (!RegisterDirListClass()) return nullptr;
    HWND frame = CreateWindowExA(WS_EX_CONTROLPARENT, kDirListClassName, "", WS_CHILD | WS_VISIBLE, left, top, width,
                                 height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 g_dir_class_instance, nullptr);
    if (frame == nullptr) return nullptr;
    char cwd[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    // The list starts at the current directory. If that cannot be read or shown, the frame stays
    // empty with has_folder false.
    if (n > 0 && n < MAX_PATH) DirList_SetPath(frame, cwd);
    return frame;
}

bool ListSubfolders(const FolderPath& folder, std::size_t max_count, std::vector<std::string>& out) {
    const std::string text = folder_path_text(folder);
    const std::string pattern = text.back() == '\\' ? text + "*" : text + "\\*";
    if (pattern.size() >= MAX_PATH) return false;
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    // The error is read straight after FindFirstFileA, before SetErrorMode runs.
    const DWORD error = GetLastError();
    SetErrorMode(old_mode);
    // A folder with nothing in it counts as fully listed, with no entries added.
    if (h == INVALID_HANDLE_VALUE) return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    const std::size_t base_length = text.back() == '\\' ? text.size() : text.size() + 1;
    bool listed = true;
    do {
        const char* name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            continue;
        }
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // '?' stands for a character the ANSI code page lacks: such a folder cannot be opened.
        if (std::strchr(name, '?') != nullptr) continue;
        // Names that would make the child's path longer than kMaxFolderPathLength are skipped.
        // base_length counts the separator that would join them.
        if (base_length + std::strlen(name) > kMaxFolderPathLength) continue;
        // Finding one more qualifying folder than max_count gives false, with out holding the
        // first max_count. out is appended to and never cleared here.
        if (out.size() == max_count) {
            listed = false;
            break;
        }
        try {
            out.emplace_back(name);
        } catch (const std::bad_alloc&) {
            listed = false;
            break;
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return listed;
}

bool DirList_SetPath(HWND list, const std::string& path) {
    DirListState* s = DirListStateOf(list);
    // False for a window that is not a folder list, or a path that cannot be shown, and then the
    // list keeps what it showed.
    return s != nullptr && ShowFolder(*s, path);
}

std::string DirList_GetPath(HWND list) {
    const DirListState* s = DirListStateOf(list);
    // An empty string before any folder is shown.
    if (s == nullptr || !s->has_folder) return {};
    return folder_path_text(s->current);
}

}  // namespace kvr::ui
