// The Find & Replace dialog, created in-process over an owner window of the test's own
// and driven through its real controls inside its modal loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/data/object_table.h"
#include "editor/data/replace_objects.h"
#include "editor/ui/replace_dialog_win.h"
#include "editor/ui/vocabularies.h"
#include "dialog_support_win.h"
#include "tests/support/object_record.h"

namespace {

using namespace kvr::ui;
using namespace kvr::test;
using kvr::ObjectRecord;
using kvr::ObjectTable;

using Step = DialogStep;

// ---- the owner: a plain top-level window that records what it repaints ----

RECT g_painted{};  // union of the owner's painted rectangles since the last reset

// Adds each painted rectangle to g_painted and lets BeginPaint validate it; every other message
// goes to the default handling. OwnerIsNotRedrawnAfterwards reads the union to see what the owner
// repainted.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        // UnionRect ignores an empty operand, so the first paint after g_painted is reset to an
        // empty RECT starts the union with exactly that paint's rectangle.
        UnionRect(&g_painted, &g_painted, &ps.rcPaint);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Creates a new, shown owner window on each call, registering its class only on the first call.
// The window is sized so that its client area has the main window's dimensions.
HWND CreateOwner() {
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = instance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ReplaceTestOwner";
        // registered stays false if registration fails, so the next call tries to register again.
        registered = RegisterClassA(&wc) != 0;
    }
    RECT frame{0, 0, 785, 527};  // the main window's client area
    // Grows the client rectangle by the WS_OVERLAPPEDWINDOW caption and borders. FALSE says there
    // is no menu, so the client area comes out at exactly 785 by 527.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND owner = CreateWindowExA(0, "ReplaceTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 90, 40,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                 nullptr, instance, nullptr);
    ShowWindow(owner, SW_SHOW);
    // UpdateWindow sends the first WM_PAINT at once, so the owner's initial paint is over before a
    // test starts watching what it repaints.
    UpdateWindow(owner);
    return owner;
}

