// Undo and redo on the real window: every kind of step, what an undo shows, the keys and
// the system menu, typing in a box, the length of the history, and a marker dragged.
#include <functional>

#include "dialog_support_win.h"
#include "edit_session_support_win.h"

using namespace kvr;
using namespace kvr::test;
using namespace kvr::ui;

namespace {

// Tile 0 holds its objects packed; tile 4's are not, so a save's read-back moves them.
ObjectTable SampleTable() {
    ObjectTable table;
    table.object(0, 0) = {5, 10, 100, 120, true};
    table.object(0, 1) = {17, 20, 30, 40, true};
    table.object(4, 5) = {12, 4, 5, 6, true};
    table.object(4, 7) = {51, 0, 60, 70, true};
    table.object(9, 0) = {17, 1, 2, 3, true};
    table.tile(0).object_count = 2;
    table.tile(4).object_count = 2;
    table.tile(9).object_count = 1;
    return table;
}

class UndoRedo : public EditSessionTest {
protected:
    void SetUp() override {
        EditSessionTest::SetUp();
        if (HasFatalFailure()) return;
        load(SampleTable());
        file_table_ = MainWindow_GetTable(window_);
    }
    const ObjectRecord& record(int tile, int slot) const { return MainWindow_GetTable(window_).object(tile, slot); }
    // Find & Replace from the REPLACE button, its settings made as a user makes them.
    void ReplaceAll(int find, int replacement, bool all_tiles) {
        DialogScript script({[=](HWND dialog) {
            ChooseType(dialog, IDC_CBO_FIND, find);
            ChooseType(dialog, IDC_CBO_REPLACE, replacement);
            if (all_tiles) Click(dialog, IDC_OPT_ALLTILES);
            Click(dialog, IDC_CMD_REPLACEALL);
        }});
        click(IDC_CMD_REPLACE);
        EXPECT_TRUE(script.finished());
        PumpMainLoop();
    }
    ObjectTable file_table_;
};

}  // namespace

TEST_F(UndoRedo, EachKindOfUserActionIsOneStepUndoneAndRedoneExactly) {
    struct Kind {
        const char* what;
        std::function<void()> act;
    } kinds[] = {
        {"a box value typed", [&] {
             TypeInto(IDC_TXT_X, "123");
             LeaveBox();
         }},
        {"a spinner step", [&] { SpinClick(IDC_UPD_Y, true); }},
        {"an orientation spinner step", [&] { SpinClick(IDC_UPD_ORIENTATION, false); }},
        {"a picture click", [&] {
             MouseOnPicture(WM_LBUTTONDOWN, 101, 50, MK_LBUTTON);
             MouseOnPicture(WM_LBUTTONUP, 101, 50, 0);
         }},
        {"a drag", [&] {
             MouseOnPicture(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
             MouseOnPicture(WM_MOUSEMOVE, 60, 70, MK_LBUTTON);
             MouseOnPicture(WM_MOUSEMOVE, 300, 310, MK_LBUTTON);
             MouseOnPicture(WM_LBUTTONUP, 300, 310, 0);
         }},
        {"a type", [&] { ChooseObjectType(40); }},
        {"the in-use box", [&] { click(IDC_CHK_INUSE); }},
        {"a Replace All on every tile", [&] { ReplaceAll(17, 33, true); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_TRUE(Load_File(window_, data_path_));
        const ObjectTable before = MainWindow_GetTable(window_);
        kind.act();
        const ObjectTable after = MainWindow_GetTable(window_);
        ASSERT_NE(after, before);

        undo();
        EXPECT_EQ(MainWindow_GetTable(window_), before) << "one undo takes the whole action back";
        EXPECT_EQ(saved_bytes(), image_of(before));
        redo();
        EXPECT_EQ(saved_bytes(), image_of(after));
        undo();
        EXPECT_EQ(MainWindow_GetTable(window_), Parsed(image_of(before)));
        undo();  // nothing before the action: the load started the history
        EXPECT_EQ(saved_bytes(), image_of(before));
    }
}

TEST_F(UndoRedo, AnUndoShowsTheTileAndObjectItTouched) {
    ChooseTile(4);
    MouseUpOnMarker(7, WM_RBUTTONUP);
    TypeInto(IDC_TXT_X, "90");
    LeaveBox();
    ASSERT_EQ(record(4, 7).x, 90);
    ChooseTile(0);
    MouseUpOnMarker(1, WM_RBUTTONUP);

    undo();
    EXPECT_EQ(record(4, 7).x, 60);
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 4);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 7);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "7");
    EXPECT_EQ(text(IDC_TXT_X), "60");
    EXPECT_EQ(text(IDC_TXT_Y), "70");
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 51);
    EXPECT_TRUE(IsChecked(item(IDC_CHK_INUSE)));
    // The selected marker of slot 7 where its object was, the others in their places.
    EXPECT_EQ(MarkerSize(7), 10);
    EXPECT_EQ(MarkerPlace(7).x, 8 + 120 - 2 - 3);
    EXPECT_EQ(MarkerPlace(7).y, 8 + 140 - 2 - 3);
    EXPECT_EQ(MarkerSize(5), 4);
    EXPECT_EQ(MarkerPlace(5).x, 8 + 10 - 2);
    EXPECT_EQ(MarkerSize(1), 4);

    // Shown from another tile and object again, the redo goes back there.
    ChooseTile(9);
    redo();
    EXPECT_EQ(record(4, 7).x, 90);
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 4);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 7);
    EXPECT_EQ(text(IDC_TXT_X), "90");
    EXPECT_EQ(MarkerPlace(7).x, 8 + 180 - 2 - 3);
    // Neither the undo nor the redo was a step of its own: the history is the one edit.
    undo();
    undo();
    EXPECT_EQ(MainWindow_GetTable(window_), file_table_);
}

