#include "editor/ui/replace_dialog_win.h"

#include <algorithm>

#include "editor/data/replace_objects.h"
#include "editor/ui/control_layout_win.h"
#include "editor/ui/fonts_win.h"
#include "editor/ui/vocabularies.h"
#include "editor/ui/window_state_win.h"

namespace kvr::ui {

namespace {

constexpr int kDialogClientWidth = 352;
constexpr int kDialogClientHeight = 123;
// A pick-only list's closed height follows its font (21 px in 8-pt MS Sans Serif); the
// height it is created with is its height when dropped down.
constexpr int kDroppedListHeight = 220;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kTypeList = kChild | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST;

// Creation order is the focus order: the rows of the layout, top to bottom.
const ControlLayout kLayout[] = {
    {IDC_CBO_FIND, "COMBOBOX", "", kTypeList, 0, 8, 8, 193, kDroppedListHeight, false},
    {IDC_CBO_REPLACE, "COMBOBOX", "", kTypeList, 0, 8, 40, 193, kDroppedListHeight, false},
    {IDC_CMD_REPLACEALL, "BUTTON", "Replace All", kChild | WS_GROUP | BS_DEFPUSHBUTTON, 0, 208, 8, 137, 33, false},
    {IDC_CMD_CANCEL, "BUTTON", "Cancel", kChild | WS_GROUP | BS_PUSHBUTTON, 0, 208, 48, 137, 33, false},
    {IDC_CHK_DELETE, "BUTTON", "Delete All These Objects", kChild | WS_GROUP | BS_AUTOCHECKBOX, 0, 8, 64, 169, 17,
     true},
    // One group, so that choosing one option clears the other; the button control keeps
    // the Tab stop on the chosen one, so Tab enters the group there.
    {IDC_OPT_THISTILE, "BUTTON", "This Tile Only", kChild | WS_GROUP | BS_AUTORADIOBUTTON, 0, 8, 88, 113, 17, true},
    {IDC_OPT_ALLTILES, "BUTTON", "All Tiles", kChild | BS_AUTORADIOBUTTON, 0, 128, 88, 121, 17, true},
};

// Kept in the dialog window, which lives (hidden between openings) until its owner goes.
struct DialogState {
    EditorFonts fonts;
    HWND last_focus = nullptr;           // restored at the next opening
    ReplaceDialogData* data = nullptr;   // set while the dialog is shown
    bool end_requested = false;
};

DialogState* DialogStateOf(HWND dialog) { return static_cast<DialogState*>(WindowState(dialog, kReplaceDialogClass)); }

bool IsButtonChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The type code selected in a list, or kNoType.
int SelectedType(HWND dialog, int id) {
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? kNoType : static_cast<int>(index);
}

// The modal loop looks at the request when GetMessage returns, and a message sent to the
// dialog from another thread or program (a button pressed with BM_CLICK, as accessibility
// and automation tools press them) is handled inside GetMessage without returning. A
// message of the dialog's own in the queue makes it return.
void RequestEnd(HWND dialog, DialogState& s) {
    s.end_requested = true;
    PostMessageA(dialog, WM_NULL, 0, 0);
}

void ReplaceAllCommand(HWND dialog, DialogState& s) {
    if (s.data != nullptr && s.data->table != nullptr) {
        ReplaceSettings settings;
        settings.find_type = SelectedType(dialog, IDC_CBO_FIND);
        settings.replace_type = SelectedType(dialog, IDC_CBO_REPLACE);
        settings.delete_found = IsButtonChecked(dialog, IDC_CHK_DELETE);
        settings.all_tiles = IsButtonChecked(dialog, IDC_OPT_ALLTILES);
        settings.current_tile = s.data->current_tile;
        replace_objects(*s.data->table, settings);
    }
    RequestEnd(dialog, s);
}

// Deleting does not consult the replacement list; its selection is kept for later.
void OnDeleteClick(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDC_CBO_REPLACE), !IsButtonChecked(dialog, IDC_CHK_DELETE));
}

bool OnCommand(HWND dialog, DialogState& s, int id, int code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
        case IDC_CMD_REPLACEALL: ReplaceAllCommand(dialog, s); return true;
        case IDC_CMD_CANCEL: RequestEnd(dialog, s); return true;
        case IDC_CHK_DELETE: OnDeleteClick(dialog); return true;
        default: return false;
    }
}

bool OnNcCreate(HWND dialog) {
    DialogState* s = MakeWindowState<DialogState>(dialog);
    if (s == nullptr) return false;
    s->fonts = CreateEditorFonts();
    return true;
}

// Destroyed with its owner: the next opening builds a fresh one.
void OnNcDestroy(HWND dialog, DialogState* s) {
    DeleteEditorFonts(s->fonts);
    DeleteWindowState(dialog, s);
}