// Dispatches only the messages already queued and returns as soon as the queue is empty, without
// waiting for more.
void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Returns the list's selected index, or CB_ERR when nothing is selected. Index k is the entry for
// type k, so tests compare it directly with a type number.
int Selection(HWND dialog, int list) {
    return static_cast<int>(SendMessageA(DialogItem(dialog, list), CB_GETCURSEL, 0, 0));
}
// Only BST_CHECKED counts as checked; an indeterminate state reads as false.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The zero-filled buffer makes a failed call read as ""; captions longer than 255 characters are
// cut.
std::string Text(HWND window) {
    char buffer[256] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// ---- the table ----

ObjectTable SampleTable() {
    // Tile kCurrentTile holds three differing in-use objects (types 51, 17 and 0). Type 51 also
    // sits on tiles 0 and 58, so This Tile Only and All Tiles give different results. Slot 3 is in
    // use with type 0, unlike the empty slots, which also have type 0.
    ObjectTable t;
    t.object(0, 0) = make_object(51, 10, 20, 30, true);
    t.object(10, 1) = make_object(51, 40, 50, 60, true);
    t.object(10, 2) = make_object(17, 4, 5, 6, true);
    t.object(10, 3) = make_object(0, 0, 7, 0, true);
    t.object(58, 63) = make_object(51, 255, 255, 255, true);
    return t;
}

// Passed as the main window's current tile; it is the tile that SampleTable fills with the three
// test objects.
constexpr int kCurrentTile = 10;

class ReplaceDialogTest : public ::testing::Test {
protected:
    // Each test gets a new owner and the untouched sample table. PumpFor lets the new window's
    // startup messages be handled before any dialog is opened over it.
    void SetUp() override {
        owner_ = CreateOwner();
        ASSERT_NE(owner_, nullptr);
        PumpFor(50);
        table_ = SampleTable();
    }
    void TearDown() override {
        // The owned dialog goes with its owner; the next test starts from a fresh one.
        DestroyWindow(owner_);
        // Runs what the destruction queued, so the dialog module has seen its window go before the
        // check below.
        PumpPending();
        EXPECT_EQ(ReplaceDialogWindow(), nullptr);
    }

    // Opens the dialog and runs `steps` inside its modal loop; returns when it is hidden.
    void Open(std::vector<Step> steps, int current_tile = kCurrentTile) {
        {
            // The script exists before ShowReplaceDialog is called, so its steps run inside the
            // dialog's modal loop. Leaving the block ends the script before the checks that
            // follow.
            DialogScript script(std::move(steps));
            ReplaceDialogData data{owner_, &table_, current_tile};
            // returned_ lets a step see that ShowReplaceDialog has not returned yet while the
            // dialog is up.
            returned_ = false;
            ShowReplaceDialog(data);
            returned_ = true;
            EXPECT_TRUE(script.finished()) << "the dialog closed before its script ended";
        }
        PumpFor(100);  // back in the main loop until the next click
        // After it closes, the dialog still exists, only hidden, and the owner is enabled again.
        HWND dialog = ReplaceDialogWindow();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(IsWindowVisible(dialog));
        EXPECT_TRUE(IsWindowEnabled(owner_));
    }

    // Sets the dialog as a user would, then clicks Replace All (on a dialog whose settings
    // are still the initial ones). kNoType leaves a list as it is.
    void ReplaceAll(int find, int replacement, bool erase, bool all_tiles) {
        // Each setting is applied only when asked for. A skipped list keeps its initial CB_ERR
        // selection. Clicking a check box toggles it, so one click checks Delete on a dialog in
        // its initial state.
        Open({[=](HWND dialog) {
            if (find != kvr::kNoType) ChooseType(dialog, IDC_CBO_FIND, find);
            if (replacement != kvr::kNoType) ChooseType(dialog, IDC_CBO_REPLACE, replacement);
            if (erase) Click(dialog, IDC_CHK_DELETE);
            if (all_tiles) Click(dialog, IDC_OPT_ALLTILES);
            Click(dialog, IDC_CMD_REPLACEALL);
        }});
    }

    HWND owner_ = nullptr;
    ObjectTable table_;
    bool returned_ = false;
};

// ---- layout ----

struct Expected {
    // One expected control: its id, a class name compared case-insensitively, its caption, its
    // rectangle in dialog client pixels, and whether its font is bold.
    int id;
    const char* window_class;
    const char* caption;
    int left, top, width, height;
    bool bold;
};

// The rows follow the dialog's Tab order, as checked in DefaultAndCancelButtonsAndFocusOrder.
const Expected kRows[] = {
    {IDC_CBO_FIND, "ComboBox", "", 8, 8, 193, 21, false},
    {IDC_CBO_REPLACE, "ComboBox", "", 8, 40, 193, 21, false},
    {IDC_CMD_REPLACEALL, "Button", "Replace All", 208, 8, 137, 33, false},
    {IDC_CMD_CANCEL, "Button", "Cancel", 208, 48, 137, 33, false},
    {IDC_CHK_DELETE, "Button", "Delete All These Objects", 8, 64, 169, 17, true},
    {IDC_OPT_THISTILE, "Button", "This Tile Only", 8, 88, 113, 17, true},
    {IDC_OPT_ALLTILES, "Button", "All Tiles", 128, 88, 121, 17, true},
};

// Checks the caption, the window class, a 352 by 123 client area and a top-level style, then each
// row's class, place, caption, visibility and font, and finally the styles of the lists and
// buttons.
void CheckLayout(HWND dialog) {
    EXPECT_EQ(Text(dialog), "Find & Replace");
    char cls[64] = {};
    GetClassNameA(dialog, cls, sizeof cls);
    EXPECT_STREQ(cls, kReplaceDialogClass);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 352);
    EXPECT_EQ(client.bottom, 123);
    EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD, 0);

    for (const Expected& row : kRows) {
        // Combo boxes have an empty caption, so the trace names them by id instead.
        SCOPED_TRACE(row.caption[0] ? row.caption : (row.id == IDC_CBO_FIND ? "cbo_find" : "cbo_replace"));
        HWND control = DialogItem(dialog, row.id);
        ASSERT_NE(control, nullptr);
        char control_class[64] = {};
        GetClassNameA(control, control_class, sizeof control_class);
        EXPECT_STRCASEEQ(control_class, row.window_class);
        RECT r;
        GetWindowRect(control, &r);
        // Treats the RECT as two POINTs and maps them from screen coordinates (nullptr) into the
        // dialog's client coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, row.left);
        EXPECT_EQ(r.top, row.top);
        EXPECT_EQ(r.right - r.left, row.width);
        EXPECT_EQ(r.bottom - r.top, row.height);
        EXPECT_EQ(Text(control), row.caption);
        EXPECT_TRUE(IsWindowVisible(control));

        // The font asked for and the face actually drawn with.
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTA lf{};
        ASSERT_NE(GetObjectA(font, sizeof lf, &lf), 0);
        EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
        EXPECT_EQ(lf.lfHeight, -11);  // 8.25 pt at 96 dpi
        EXPECT_EQ(lf.lfWeight >= FW_BOLD, row.bold);
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, font);
        char face[LF_FACESIZE] = {};
        // GetTextFaceA reports the face the font mapper actually chose, so a substituted font
        // fails here even when the LOGFONT asks for the right face.
        GetTextFaceA(dc, sizeof face, face);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        EXPECT_STREQ(face, "MS Sans Serif");
        // Thirteen pixels is the full cell height of the face at that size.
        EXPECT_EQ(tm.tmHeight, 13);
    }

    const LONG find_style = GetWindowLongA(DialogItem(dialog, IDC_CBO_FIND), GWL_STYLE);
    // The low two style bits hold the combo type: 1 simple, 2 drop-down, 3 drop-down list.
    EXPECT_EQ(find_style & 3, CBS_DROPDOWNLIST);  // pick only
    EXPECT_EQ(GetWindowLongA(DialogItem(dialog, IDC_CBO_REPLACE), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(GetWindowLongA(DialogItem(dialog, IDC_CHK_DELETE), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(GetWindowLongA(DialogItem(dialog, IDC_OPT_THISTILE), GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(GetWindowLongA(DialogItem(dialog, IDC_OPT_ALLTILES), GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
}

// Everything is checked inside the step while the dialog is modal. The initial state is: no type
// chosen in either list, Delete clear, This Tile Only chosen, and focus in the find list.
TEST_F(ReplaceDialogTest, FirstOpeningShowsTheLayoutInItsInitialState) {
    Open({[&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_FALSE(returned_) << "the open operation must wait for the dialog";
        CheckLayout(dialog);
        EXPECT_EQ(Selection(dialog, IDC_CBO_FIND), CB_ERR);
        EXPECT_EQ(Selection(dialog, IDC_CBO_REPLACE), CB_ERR);
        EXPECT_TRUE(IsWindowEnabled(DialogItem(dialog, IDC_CBO_REPLACE)));
        EXPECT_FALSE(Checked(dialog, IDC_CHK_DELETE));
        EXPECT_TRUE(Checked(dialog, IDC_OPT_THISTILE));
        EXPECT_FALSE(Checked(dialog, IDC_OPT_ALLTILES));
        EXPECT_EQ(GetFocus(), DialogItem(dialog, IDC_CBO_FIND));
        Click(dialog, IDC_CMD_CANCEL);
    }});
}

TEST_F(ReplaceDialogTest, BothListsCarryTheDialogTypeNames) {
    Open({[&](HWND dialog) {
        for (int list : {IDC_CBO_FIND, IDC_CBO_REPLACE}) {
            HWND combo = DialogItem(dialog, list);
            // 73 entries, one per type number 0 to 72, each equal to the shared type-name table.
            // The spot checks pin both ends and the unnamed types.
            ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 73);
            for (int k = 0; k < 73; ++k) {
                char text[64] = {};
                SendMessageA(combo, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
                EXPECT_STREQ(text, DialogObjectTypeNames[static_cast<size_t>(k)]) << "entry " << k;
            }
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "0 - ???");
            SendMessageA(combo, CB_GETLBTEXT, 69, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "69 - Parachutist");
            SendMessageA(combo, CB_GETLBTEXT, 70, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "70 - ???");
            SendMessageA(combo, CB_GETLBTEXT, 71, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "71 - ???");
            SendMessageA(combo, CB_GETLBTEXT, 72, reinterpret_cast<LPARAM>(text));
            EXPECT_STREQ(text, "72 - Destroyer");
        }
        Click(dialog, IDC_CMD_CANCEL);
    }});
}

TEST_F(ReplaceDialogTest, ModalOverTheOwnerCentredAndOwned) {
    Open({[&](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner_);
        EXPECT_FALSE(IsWindowEnabled(owner_)) << "the owner takes no input meanwhile";
        RECT o, d;
        GetWindowRect(owner_, &o);
        GetWindowRect(dialog, &d);
        // Compares doubled centres (left plus right) to avoid halving. A tolerance of 1 allows
        // half a pixel: for example, an owner spanning 0 to 801 and a dialog spanning 220 to 580
        // give 801 against 800.
        EXPECT_LE(std::abs((o.left + o.right) - (d.left + d.right)), 1);
        EXPECT_LE(std::abs((o.top + o.bottom) - (d.top + d.bottom)), 1);
        EXPECT_EQ(GetActiveWindow(), dialog);
        Click(dialog, IDC_CMD_CANCEL);
    }});
    EXPECT_TRUE(returned_);
    // Closing the dialog hands activation back to the owner.
    EXPECT_EQ(GetActiveWindow(), owner_);

    // Moved owner: the next opening centres over its new place.
    SetWindowPos(owner_, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Open({[&](HWND dialog) {
        RECT o, d;
        GetWindowRect(owner_, &o);
        GetWindowRect(dialog, &d);
        EXPECT_LE(std::abs((o.left + o.right) - (d.left + d.right)), 1);
        EXPECT_LE(std::abs((o.top + o.bottom) - (d.top + d.bottom)), 1);
        Click(dialog, IDC_CMD_CANCEL);
    }});
}

TEST_F(ReplaceDialogTest, DefaultAndCancelButtonsAndFocusOrder) {
    Open({
        [&](HWND dialog) {
            EXPECT_EQ(GetWindowLongA(DialogItem(dialog, IDC_CMD_REPLACEALL), GWL_STYLE) & BS_TYPEMASK,
                      BS_DEFPUSHBUTTON);
            // DM_GETDEFID puts DC_HASDEFID in the high word when a default button exists, and that
            // button's id in the low word.
            const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
            EXPECT_EQ(HIWORD(def), DC_HASDEFID);
            EXPECT_EQ(LOWORD(def), IDC_CMD_REPLACEALL);
            // The dialog manager's Tab order is the order of the rows and wraps; the two
            // options are one stop, at the chosen one.
            auto expect_tab_order = [&](std::vector<int> order) {
                // Checks each adjacent pair. Repeating the first control at the end checks that
                // the order wraps.
                for (size_t i = 0; i + 1 < order.size(); ++i)
                    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, DialogItem(dialog, order[i]), FALSE)),
                              order[i + 1]) << "after " << order[i];
            };
            expect_tab_order({IDC_CBO_FIND, IDC_CBO_REPLACE, IDC_CMD_REPLACEALL, IDC_CMD_CANCEL, IDC_CHK_DELETE,
                              IDC_OPT_THISTILE, IDC_CBO_FIND});
            Click(dialog, IDC_OPT_ALLTILES);
            // With All Tiles chosen, the options' single stop moves to that button, so This Tile
            // Only is skipped.
            expect_tab_order({IDC_CHK_DELETE, IDC_OPT_ALLTILES, IDC_CBO_FIND});
            Click(dialog, IDC_OPT_THISTILE);
            SetFocus(DialogItem(dialog, IDC_CBO_FIND));
            ASSERT_EQ(GetFocus(), DialogItem(dialog, IDC_CBO_FIND));
            // The key's effect is checked in the next step rather than here.
            PressKey(VK_TAB);
        },
        [&](HWND dialog) {
            EXPECT_EQ(GetFocus(), DialogItem(dialog, IDC_CBO_REPLACE)) << "Tab goes to the next row";
            ChooseType(dialog, IDC_CBO_FIND, 51);
            ChooseType(dialog, IDC_CBO_REPLACE, 33);
            PressKey(VK_ESCAPE);  // Esc is Cancel: nothing changes
        },
    });
    EXPECT_EQ(table_, SampleTable());

    // The selections made before Escape are kept, so Enter here replaces type 51 with 33 on tile
    // 10 only.
    Open({[&](HWND dialog) {
        ASSERT_TRUE(IsChild(dialog, GetFocus()));
        PressKey(VK_RETURN);  // Enter is Replace All, from a list too
    }});
    ObjectTable expected = SampleTable();
    expected.object(10, 1).type = 33;
    EXPECT_EQ(table_, expected);
}

// ---- the replace pass through the controls ----

TEST_F(ReplaceDialogTest, ThisTileOnlyActsOnTheMainWindowsTile) {
    // Arguments are find type, replacement type, Delete, All Tiles.
    ReplaceAll(51, 33, false, false);
    ObjectTable expected = SampleTable();
    expected.object(10, 1).type = 33;  // in_use, x, y and orientation kept
    EXPECT_EQ(table_, expected);
}

TEST_F(ReplaceDialogTest, AllTilesActsOnEveryTile) {
    ReplaceAll(51, 33, false, true);
    ObjectTable expected = SampleTable();
    expected.object(0, 0).type = 33;
    expected.object(10, 1).type = 33;
    expected.object(58, 63).type = 33;
    EXPECT_EQ(table_, expected);
}

TEST_F(ReplaceDialogTest, SameFindAndReplacementTypeChangesNothing) {
    ReplaceAll(51, 51, false, true);
    EXPECT_EQ(table_, SampleTable());
}

TEST_F(ReplaceDialogTest, ReplacingWithZeroKeepsInUse) {
    ReplaceAll(17, 0, false, false);
    // Type 0 as a replacement leaves in_use set; only Delete clears it.
    EXPECT_EQ(table_.object(10, 2), make_object(0, 4, 5, 6, true));
}

TEST_F(ReplaceDialogTest, FindingZeroAlsoRetypesTheEmptySlots) {
    // Every slot of tile 10 whose type is 0 matches, used or not, so all of them become type 32.
    // Other tiles are untouched, as tile 11 slot 0 shows.
    ReplaceAll(0, 32, false, false);
    for (int slot = 0; slot < kvr::kSlotCount; ++slot) {
        const ObjectRecord& r = table_.object(kCurrentTile, slot);
        if (slot == 1 || slot == 2) continue;  // types 51 and 17
        EXPECT_EQ(r.type, 32) << slot;
        // Only slot 3 was in use among the type-0 slots, and retyping does not change in_use.
        EXPECT_EQ(r.in_use, slot == 3) << slot;  // empty slots stay unused
    }
    EXPECT_EQ(table_.object(11, 0), make_object(0, 0, 0, 0, false));
}

TEST_F(ReplaceDialogTest, DeletingZeroClearsInUse) {
    ReplaceAll(0, kvr::kNoType, true, false);
    ObjectTable expected = SampleTable();
    // The empty slots already have in_use false and type 0, so they show no change.
    expected.object(10, 3).in_use = false;  // the only in-use type-0 object on the tile
    EXPECT_EQ(table_, expected);
}

TEST_F(ReplaceDialogTest, NoFindTypeChangesNothing) {
    // With no find type, even All Tiles changes nothing.
    ReplaceAll(kvr::kNoType, 33, false, true);
    EXPECT_EQ(table_, SampleTable());
}

TEST_F(ReplaceDialogTest, NoReplacementTypeWhileDeleteIsClearChangesNothing) {
    ReplaceAll(51, kvr::kNoType, false, false);  // slot 1 of the tile matches
    EXPECT_EQ(table_, SampleTable());
}

TEST_F(ReplaceDialogTest, DeletingKeepsPlaceAndOrientationAndIgnoresTheDisabledList) {
    // Deleting sets type 0 and clears in_use but keeps the other three values. The type chosen in
    // the disabled replacement list plays no part.
    Open({[&](HWND dialog) {
        ChooseType(dialog, IDC_CBO_FIND, 51);
        Click(dialog, IDC_CHK_DELETE);
        EXPECT_TRUE(Checked(dialog, IDC_CHK_DELETE));
        EXPECT_FALSE(IsWindowEnabled(DialogItem(dialog, IDC_CBO_REPLACE)));
        ChooseType(dialog, IDC_CBO_REPLACE, 40);  // a selection in the disabled list
        Click(dialog, IDC_OPT_ALLTILES);
        Click(dialog, IDC_CMD_REPLACEALL);
    }});
    ObjectTable expected = SampleTable();
    expected.object(0, 0) = make_object(0, 10, 20, 30, false);
    expected.object(10, 1) = make_object(0, 40, 50, 60, false);
    expected.object(58, 63) = make_object(0, 255, 255, 255, false);
    EXPECT_EQ(table_, expected);
}

TEST_F(ReplaceDialogTest, ClearingDeleteEnablesTheListWithItsSelection) {
    // Checking Delete disables the replacement list but keeps its selection, so clearing Delete
    // again makes type 12 the replacement once more.
    Open({[&](HWND dialog) {
        ChooseType(dialog, IDC_CBO_REPLACE, 12);
        Click(dialog, IDC_CHK_DELETE);
        EXPECT_FALSE(IsWindowEnabled(DialogItem(dialog, IDC_CBO_REPLACE)));
        EXPECT_EQ(Selection(dialog, IDC_CBO_REPLACE), 12);
        Click(dialog, IDC_CHK_DELETE);
        EXPECT_FALSE(Checked(dialog, IDC_CHK_DELETE));
        EXPECT_TRUE(IsWindowEnabled(DialogItem(dialog, IDC_CBO_REPLACE)));
        EXPECT_EQ(Selection(dialog, IDC_CBO_REPLACE), 12);
        ChooseType(dialog, IDC_CBO_FIND, 17);
        Click(dialog, IDC_CMD_REPLACEALL);
    }});
    EXPECT_EQ(table_.object(10, 2), make_object(12, 4, 5, 6, true));
}

TEST_F(ReplaceDialogTest, CloseBoxChangesNothingAndKeepsTheSettings) {
    Open({[&](HWND dialog) {
        ChooseType(dialog, IDC_CBO_FIND, 51);
        ChooseType(dialog, IDC_CBO_REPLACE, 33);
        // The system close command acts like Cancel: the table stays as it was and the choices are
        // kept for the next opening.
        SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }});
    EXPECT_EQ(table_, SampleTable());
    Open({[&](HWND dialog) {
        EXPECT_EQ(Selection(dialog, IDC_CBO_FIND), 51);
        EXPECT_EQ(Selection(dialog, IDC_CBO_REPLACE), 33);
        Click(dialog, IDC_CMD_CANCEL);
    }});
}

TEST_F(ReplaceDialogTest, SettingsSurviveCancelAndReplaceAll) {
    HWND first = nullptr;
    Open({[&](HWND dialog) {
        first = dialog;
        ChooseType(dialog, IDC_CBO_FIND, 51);
        ChooseType(dialog, IDC_CBO_REPLACE, 33);
        Click(dialog, IDC_CHK_DELETE);
        Click(dialog, IDC_OPT_ALLTILES);
        Click(dialog, IDC_CMD_CANCEL);
    }});
    EXPECT_EQ(table_, SampleTable());
    // The same window handle is reused on the next opening, which is why every setting is still
    // there.
    EXPECT_TRUE(IsWindow(first)) << "Cancel hides the dialog, never destroys it";

    auto expect_kept = [&](HWND dialog) {
        EXPECT_EQ(dialog, first);
        EXPECT_EQ(Selection(dialog, IDC_CBO_FIND), 51);
        EXPECT_EQ(Selection(dialog, IDC_CBO_REPLACE), 33);
        EXPECT_TRUE(Checked(dialog, IDC_CHK_DELETE));
        EXPECT_FALSE(IsWindowEnabled(DialogItem(dialog, IDC_CBO_REPLACE)));
        EXPECT_FALSE(Checked(dialog, IDC_OPT_THISTILE));
        EXPECT_TRUE(Checked(dialog, IDC_OPT_ALLTILES));
    };
    Open({[&](HWND dialog) {
        expect_kept(dialog);
        // With the kept settings (Delete on, All Tiles), Replace All deletes every type-51 object,
        // including the one on tile 58.
        Click(dialog, IDC_CMD_REPLACEALL);
    }});
    EXPECT_EQ(table_.object(58, 63), make_object(0, 255, 255, 255, false));

    Open({[&](HWND dialog) {
        expect_kept(dialog);
        Click(dialog, IDC_CMD_CANCEL);
    }});
}

TEST_F(ReplaceDialogTest, OwnerIsNotRedrawnAfterwards) {
    // Handles pending paints first and then empties g_painted, so only repaints caused by the
    // dialog are counted.
    PumpPending();
    UpdateWindow(owner_);
    g_painted = RECT{};
    RECT dialog_area{};
    Open({[&](HWND dialog) {
        GetWindowRect(dialog, &dialog_area);
        MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&dialog_area), 2);
        ChooseType(dialog, IDC_CBO_FIND, 51);
        ChooseType(dialog, IDC_CBO_REPLACE, 33);
        Click(dialog, IDC_CMD_REPLACEALL);
    }});
    PumpPending();
    RECT pending{};
    // Adds the region still waiting for a WM_PAINT. FALSE asks for no background erase.
    GetUpdateRect(owner_, &pending, FALSE);
    UnionRect(&g_painted, &g_painted, &pending);
    // Only what the dialog covered may be repainted; the rest of the owner keeps its pixels.
    const bool inside = g_painted.left >= dialog_area.left && g_painted.top >= dialog_area.top &&
                        g_painted.right <= dialog_area.right && g_painted.bottom <= dialog_area.bottom;
    // Repaints are allowed only inside the dialog's rectangle, which was mapped into the owner's
    // client coordinates.
    EXPECT_TRUE(IsRectEmpty(&g_painted) || inside)
        << "painted " << g_painted.left << "," << g_painted.top << " - " << g_painted.right << ","
        << g_painted.bottom << "; dialog " << dialog_area.left << "," << dialog_area.top << " - "
        << dialog_area.right << "," << dialog_area.bottom;
}

// Destroying the owner destroys the dialog with it. The dialog opened over the new owner starts
// with no find type, although 5 had been chosen before.
TEST_F(ReplaceDialogTest, ANewOwnerGetsAFreshDialog) {
    Open({[&](HWND dialog) {
        ChooseType(dialog, IDC_CBO_FIND, 5);
        Click(dialog, IDC_CMD_CANCEL);
    }});
    DestroyWindow(owner_);
    PumpPending();
    EXPECT_EQ(ReplaceDialogWindow(), nullptr);
    owner_ = CreateOwner();
    PumpFor(50);
    Open({[&](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner_);
        EXPECT_EQ(Selection(dialog, IDC_CBO_FIND), CB_ERR);
        Click(dialog, IDC_CMD_CANCEL);
    }});
}


