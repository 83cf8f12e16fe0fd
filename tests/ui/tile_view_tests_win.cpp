// Tile view and object selection on the real window: tile choice with present, missing and
// corrupt pictures, marker places after Place_Markers, a spinner step and a right-click,
// the in-use box, the type list and the orientation indicator.
#include <cmath>

#include "editor_support_win.h"
#include "editor/ui/marker_geometry.h"
#include "editor/ui/marker_pictures.h"
#include "editor/ui/replace_dialog_win.h"

using namespace kvr;
using namespace kvr::test;
using namespace kvr::ui;

namespace {

// Tile 0: slot 0 at (100, 120); slot 1 at (0, 0); slot 2 empty; slot 3 with a type beyond
// the list at the far corner; slot 5 a church; slot 63 the last. Tile 10: slot 4 only.
ObjectTable SampleTable() {
    ObjectTable table;
    auto put = [&](int t, int k, int type, int o, int x, int y) {
        table.object(t, k) = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(o),
                              static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), true};
    };
    put(0, 0, 5, 0, 100, 120);
    put(0, 1, 17, 16, 0, 0);
    put(0, 3, 90, 64, 255, 255);
    put(0, 5, 58, 128, 40, 200);
    put(0, 63, 72, 192, 10, 20);
    put(10, 4, 33, 7, 50, 60);
    put(11, 0, 41, 0, 30, 30);
    return table;
}

constexpr POINT kParked = {8, 736};

void ExpectAt(POINT actual, int left, int top) {
    EXPECT_EQ(actual.x, left);
    EXPECT_EQ(actual.y, top);
}

// Windows of the main window from the top of the stacking order down.
std::vector<int> StackingOrder(HWND window) {
    std::vector<int> ids;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

class TileView : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (HasFatalFailure()) return;
        load(SampleTable());
        ASSERT_TRUE(MainWindow_IsFileLoaded(window_));
    }
    std::vector<RECT> AllMarkerRects() const {
        std::vector<RECT> rects;
        for (int i = 0; i < 64; ++i) rects.push_back(MarkerRect(i));
        return rects;
    }
    std::uint32_t PicturePixel(int x, int y) const {
        const auto pixels = ClientPixels(item(IDC_IMG_PCXFILE), 512, 512);
        return pixels[static_cast<size_t>(y * 512 + x)];
    }
};

bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (!EqualRect(&a[i], &b[i])) return false;
    }
    return a.size() == b.size();
}

}  // namespace

TEST_F(TileView, LoadShowsTileZeroWithItsMarkers) {
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 0);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "0");
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 0);
    EXPECT_TRUE(IsWindowVisible(item(IDC_IMG_PCXFILE)));
    EXPECT_EQ(PicturePixel(0, 0), TileColour(0));

    // In-use markers: 4 x 4, centred on (8 + 2x, 8 + 2y).
    ExpectAt(MarkerPlace(1), 6, 6);
    ExpectAt(MarkerPlace(3), 516, 516);
    ExpectAt(MarkerPlace(5), 86, 406);
    ExpectAt(MarkerPlace(63), 26, 46);
    for (int slot : {1, 3, 5, 63}) EXPECT_EQ(MarkerSize(slot), 4) << slot;
    // Slots not in use are parked out of sight at objectSEL's place.
    for (int slot : {2, 4, 6, 62}) {
        ExpectAt(MarkerPlace(slot), kParked.x, kParked.y);
        EXPECT_EQ(MarkerSize(slot), 4);
    }
    // The current slot has the selected picture. Show_Object's in-use click runs after
    // Place_Markers here and puts it by the in-use rule: 8 + 200 - 2, 8 + 240 - 2.
    EXPECT_EQ(MarkerSize(0), 10);
    ExpectAt(MarkerPlace(0), 206, 246);
    EXPECT_FALSE(Marker_HasIndicator(marker(0)));  // no selection change has run

    // Slot 0's fields.
    EXPECT_TRUE(IsChecked(item(IDC_CHK_INUSE)));
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 5);
    EXPECT_EQ(text(IDC_TXT_X), "100");
    EXPECT_EQ(SpinValue(IDC_UPD_X), 100);
    EXPECT_EQ(text(IDC_TXT_Y), "120");
    EXPECT_EQ(SpinValue(IDC_UPD_Y), 120);
    EXPECT_EQ(text(IDC_TXT_ORIENTATION), "0");

    for (int id : {IDC_CBO_TILE, IDC_TXT_CURROBJECT, IDC_UPD_CURROBJECT, IDC_CBO_OBJECTTYPE, IDC_TXT_X, IDC_UPD_X,
                   IDC_TXT_Y, IDC_UPD_Y, IDC_TXT_ORIENTATION, IDC_UPD_ORIENTATION, IDC_CMD_SAVE, IDC_CHK_INUSE,
                   IDC_CMD_REPLACE}) {
        EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
    }
}