LRESULT CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE && !OnNcCreate(dialog)) return FALSE;
    DialogState* s = DialogStateOf(dialog);
    switch (message) {
        case WM_COMMAND:
            if (s != nullptr && OnCommand(dialog, *s, LOWORD(wparam), HIWORD(wparam))) return 0;
            break;
        case WM_CLOSE:
            // The close box hides the dialog like Cancel: nothing in the table changes.
            if (s != nullptr) RequestEnd(dialog, *s);
            return 0;
        case WM_NCDESTROY:
            if (s != nullptr) OnNcDestroy(dialog, s);
            break;
        default:
            break;
    }
    // Our own window class with the dialog manager's default behaviour: default and cancel
    // buttons, Tab order, focus kept across activation.
    return DefDlgProcA(dialog, message, wparam, lparam);
}

bool RegisterReplaceDialogClass(HINSTANCE instance) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(instance, kReplaceDialogClass, &existing)) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ReplaceDialogProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kReplaceDialogClass;
    return RegisterClassExA(&wc) != 0;
}

// Sizes the window so that its client area is exactly kDialogClientWidth x kDialogClientHeight.
void FitClientArea(HWND window) {
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int width = (outer.right - outer.left) + kDialogClientWidth - client.right;
    const int height = (outer.bottom - outer.top) + kDialogClientHeight - client.bottom;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CreateControls(HWND dialog, const DialogState& s) {
    if (!CreateLayoutControls(dialog, kLayout, s.fonts)) return false;
    for (int list : {IDC_CBO_FIND, IDC_CBO_REPLACE})
        for (const char* name : DialogObjectTypeNames)
            SendDlgItemMessageA(dialog, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    CheckRadioButton(dialog, IDC_OPT_THISTILE, IDC_OPT_ALLTILES, IDC_OPT_THISTILE);
    SendMessageA(dialog, DM_SETDEFID, IDC_CMD_REPLACEALL, 0);
    return true;
}

HWND CreateReplaceDialog(HWND owner) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterReplaceDialogClass(instance)) return nullptr;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, kDialogClientWidth, kDialogClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    HWND dialog = CreateWindowExA(ex_style, kReplaceDialogClass, kReplaceDialogCaption, style, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                  instance, nullptr);
    if (dialog == nullptr) return nullptr;
    if (!CreateControls(dialog, *DialogStateOf(dialog))) {
        DestroyWindow(dialog);
        return nullptr;
    }
    FitClientArea(dialog);
    return dialog;
}

// Centres the dialog over its owner, kept inside the work area of the owner's monitor.
void CentreOverOwner(HWND dialog, HWND owner) {
    RECT o, d;
    GetWindowRect(owner, &o);
    GetWindowRect(dialog, &d);
    const int width = d.right - d.left;
    const int height = d.bottom - d.top;
    int left = o.left + ((o.right - o.left) - width) / 2;
    int top = o.top + ((o.bottom - o.top) - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The control that had the focus when the dialog was last hidden, else the first one.
void RestoreFocus(HWND dialog, const DialogState& s) {
    HWND focus = s.last_focus;
    if (focus == nullptr || !IsChild(dialog, focus) || !IsWindowEnabled(focus))
        focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
}

// Runs the dialog's own message loop until a button or the close box ends it. A WM_QUIT
// ends it too and is put back for the program's main loop.
void RunModalLoop(HWND dialog) {
    MSG msg;
    for (const DialogState* s = DialogStateOf(dialog); s != nullptr && !s->end_requested; s = DialogStateOf(dialog)) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1) break;
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

}  // namespace

HWND ReplaceDialogWindow() { return FindThreadWindow(kReplaceDialogClass); }

void ShowReplaceDialog(ReplaceDialogData& data) {
    if (data.owner == nullptr || data.table == nullptr) return;

    HWND dialog = ReplaceDialogWindow();
    if (dialog == nullptr) dialog = CreateReplaceDialog(data.owner);
    DialogState* s = DialogStateOf(dialog);
    if (s == nullptr || s->data != nullptr) return;  // shown already: the owner is disabled meanwhile
    if (GetWindow(dialog, GW_OWNER) != data.owner)
        SetWindowLongPtrA(dialog, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(data.owner));

    s->data = &data;
    s->end_requested = false;
    CentreOverOwner(dialog, data.owner);
    EnableWindow(data.owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    RestoreFocus(dialog, *s);

    RunModalLoop(dialog);

    // Enable the owner before hiding, so that it, not some other program, becomes active.
    EnableWindow(data.owner, TRUE);
    s = DialogStateOf(dialog);  // gone when the owner was destroyed meanwhile
    if (s == nullptr) return;
    HWND focus = GetFocus();
    s->last_focus = IsChild(dialog, focus) ? focus : nullptr;
    ShowWindow(dialog, SW_HIDE);
    if (IsWindow(data.owner) && GetActiveWindow() != data.owner) SetActiveWindow(data.owner);
    s->data = nullptr;
    s->end_requested = false;
}

}  // namespace kvr::ui