TEST_F(UndoRedo, KeysAndSystemMenuEntries) {
    bool enabled = true;
    const UINT undo_id = SystemMenuItem(window_, "Undo");
    const UINT redo_id = SystemMenuItem(window_, "Redo");
    ASSERT_NE(undo_id, 0u);
    ASSERT_NE(redo_id, 0u);
    EXPECT_LT(undo_id, 0xF000u);
    EXPECT_LT(redo_id, 0xF000u);
    HMENU system_menu = GetSystemMenu(window_, FALSE);
    auto open_menu = [&] {
        SendMessageA(window_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system_menu), MAKELPARAM(0, TRUE));
    };
    auto menu_enabled = [&](const char* name) {
        open_menu();
        SystemMenuItem(window_, name, &enabled);
        return enabled;
    };
    EXPECT_FALSE(menu_enabled("Undo"));
    EXPECT_FALSE(menu_enabled("Redo"));

    ChooseObjectType(40);
    EXPECT_TRUE(menu_enabled("Undo"));
    EXPECT_FALSE(menu_enabled("Redo"));
    SendMessageA(window_, WM_SYSCOMMAND, undo_id, 0);
    EXPECT_EQ(record(0, 0).type, 5);
    EXPECT_FALSE(menu_enabled("Undo"));
    EXPECT_TRUE(menu_enabled("Redo"));
    SendMessageA(window_, WM_SYSCOMMAND, redo_id, 0);
    EXPECT_EQ(record(0, 0).type, 40);

    SetFocus(window_);
    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(record(0, 0).type, 5);
    PressWithCtrl(window_, 'Z', true);  // Ctrl+Shift+Z
    EXPECT_EQ(record(0, 0).type, 40);
    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(record(0, 0).type, 5);
    PressWithCtrl(window_, 'Y');
    EXPECT_EQ(record(0, 0).type, 40);
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 40);
}

TEST_F(UndoRedo, CtrlZWhileTypingUndoesTheTypingNotTheTable) {
    ChooseObjectType(40);
    TypeInto(IDC_TXT_X, "77");
    ASSERT_EQ(record(0, 0).x, 77);
    ASSERT_EQ(GetFocus(), item(IDC_TXT_X));

    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(text(IDC_TXT_X), "100") << "the box's own undo";
    EXPECT_EQ(record(0, 0).x, 100);
    EXPECT_EQ(record(0, 0).type, 40) << "the type step before the typing stays";
    EXPECT_EQ(GetFocus(), item(IDC_TXT_X));
    // As in any edit box, a second Ctrl+Z takes the box's undo back...
    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(text(IDC_TXT_X), "77");
    EXPECT_EQ(record(0, 0).type, 40);
    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(record(0, 0).x, 100);
    // ...and the typing taken back leaves nothing for the editor's redo.
    redo();
    EXPECT_EQ(record(0, 0).x, 100);

    // Typed again and left: the typing is one step of the history now.
    TypeInto(IDC_TXT_X, "88");
    LeaveBox();
    undo();
    EXPECT_EQ(record(0, 0).x, 100);
    EXPECT_EQ(record(0, 0).type, 40);
    // In a box with nothing typed, Ctrl+Z is the editor's undo.
    SetFocus(item(IDC_TXT_Y));
    PressWithCtrl(window_, 'Z');
    EXPECT_EQ(record(0, 0).type, 5);
    EXPECT_EQ(MainWindow_GetTable(window_), file_table_);
}