TEST_F(TileView, MarkersLieAboveThePictureInSlotOrder) {
    const std::vector<int> order = StackingOrder(window_);
    auto position = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    const auto picture = position(IDC_IMG_PCXFILE);
    for (int i = 0; i < 64; ++i) EXPECT_LT(position(IDC_OBJECT0 + i), picture) << i;
    // Each marker was brought to the front after the one before it.
    for (int i = 1; i < 64; ++i) EXPECT_LT(position(IDC_OBJECT0 + i), position(IDC_OBJECT0 + i - 1)) << i;
}

TEST_F(TileView, SpinnerStepMovesTheSelection) {
    SpinClick(IDC_UPD_CURROBJECT, true);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 1);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "1");
    EXPECT_EQ(MainWindow_GetPreviousSelection(window_), 1);
    // The previous one shrinks and moves 3 right and down. The new one: the in-use click puts
    // it at 6, 6; x and y shown anew move it by their box rule to 8 + 0 - 3 = 5, 5; selected,
    // it goes 3 up and left to 2, 2, with the indicator.
    ExpectAt(MarkerPlace(0), 209, 249);
    EXPECT_EQ(MarkerSize(0), 4);
    ExpectAt(MarkerPlace(1), 2, 2);
    EXPECT_EQ(MarkerSize(1), 10);
    EXPECT_TRUE(Marker_HasIndicator(marker(1)));
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 17);
    EXPECT_EQ(text(IDC_TXT_X), "0");
    EXPECT_EQ(text(IDC_TXT_ORIENTATION), "16");

    // Slot 2 is not in use: its fields show, the seven editing controls go grey and its
    // marker stays out of sight even as the current one.
    SpinClick(IDC_UPD_CURROBJECT, true);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 2);
    EXPECT_FALSE(IsChecked(item(IDC_CHK_INUSE)));
    ExpectAt(MarkerPlace(2), kParked.x - 3, kParked.y - 3);  // x and y 0 as before: no move
    EXPECT_EQ(MarkerSize(2), 10);
    ExpectAt(MarkerPlace(1), 5, 5);
    EXPECT_EQ(MarkerSize(1), 4);
    for (int id : {IDC_CBO_OBJECTTYPE, IDC_TXT_X, IDC_UPD_X, IDC_TXT_Y, IDC_UPD_Y, IDC_TXT_ORIENTATION,
                   IDC_UPD_ORIENTATION}) {
        EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    }
    EXPECT_TRUE(IsWindowEnabled(item(IDC_CHK_INUSE)));
    EXPECT_FALSE(MainWindow_GetTable(window_).object(0, 2).in_use);

    // And back down: x and y show 0 as they did, so only the in-use rule and the selection move it.
    SpinClick(IDC_UPD_CURROBJECT, false);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 1);
    ExpectAt(MarkerPlace(1), 3, 3);
    ExpectAt(MarkerPlace(2), kParked.x, kParked.y);
    EXPECT_EQ(MarkerSize(2), 4);
}

TEST_F(TileView, RightClickOnAMarkerSelectsItsSlot) {
    MouseUpOnMarker(5, WM_RBUTTONUP);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 5);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "5");
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 58);
    EXPECT_EQ(text(IDC_TXT_Y), "200");
    // In-use place 86, 406; x and y shown anew: 8 + 80 - 3, 8 + 400 - 3; selected: 3 up and left.
    ExpectAt(MarkerPlace(5), 82, 402);
    EXPECT_EQ(MarkerSize(5), 10);
    ExpectAt(MarkerPlace(0), 209, 249);
    EXPECT_EQ(MarkerSize(0), 4);

    // Other buttons do nothing.
    const auto before = AllMarkerRects();
    MouseUpOnMarker(63, WM_LBUTTONUP);
    MouseUpOnMarker(63, WM_MBUTTONUP);
    MouseUpOnMarker(63, WM_RBUTTONDOWN);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 5);
    EXPECT_TRUE(SameRects(before, AllMarkerRects()));

    // The same slot again changes nothing.
    MouseUpOnMarker(5, WM_RBUTTONUP);
    EXPECT_TRUE(SameRects(before, AllMarkerRects()));
    EXPECT_EQ(MainWindow_GetPreviousSelection(window_), 5);
}

