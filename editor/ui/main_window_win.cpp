// frm_main's window class and procedure: each message goes to one handler, which finds the
// control or command it is for and hands it the window's state.
#include "editor/ui/main_window_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "editor/ui/control_events_win.h"
#include "editor/ui/fonts_win.h"
#include "editor/ui/main_window_parts_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

// The system menu's entries of ours: below 0xF000 and with the low four bits clear, as
// WM_SYSCOMMAND wants them.
constexpr UINT IDM_UNDO = 0x0010;
constexpr UINT IDM_REDO = 0x0020;

// The folder of the running program (no trailing backslash).
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    const size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : folder.substr(0, cut);
}

// The state is made before anything else reaches the window; CreateMainWindow hands over
// the options.
bool OnNcCreate(HWND window, const CREATESTRUCTA& create) {
    EditorState* e = MakeWindowState<EditorState>(window);
    if (e == nullptr) return false;
    const auto& options = *static_cast<const MainWindowOptions*>(create.lpCreateParams);
    e->frm_main = window;
    e->program_folder = options.program_folder.empty() ? ProgramFolder() : options.program_folder;
    e->fonts = CreateEditorFonts();
    return true;
}

// -1 (the window is not created) when a control cannot be made.
LRESULT OnCreate(EditorState& e) {
    if (!CreateMainWindowControls(e)) return -1;
    HMENU system_menu = GetSystemMenu(e.frm_main, FALSE);
    AppendMenuA(system_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system_menu, MF_STRING | MF_GRAYED, IDM_UNDO, "&Undo\tCtrl+Z");
    AppendMenuA(system_menu, MF_STRING | MF_GRAYED, IDM_REDO, "R&edo\tCtrl+Y");
    DragAcceptFiles(e.frm_main, TRUE);
    StartUp(e);
    return 0;
}

void DispatchCommand(EditorState& e, WORD id, WORD code) {
    if (id >= IDC_OBJECT0 && id < IDC_OBJECT0 + kSlotCount) {
        if (code == MKN_RBUTTONUP) OnMarkerRightClick(e, id - IDC_OBJECT0);
        return;
    }
    switch (id) {
    case IDC_CMD_LOAD:
        if (code == BN_CLICKED) LoadCommand(e);
        break;
    case IDC_CMD_SAVE:
        if (code == BN_CLICKED) SaveCommand(e);
        break;
    case IDC_CMD_EXIT:
        if (code == BN_CLICKED) ExitCommand(e);
        break;
    case IDC_CMD_REPLACE:
        if (code == BN_CLICKED) ReplaceCommand(e);
        break;
    case IDC_CBO_TILE:
        if (code == CBN_SELCHANGE) OnTileChoice(e);
        break;
    case IDC_CBO_OBJECTTYPE:
        if (code == CBN_SELCHANGE) OnTypeChoice(e);
        break;
    case IDC_CHK_INUSE:
        if (code == BN_CLICKED) OnInUseClick(e);
        break;
    case IDC_TXT_X:
        if (code == EN_CHANGE) OnBoxChange(e, PositionField::X);
        break;
    case IDC_TXT_Y:
        if (code == EN_CHANGE) OnBoxChange(e, PositionField::Y);
        break;
    case IDC_TXT_ORIENTATION:
        if (code == EN_CHANGE) OnBoxChange(e, PositionField::Orientation);
        break;
    }
}

HWND PositionBox(const EditorState& e, WORD id) {
    switch (id) {
    case IDC_TXT_X: return e.txt_x;
    case IDC_TXT_Y: return e.txt_y;
    case IDC_TXT_ORIENTATION: return e.txt_orientation;
    default: return nullptr;
    }
}

// A box's changes, while it keeps the focus, are its typing: one step.
StepGroup GroupOfCommand(WORD id, WORD code) {
    if (code != EN_CHANGE) return kNoGroup;
    switch (id) {
    case IDC_TXT_X: return kTypingX;
    case IDC_TXT_Y: return kTypingY;
    case IDC_TXT_ORIENTATION: return kTypingOrientation;
    default: return kNoGroup;
    }
}

void OnCommand(EditorState& e, WORD id, WORD code) {
    if (HWND box = PositionBox(e, id); box != nullptr && (code == EN_SETFOCUS || code == EN_KILLFOCUS)) {
        e.history.seal();
        if (code == EN_KILLFOCUS) SendMessageA(box, EM_EMPTYUNDOBUFFER, 0, 0);
        return;
    }
    HWND window = e.frm_main;
    BeginUserAction(e);
    DispatchCommand(e, id, code);
    EndUserAction(window, GroupOfCommand(id, code));
}

void OnVScroll(EditorState& e, HWND control, WORD code) {
    if (code != SB_THUMBPOSITION || !TakeSpinChange(control)) return;
    BeginUserAction(e);
    if (control == e.upd_currobject) OnCurrentObjectSpin(e);
    if (control == e.upd_x) OnSpinChange(e, PositionField::X);
    if (control == e.upd_y) OnSpinChange(e, PositionField::Y);
    if (control == e.upd_orientation) OnSpinChange(e, PositionField::Orientation);
    EndUserAction(e.frm_main, kNoGroup);
}

// A press of the left button on the picture, the moves while it is held and its release
// are one step; the next press starts another, even when a release never came.
void OnPictureMouse(EditorState& e, const PictureBoxMouse& mouse) {
    if (mouse.hdr.code == PBN_MOUSEDOWN || mouse.hdr.code == PBN_MOUSEUP) e.history.seal();
    if (mouse.hdr.code == PBN_MOUSEUP) return;
    BeginUserAction(e);
    if (mouse.hdr.code == PBN_MOUSEDOWN) OnPictureClick(e, mouse);
    if (mouse.hdr.code == PBN_MOUSEMOVE) OnPictureDrag(e, mouse);
    EndUserAction(e.frm_main, kDrag);
}