TEST_F(UndoRedo, LoadingStartsAnEmptyHistoryAndSavingKeepsIt) {
    ChooseObjectType(40);
    saved_bytes();
    undo();
    EXPECT_EQ(record(0, 0).type, 5) << "the save kept the step";
    redo();
    {
        MessageBoxAnswers boxes(IDNO);
        LoadFileByCommand(data_path_);
    }
    const ObjectTable loaded = MainWindow_GetTable(window_);
    undo();
    EXPECT_EQ(MainWindow_GetTable(window_), loaded);
    redo();
    EXPECT_EQ(MainWindow_GetTable(window_), loaded);
}

TEST_F(UndoRedo, AtLeastAHundredStepsAreKept) {
    for (int i = 0; i < 105; ++i) SpinClick(IDC_UPD_X, true);
    ASSERT_EQ(record(0, 0).x, 205);
    for (int i = 0; i < 100; ++i) undo();
    EXPECT_EQ(record(0, 0).x, 105);
    for (int i = 0; i < 100; ++i) redo();
    EXPECT_EQ(record(0, 0).x, 205);
    EXPECT_EQ(text(IDC_TXT_X), "205");
}

TEST_F(UndoRedo, ADragMovesTheMarkerAllTheWayAndIsOneStep) {
    auto expect_shown = [&](int pixel_x, int pixel_y) {
        EXPECT_EQ(record(0, 0).x, pixel_x / 2);
        EXPECT_EQ(record(0, 0).y, pixel_y / 2);
        EXPECT_EQ(text(IDC_TXT_X), std::to_string(pixel_x / 2));
        EXPECT_EQ(text(IDC_TXT_Y), std::to_string(pixel_y / 2));
        EXPECT_EQ(MarkerPlace(0).x, 8 + pixel_x - 3);
        EXPECT_EQ(MarkerPlace(0).y, 8 + pixel_y - 3);
    };
    MouseOnPicture(WM_LBUTTONDOWN, 20, 31, MK_LBUTTON);
    expect_shown(20, 31);
    MouseOnPicture(WM_MOUSEMOVE, 101, 50, MK_LBUTTON);
    expect_shown(101, 50);
    // Outside the picture: its nearest edge pixel, as a click there.
    MouseOnPicture(WM_MOUSEMOVE, -20, 700, MK_LBUTTON);
    expect_shown(0, 511);
    MouseOnPicture(WM_MOUSEMOVE, 301, 200, MK_LBUTTON);
    MouseOnPicture(WM_LBUTTONUP, 301, 200, 0);
    expect_shown(301, 200);
    // The mouse moved with no button held moves nothing.
    MouseOnPicture(WM_MOUSEMOVE, 40, 40, 0);
    expect_shown(301, 200);
    // The next press is a step of its own, even on the same object, and even when the
    // release of the drag before it never came (another window took the mouse away).
    MouseOnPicture(WM_LBUTTONDOWN, 61, 81, MK_LBUTTON);
    MouseOnPicture(WM_MOUSEMOVE, 71, 91, MK_LBUTTON);
    ReleaseCapture();
    MouseOnPicture(WM_LBUTTONDOWN, 81, 101, MK_LBUTTON);
    MouseOnPicture(WM_LBUTTONUP, 81, 101, 0);
    ASSERT_EQ(record(0, 0).x, 40);
    undo();
    EXPECT_EQ(record(0, 0).x, 35);
    EXPECT_EQ(record(0, 0).y, 45);
    undo();
    EXPECT_EQ(record(0, 0).x, 150);
    EXPECT_EQ(record(0, 0).y, 100);

    ObjectTable dragged = file_table_;
    dragged.object(0, 0).x = 150;
    dragged.object(0, 0).y = 100;
    EXPECT_EQ(saved_bytes(), image_of(dragged));
    undo();
    EXPECT_EQ(record(0, 0).x, 100);
    EXPECT_EQ(record(0, 0).y, 120);
    EXPECT_EQ(MarkerPlace(0).x, 8 + 200 - 2 - 3);
    EXPECT_EQ(saved_bytes(), image_of(file_table_));
}