TEST_F(TileView, TileChoiceLoadsItsPictureAndLaysOutItsMarkers) {
    MouseUpOnMarker(5, WM_RBUTTONUP);
    ChooseTile(10);
    PumpMessages();
    EXPECT_EQ(PicturePixel(0, 0), TileColour(10));  // bnalcty.pcx
    // 200 %: the picture's last pixel covers 510..511 in both directions.
    EXPECT_EQ(PicturePixel(509, 509), TileColour(10));
    EXPECT_EQ(PicturePixel(510, 510), 0xFFFFFFu);
    EXPECT_EQ(PicturePixel(511, 511), 0xFFFFFFu);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "0");
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 0);
    EXPECT_EQ(MainWindow_GetPreviousSelection(window_), 0);
    ExpectAt(MarkerPlace(4), 106, 126);
    EXPECT_EQ(MarkerSize(4), 4);
    // Slot 0 of tile 10 is not in use: parked, even as the current slot.
    ExpectAt(MarkerPlace(0), kParked.x - 3, kParked.y - 3);
    for (int slot : {1, 3, 5, 63}) ExpectAt(MarkerPlace(slot), kParked.x, kParked.y);
    EXPECT_EQ(MarkerSize(5), 4);

    ChooseTile(11);
    PumpMessages();
    EXPECT_EQ(PicturePixel(0, 0), TileColour(11));  // bnalcty2.pcx
    ExpectAt(MarkerPlace(0), 8 + 60 - 5, 8 + 60 - 5);
    ExpectAt(MarkerPlace(4), kParked.x, kParked.y);
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 41);
}

TEST_F(TileView, SettingTheTileListToItsOwnEntryIsNoTileChoice) {
    // Without its picture a tile choice would complain; selecting the entry already
    // selected must not even try.
    ASSERT_TRUE(DeleteFileA((tiles_ + "\\bnField8.pcx").c_str()));
    MessageBoxAnswers boxes(IDOK);
    SetListSelection(item(IDC_CBO_TILE), 0);
    PumpMessages();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TileView, InUseBoxParksAndPlacesTheMarker) {
    MouseUpOnMarker(5, WM_RBUTTONUP);
    const ObjectRecord before = MainWindow_GetTable(window_).object(0, 5);
    click(IDC_CHK_INUSE);
    EXPECT_FALSE(IsChecked(item(IDC_CHK_INUSE)));
    ObjectRecord after = MainWindow_GetTable(window_).object(0, 5);
    EXPECT_FALSE(after.in_use);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.orientation, before.orientation);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    ExpectAt(MarkerPlace(5), kParked.x, kParked.y);
    for (int id : {IDC_CBO_OBJECTTYPE, IDC_TXT_X, IDC_UPD_X, IDC_TXT_Y, IDC_UPD_Y, IDC_TXT_ORIENTATION,
                   IDC_UPD_ORIENTATION}) {
        EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    }

    click(IDC_CHK_INUSE);
    EXPECT_TRUE(MainWindow_GetTable(window_).object(0, 5).in_use);
    ExpectAt(MarkerPlace(5), 8 + 80 - 2, 8 + 400 - 2);
    for (int id : {IDC_CBO_OBJECTTYPE, IDC_TXT_X, IDC_UPD_X, IDC_TXT_Y, IDC_UPD_Y, IDC_TXT_ORIENTATION,
                   IDC_UPD_ORIENTATION}) {
        EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
    }

    // An empty slot checked as in use comes into sight at its (0, 0) place.
    MouseUpOnMarker(2, WM_RBUTTONUP);  // parked: the right-click reaches it all the same
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 2);
    click(IDC_CHK_INUSE);
    EXPECT_TRUE(MainWindow_GetTable(window_).object(0, 2).in_use);
    ExpectAt(MarkerPlace(2), 6, 6);
}

