// The real editor window in a folder of its own: tile pictures made on the spot (each tile
// a colour of its own), "pcxdir.txt" pointing at them and data files built from tables.
// Tests drive the window through its controls as a user would.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "editor/data/kvr_file.h"
#include "editor/ui/control_events_win.h"
#include "editor/ui/file_dialog_win.h"
#include "editor/ui/main_window_test_access_win.h"
#include "editor/ui/main_window_win.h"
#include "editor/ui/marker_win.h"
#include "editor/ui/pcxdir_file.h"
#include "editor/ui/vocabularies.h"
#include "wine_gui_support_win.h"

namespace kvr::test {

// The colour tile t's test picture is painted in (its palette entry 1), 0x00RRGGBB.
inline std::uint32_t TileColour(int tile) {
    return 0x101010u + static_cast<std::uint32_t>(tile) * 0x030204u;
}

inline std::vector<std::uint8_t> TilePicture(int tile) {
    std::vector<std::uint32_t> palette(256, 0);
    palette[1] = TileColour(tile);
    palette[2] = 0xFFFFFF;
    // A white pixel in the picture's bottom right corner shows where its end lies.
    return MakePcx(256, 256, [](int x, int y) { return static_cast<std::uint8_t>(x == 255 && y == 255 ? 2 : 1); },
                    palette);
}

// A data file that keeps every slot in its own entry (as the game's own files may, unlike
// the editor's packed saves); slots not in use are written as zeros.
// The table a load of `image` gives.
inline ObjectTable Parsed(const std::vector<std::uint8_t>& image) {
    ObjectTable table;
    std::string reason;
    EXPECT_TRUE(parse_file_image(image.data(), image.size(), table, reason)) << reason;
    return table;
}

inline std::vector<std::uint8_t> FileImage(const ObjectTable& table) {
    std::vector<std::uint8_t> image(kFileSize, 0);
    for (int t = 0; t < kTileCount; ++t) {
        image[static_cast<size_t>(t) * kTileBlockSize + kCountOffset] = table.tile(t).object_count;
        for (int k = 0; k < kSlotCount; ++k) {
            const ObjectRecord& r = table.object(t, k);
            if (!r.in_use) continue;
            std::uint8_t* e = image.data() + static_cast<size_t>(t) * kTileBlockSize + kTileHeaderSize +
                              static_cast<size_t>(k) * kEntrySize;
            e[kTypeOffset] = r.type;
            e[kOrientationOffset] = r.orientation;
            e[kXOffset] = r.x;
            e[kYOffset] = r.y;
        }
    }
    return image;
}

class EditorTest : public ::testing::Test {
protected:
    // Tiles whose picture is left out of the folder.
    virtual std::set<int> PicturesLeftOut() const { return {}; }

    void SetUp() override {
        folder_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                               std::string("_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        tiles_ = folder_ + "\\tiles";
        CreateDirectoryA(tiles_.c_str(), nullptr);
        const std::set<int> missing = PicturesLeftOut();
        for (int t = 0; t < 59; ++t) {
            if (missing.count(t)) continue;
            ASSERT_TRUE(WriteFileBytes(tiles_ + "\\" + ui::tile_picture_file_name(t), TilePicture(t)));
        }
        ASSERT_TRUE(ui::write_pcxdir_file(folder_ + "\\pcxdir.txt", tiles_));
        data_path_ = folder_ + "\\KVR_ZPL.DAT";
        MakeMainWindow();
    }

    void TearDown() override {
        ui::SetFileDialogAnswerer({});
        if (ui::MainWindow()) DestroyWindow(ui::MainWindow());
        DropQuitMessage();
    }

    void MakeMainWindow() {
        window_ = ui::CreateMainWindow(GetModuleHandleA(nullptr), ui::MainWindowOptions{folder_});
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
        PumpMessages();
    }

    // Writes `table` as the data file and loads it through the Load command and its dialog.
    void load(const ObjectTable& table, const std::string& path = {}) {
        const std::string target = path.empty() ? data_path_ : path;
        ASSERT_TRUE(WriteFileBytes(target, FileImage(table)));
        LoadFileByCommand(target);
    }
    void LoadFileByCommand(const std::string& path) {
        ui::SetFileDialogAnswerer([path](const ui::FileDialogRequest&) { return path; });
        click(ui::IDC_CMD_LOAD);
        ui::SetFileDialogAnswerer({});
        PumpMessages();
    }

    HWND item(int id) const { return GetDlgItem(window_, id); }
    HWND marker(int slot) const { return item(ui::IDC_OBJECT0 + slot); }
    RECT MarkerRect(int slot) const { return ChildRect(marker(slot)); }
    POINT MarkerPlace(int slot) const {
        const RECT r = MarkerRect(slot);
        return {r.left, r.top};
    }
    int MarkerSize(int slot) const {
        const RECT r = MarkerRect(slot);
        return r.right - r.left;
    }

    // The user's actions.
    void click(int id) { SendMessageA(item(id), BM_CLICK, 0, 0); }
    void ChooseTile(int tile) {
        HWND list = item(ui::IDC_CBO_TILE);
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(tile), 0);
        SendMessageA(window_, WM_COMMAND, MAKEWPARAM(ui::IDC_CBO_TILE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    void ChooseObjectType(int type) {
        HWND list = item(ui::IDC_CBO_OBJECTTYPE);
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
        SendMessageA(window_, WM_COMMAND, MAKEWPARAM(ui::IDC_CBO_OBJECTTYPE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    // A click on the upper (up) or lower (down) arrow of a spinner.
    void SpinClick(int id, bool up) {
        HWND spin = item(id);
        RECT r;
        GetClientRect(spin, &r);
        const LPARAM at = MAKELPARAM(r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4);
        SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(spin, WM_LBUTTONUP, 0, at);
        PumpMessages();
    }
    void MouseUpOnMarker(int slot, UINT message) {
        SendMessageA(marker(slot), message, 0, MAKELPARAM(1, 1));
        PumpMessages();
    }

    int SpinValue(int id) const { return ui::GetSpinValue(item(id)); }
    std::string text(int id) const { return ui::GetControlText(item(id)); }
    int ListSelection(int id) const { return ui::GetListSelection(item(id)); }

    std::string folder_;
    std::string tiles_;
    std::string data_path_;
    HWND window_ = nullptr;
};

}  // namespace kvr::test