LRESULT OnNotify(EditorState& e, const NMHDR& header) {
    if (header.idFrom == IDC_IMG_PCXFILE) {
        OnPictureMouse(e, reinterpret_cast<const PictureBoxMouse&>(header));
        return 0;
    }
    if (header.code == UDN_DELTAPOS && e.file_loaded) {
        BeginUserAction(e);
        const bool taken = OnSpinStep(e, header.hwndFrom, reinterpret_cast<const NMUPDOWN&>(header));
        EndUserAction(e.frm_main, kNoGroup);
        return taken ? TRUE : FALSE;
    }
    return 0;
}

LRESULT OnSysCommand(EditorState& e, WPARAM command, LPARAM lparam) {
    switch (command & 0xFFF0) {
    case IDM_UNDO:
        UndoCommand(e);
        return 0;
    case IDM_REDO:
        RedoCommand(e);
        return 0;
    default:
        return DefWindowProcA(e.frm_main, WM_SYSCOMMAND, command, lparam);
    }
}

// Undo and Redo are grey when there is nothing to take back or to do again.
void OnInitMenuPopup(const EditorState& e, HMENU menu, bool system_menu) {
    if (!system_menu) return;
    EnableMenuItem(menu, IDM_UNDO, MF_BYCOMMAND | (e.history.can_undo() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, IDM_REDO, MF_BYCOMMAND | (e.history.can_redo() ? MF_ENABLED : MF_GRAYED));
}

// The end of the Windows session asks as Exit asks. The session ends the process: the
// window stays until then, and stays for good when another program refuses the end.
BOOL OnQueryEndSession(EditorState& e) { return ConfirmUnsavedEdits(e) ? TRUE : FALSE; }

// One file is loaded as the Load command loads it; several files or a folder get a short
// message and change nothing.
void OnDropFiles(EditorState& e, HDROP drop) {
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    std::string path;
    if (count == 1) {
        std::vector<char> name(static_cast<size_t>(DragQueryFileA(drop, 0, nullptr, 0)) + 1);
        path.assign(name.data(), DragQueryFileA(drop, 0, name.data(), static_cast<UINT>(name.size())));
    }
    DragFinish(drop);
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (count != 1 || path.empty() || folder) {
        ShowError(e, "Please drop a single KVR_ZPL.DAT file, not several files or a folder.");
        return;
    }
    LoadDroppedFileCommand(e, path);
}

// The close box ends the program as the Exit button does.
void OnClose(EditorState& e) { ExitCommand(e); }

void OnDestroy() { PostQuitMessage(0); }

void OnNcDestroy(HWND window, EditorState* e) {
    DeleteEditorFonts(e->fonts);
    DeleteWindowState(window, e);
}

// No handler touches the state after ExitCommand or OnClose: the window, and its state with
// it, is gone then.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE && !OnNcCreate(window, *reinterpret_cast<const CREATESTRUCTA*>(lparam))) return FALSE;
    EditorState* e = EditorStateOf(window);
    if (e == nullptr) return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
    case WM_CREATE:
        return OnCreate(*e);
    case WM_COMMAND:
        OnCommand(*e, LOWORD(wparam), HIWORD(wparam));
        return 0;
    case WM_VSCROLL:
        OnVScroll(*e, reinterpret_cast<HWND>(lparam), LOWORD(wparam));
        return 0;
    case WM_NOTIFY:
        return OnNotify(*e, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_CLOSE:
        OnClose(*e);
        return 0;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession(*e);
    case WM_SYSCOMMAND:
        return OnSysCommand(*e, wparam, lparam);
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(*e, reinterpret_cast<HMENU>(wparam), HIWORD(lparam) != 0);
        return 0;
    case WM_DROPFILES:
        OnDropFiles(*e, reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy(window, e);
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSA wc = {};
    if (GetClassInfoA(instance, kMainWindowClass, &wc)) return true;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, const MainWindowOptions& options) {
    if (MainWindow() != nullptr) return nullptr;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    if (!RegisterMarkerClass(instance) || !RegisterPictureBoxClass(instance) || !RegisterMainWindowClass(instance)) {
        return nullptr;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD ex_style = WS_EX_CONTROLPARENT;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    return CreateWindowExA(ex_style, kMainWindowClass, kMainWindowCaption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                           const_cast<MainWindowOptions*>(&options));
}

HWND MainWindow() { return FindThreadWindow(kMainWindowClass); }

namespace {

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo. While the user is typing in a box (it has
// the focus and typing to take back) Ctrl+Z is the box's own, as in any edit box.
bool TranslateEditorKey(EditorState& e, const MSG& message) {
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (message.wParam == 'Z' && !shift) {
        HWND focus = GetFocus();
        const bool typing = (focus == e.txt_x || focus == e.txt_y || focus == e.txt_orientation) &&
                            SendMessageA(focus, EM_CANUNDO, 0, 0) != 0;
        if (typing) return false;
        UndoCommand(e);
        return true;
    }
    if (message.wParam == 'Y' || message.wParam == 'Z') {
        RedoCommand(e);
        return true;
    }
    return false;
}

}  // namespace

bool HandleMainWindowMessage(MSG& message) {
    HWND window = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    EditorState* e = EditorStateOf(window);
    if (e == nullptr) return false;
    return TranslateEditorKey(*e, message) || IsDialogMessageA(window, &message);
}

}  // namespace kvr::ui