TEST_F(TileView, TypeChoiceStoresTheCodeOnly) {
    const ObjectRecord before = MainWindow_GetTable(window_).object(0, 0);
    const POINT place = MarkerPlace(0);
    ChooseObjectType(58);
    const ObjectRecord after = MainWindow_GetTable(window_).object(0, 0);
    EXPECT_EQ(after.type, 58);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.orientation, before.orientation);
    EXPECT_TRUE(after.in_use);
    ExpectAt(MarkerPlace(0), place.x, place.y);
    EXPECT_EQ(MarkerSize(0), 10);
    // Nothing else in the table moved.
    ObjectTable expected = SampleTable();
    expected.object(0, 0).type = 58;
    for (int t = 0; t < 59; ++t)
        for (int k = 0; k < 64; ++k) ASSERT_EQ(MainWindow_GetTable(window_).object(t, k), expected.object(t, k)) << t << "/" << k;
}

TEST_F(TileView, TypeBeyondTheListShowsNoEntryAndStaysStored) {
    MouseUpOnMarker(3, WM_RBUTTONUP);
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), -1);
    EXPECT_EQ(GetControlText(item(IDC_CBO_OBJECTTYPE)), "");
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 3).type, 90);
    MouseUpOnMarker(5, WM_RBUTTONUP);
    MouseUpOnMarker(3, WM_RBUTTONUP);
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 3).type, 90);
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 5).type, 58);
    ChooseObjectType(12);
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 3).type, 12);
}

TEST_F(TileView, SameSlotFromCodeRunsNothing) {
    MouseUpOnMarker(1, WM_RBUTTONUP);
    const auto before = AllMarkerRects();
    SetSpinValue(item(IDC_UPD_CURROBJECT), 1);
    EXPECT_TRUE(SameRects(before, AllMarkerRects()));
    // At the top of the range the up arrow leaves 63 and changes nothing.
    MouseUpOnMarker(63, WM_RBUTTONUP);
    const auto at_end = AllMarkerRects();
    SpinClick(IDC_UPD_CURROBJECT, true);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 63);
    EXPECT_TRUE(SameRects(at_end, AllMarkerRects()));
}

namespace {

class MissingPictures : public EditorTest {
protected:
    std::set<int> PicturesLeftOut() const override { return {2}; }
};

}  // namespace

TEST_F(MissingPictures, MissingOrCorruptPictureNamesTheFile) {
    load(SampleTable());
    MouseUpOnMarker(5, WM_RBUTTONUP);
    const std::vector<RECT> before = [&] {
        std::vector<RECT> rects;
        for (int i = 0; i < 64; ++i) rects.push_back(MarkerRect(i));
        return rects;
    }();
    {
        MessageBoxAnswers boxes(IDOK);
        ChooseTile(2);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const SeenBox& box = boxes.boxes[0];
        EXPECT_EQ(box.text, "Unable to find bnWater.pcx at the current path.  Please check PCX File Path and try again.");
        EXPECT_EQ(box.title, "KVR_ZPL");
        EXPECT_TRUE(box.has_ok);
        EXPECT_FALSE(box.has_cancel || box.has_yes || box.has_no);
        EXPECT_TRUE(box.stop_icon);
    }
    // The list keeps the entry; the markers were not laid out anew; the editor goes on.
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 2);
    for (int i = 0; i < 64; ++i) {
        const RECT now = MarkerRect(i);
        EXPECT_TRUE(EqualRect(&before[static_cast<size_t>(i)], &now)) << i;
    }
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 5);
    EXPECT_FALSE(FindWindowA("#32770", nullptr) && IsWindowVisible(FindWindowA("#32770", nullptr)));

    // A file that is there but is no picture.
    ASSERT_TRUE(WriteFileBytes(tiles_ + "\\bnCoast1.pcx", std::vector<std::uint8_t>(300, 0x41)));
    {
        MessageBoxAnswers boxes(IDOK);
        ChooseTile(3);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text,
                  "Unable to find bnCoast1.pcx at the current path.  Please check PCX File Path and try again.");
    }
    // A good tile works again afterwards.
    {
        MessageBoxAnswers boxes(IDOK);
        ChooseTile(10);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 0);
    ExpectAt(MarkerPlace(4), 106, 126);
}