// ---- buttons pressed from another thread ----

// Accessibility and automation tools press a button with BM_CLICK sent from a thread or
// program of their own. Such a message is handled inside the dialog loop's GetMessage,
// which does not return for it; the dialog must close all the same, with nothing else
// arriving to wake its loop. Returns whether it was hidden within two seconds of the click.
bool PressedFromAnotherThreadCloses(HWND owner, ObjectTable& table, int button_id,
                                    const std::function<void(HWND dialog)>& settings) {
    // The presser thread waits up to 500 times 10 ms for the dialog to be visible, because
    // ShowReplaceDialog blocks this thread. Its SendMessage calls are handled on the dialog's
    // thread. It then polls up to 200 times 10 ms, which is the two seconds allowed.
    std::atomic<bool> hidden{false};
    std::thread presser([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && dialog == nullptr; ++i) {
            HWND found = FindWindowA(kReplaceDialogClass, kReplaceDialogCaption);
            if (found != nullptr && IsWindowVisible(found)) {
                dialog = found;
            } else {
                Sleep(10);
            }
        }
        if (dialog == nullptr) return;
        settings(dialog);
        HWND button = DialogItem(dialog, button_id);
        // WM_NEXTDLGCTL with TRUE in lParam takes wparam as a control handle and moves the focus
        // to that button.
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        // Windows draws a pressed button at once; Wine's button waits for a WM_PAINT, which
        // would wake the loop by itself. With its redrawing off, the click leaves the queue as
        // empty as it does on Windows.
        SendMessageA(button, WM_SETREDRAW, FALSE, 0);
        Sleep(300);  // whatever the settings repainted is done
        SendMessageA(button, BM_CLICK, 0, 0);
        for (int i = 0; i < 200 && !hidden; ++i) {
            if (!IsWindowVisible(dialog)) {
                hidden = true;
            } else {
                Sleep(10);
            }
        }
        // The test ends either way: any message of its own wakes the dialog's loop.
        PostMessageA(dialog, WM_NULL, 0, 0);
    });
    ReplaceDialogData data{owner, &table, kCurrentTile};
    // Blocks this thread until the dialog closes; the join after it waits for the presser to
    // finish its polling and its WM_NULL.
    ShowReplaceDialog(data);
    presser.join();
    return hidden;
}

TEST_F(ReplaceDialogTest, ButtonsPressedFromAnotherThreadCloseTheDialogAtOnce) {
    // Finds 51 and replaces it with 33 on tile 10 only, because This Tile Only is the initial
    // choice.
    EXPECT_TRUE(PressedFromAnotherThreadCloses(owner_, table_, IDC_CMD_REPLACEALL, [](HWND dialog) {
        ChooseType(dialog, IDC_CBO_FIND, 51);
        ChooseType(dialog, IDC_CBO_REPLACE, 33);
    })) << "Replace All";
    EXPECT_EQ(table_.object(10, 1).type, 33);
    EXPECT_EQ(table_.object(0, 0).type, 51) << "This Tile Only";
    EXPECT_TRUE(IsWindowEnabled(owner_));

    // A snapshot taken after the first replacement, so the Cancel pass must leave the table
    // exactly as this snapshot.
    const ObjectTable replaced = table_;
    EXPECT_TRUE(PressedFromAnotherThreadCloses(owner_, table_, IDC_CMD_CANCEL, [](HWND dialog) {
        ChooseType(dialog, IDC_CBO_FIND, 17);
    })) << "Cancel";
    EXPECT_EQ(table_, replaced);
}

}  // namespace