namespace {

// Magenta pixels of the marker of `slot` lie along the line from its centre to `end`.
void ExpectIndicator(HWND marker, IndicatorPixel end, int orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const auto pixels = ClientPixels(marker, 10, 10);
    const std::uint32_t magenta = 0xFF00FF;
    int count = 0;
    bool near_end = false;
    double sx = 0, sy = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (pixels[static_cast<size_t>(y * 10 + x)] != magenta) continue;
            ++count;
            const double px = x + 0.5, py = y + 0.5;
            sx += px;
            sy += py;
            // Distance from the segment (5, 5) - end.
            const double dx = end.x - 5.0, dy = end.y - 5.0;
            const double length2 = dx * dx + dy * dy;
            double t = ((px - 5) * dx + (py - 5) * dy) / length2;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double cx = 5 + t * dx - px, cy = 5 + t * dy - py;
            EXPECT_LE(std::sqrt(cx * cx + cy * cy), 1.6) << "stray pixel " << x << "," << y;
            if (std::hypot(px - end.x, py - end.y) <= 1.6) near_end = true;
        }
    }
    EXPECT_GE(count, 5);
    EXPECT_TRUE(near_end);
    // The drawn pixels lean the way the indicator points.
    if (count) {
        const double mx = sx / count - 5.0, my = sy / count - 5.0;
        EXPECT_GT(mx * (end.x - 5.0) + my * (end.y - 5.0), 0.5);
    }
}

ObjectTable IndicatorTable() {
    ObjectTable table;
    const int orientations[] = {0, 16, 64, 128, 192};
    for (int i = 0; i < 5; ++i) {
        table.object(0, i + 1) = {1, static_cast<std::uint8_t>(orientations[i]), static_cast<std::uint8_t>(20 * i + 20),
                                  100, true};
    }
    return table;
}

}  // namespace

TEST_F(EditorTest, OrientationIndicatorPixels) {
    load(IndicatorTable());
    const int orientations[] = {0, 16, 64, 128, 192};
    for (int i = 0; i < 5; ++i) {
        MouseUpOnMarker(i + 1, WM_RBUTTONUP);
        ASSERT_EQ(SpinValue(IDC_UPD_CURROBJECT), i + 1);
        ASSERT_EQ(MarkerSize(i + 1), 10);
        const IndicatorPixel end = indicator_end_rounded(static_cast<std::uint8_t>(orientations[i]));
        ExpectIndicator(marker(i + 1), end, orientations[i]);
        // The ring and dot stay red where the line does not cross them.
        const auto pixels = ClientPixels(marker(i + 1), 10, 10);
        EXPECT_EQ(pixels[0], RgbOf(GetSysColor(COLOR_WINDOW)));
    }
    // The marker left behind is plain again.
    EXPECT_FALSE(Marker_HasIndicator(marker(1)));
    EXPECT_EQ(MarkerSize(1), 4);
}

TEST_F(TileView, ReplaceButtonOpensTheDialogOnTheCurrentTile) {
    ChooseTile(10);
    bool owner_disabled = false;
    HWND owner = nullptr;
    ModalAnswerer answer(
        [&](HWND dialog) {
            owner = GetWindow(dialog, GW_OWNER);
            owner_disabled = !IsWindowEnabled(window_);
            // Every type-33 object of this tile only becomes type 40.
            auto pick = [&](int id, int index) {
                HWND list = GetDlgItem(dialog, id);
                SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            };
            pick(IDC_CBO_FIND, 33);
            pick(IDC_CBO_REPLACE, 40);
            SendMessageA(GetDlgItem(dialog, IDC_OPT_THISTILE), BM_CLICK, 0, 0);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CMD_REPLACEALL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_CMD_REPLACEALL)));
        },
        kReplaceDialogClass);
    click(IDC_CMD_REPLACE);
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(owner, window_);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_EQ(MainWindow_GetTable(window_).object(10, 4).type, 40);
    ObjectTable expected = SampleTable();
    expected.object(10, 4).type = 40;
    EXPECT_EQ(MainWindow_GetTable(window_), expected);
}

TEST_F(TileView, MarkersShowOnScreenOverThePicture) {
    SetForegroundWindow(window_);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    PumpMessages();
    // Slot 5's unselected marker at 86, 406 of the client area, with the picture around it.
    POINT origin = {86 - 2, 406 - 2};
    ClientToScreen(window_, &origin);
    const auto pixels = ScreenPixels(origin.x, origin.y, 8, 8);
    const std::uint32_t background = RgbOf(GetSysColor(COLOR_WINDOW));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t p = pixels[static_cast<size_t>(y * 8 + x)];
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            const std::uint32_t expected =
                !inside ? TileColour(0) : (kvr::ui::marker_pixel(false, y - 2, x - 2) ? 0xFF0000u : background);
            EXPECT_EQ(p, expected) << x << "," << y;
        }
    }
}
