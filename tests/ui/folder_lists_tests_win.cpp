// The drive list and the directory list under Wine, on a folder tree made for each test.
#include "editor/ui/folder_lists_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/ui/controls_support_win.h"
#include "tests/support/files_support_win.h"

using controls_test::CaptureClient;
using controls_test::MakeParent;
using controls_test::pump;
using namespace kvr::ui;

namespace {

// One line of the directory list as read back: its text, and the item data stored with it, which
// the tests take as the line's indent level (0 for the root, one more for each folder below it).
struct Line {
    std::string text;
    int level;
};

// Each byte goes through unsigned char, because std::tolower on a negative char is undefined;
// paths are compared this way wherever the disk may spell an ancestor's case differently.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty pieces are dropped, so doubled or trailing backslashes add no names: "C:\\a\\\\b\\" gives
// {"C:", "a", "b"}. ExpectTree relies on the drive being the first piece.
std::vector<std::string> SplitAtBackslashes(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The directory list holds a child of class "ListBox"; the tests read and click that child. Null
// when there is none.
HWND InnerList(HWND dir_list) { return FindWindowExA(dir_list, nullptr, "ListBox", nullptr); }

// The buffer is MAX_PATH + 1 zeroed chars, so a line of up to MAX_PATH characters stays
// terminated.
std::vector<Line> LinesOf(HWND dir_list) {
    HWND list = InnerList(dir_list);
    std::vector<Line> out;
    const auto n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[MAX_PATH + 1] = {};
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back({text, static_cast<int>(SendMessageA(list, LB_GETITEMDATA, i, 0))});
    }
    return out;
}

// Matches exact text, case included; -1 when absent. DoubleClickLine then fails its LB_GETITEMRECT
// check, because -1 is no line.
int IndexOf(const std::vector<Line>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == text) return static_cast<int>(i);
    }
    return -1;
}

// What the user does: two clicks in quick succession on a line.
void DoubleClickLine(HWND dir_list, int index) {
    HWND list = InnerList(dir_list);
    RECT r{};
    // An index off the list makes LB_GETITEMRECT return LB_ERR, and the assertion ends this helper
    // before any click is posted.
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Down, up, double-click, up is the order the system gives two quick clicks. They are posted,
    // not sent, so they pass through the queue in that order and pump() delivers them as real
    // input.
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    pump();
}

// Each test gets a fresh tree under the temp folder, named by process id: Tiles with sub-folders
// beta, Alpha and gamma (gamma holding Sub), one file, and a parent window with one directory
// list. Tests change the current directory, so it is saved here and restored in TearDown.
class FolderListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        old_cwd_ = cwd;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char long_temp[MAX_PATH];
        // The temp path may come back in short form. It is made long so that paths the list
        // reports in the disk's spelling can be compared with base_.
        ASSERT_NE(GetLongPathNameA(temp, long_temp, MAX_PATH), 0u);
        base_ = std::string(long_temp) + "kvr_dirs_" + std::to_string(GetCurrentProcessId());
        if (base_.back() == '\\') base_.pop_back();
        // Clears a tree left by an earlier run with the same process id, so that CreateDirectoryA
        // below, which fails on an existing folder, succeeds.
        test_support::RemoveTree(base_);
        tiles_ = base_ + "\\Tiles";
        // The names differ in case and are created out of sorted order, so the listing tests can
        // show that sorting ignores case.
        for (const std::string& d : {base_, tiles_, tiles_ + "\\beta", tiles_ + "\\Alpha", tiles_ + "\\gamma",
                                     tiles_ + "\\gamma\\Sub"}) {
            ASSERT_TRUE(CreateDirectoryA(d.c_str(), nullptr)) << d;
        }
        // One file among the folders. It must never appear as a line and must be refused as a
        // path.
        HANDLE f = CreateFileA((tiles_ + "\\bnField8.pcx").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
        parent_ = MakeParent(true);
        dirs_ = CreateDirList(parent_, 41, 8, 8, 249, 400);
        ASSERT_NE(dirs_, nullptr);
    }
    // The parent goes first and takes the list with it. The old directory is restored before the
    // tree is removed, so the current directory no longer lies inside it.
    void TearDown() override {
        DestroyWindow(parent_);
        SetCurrentDirectoryA(old_cwd_.c_str());
        test_support::RemoveTree(base_);
    }
    // The lines the list must show for `folder` (below the test's base) and its sub-folders.
    void ExpectTree(const std::string& folder, const std::vector<std::string>& subfolders) {
        // Expects one line per name in `folder` plus one per sub-folder. For
        // "C:\\T\\kvr_dirs_7\\Tiles" with {"Alpha", "beta", "gamma"}, parts has 4 names, so there
        // are 7 lines: levels 0 to 3, then three at level 4. The selection is at index 3.
        const std::vector<std::string> parts = SplitAtBackslashes(folder);
        const std::vector<Line> got = LinesOf(dirs_);
        ASSERT_EQ(got.size(), parts.size() + subfolders.size()) << folder;
        // The root with its backslash at level 0, then each folder one level deeper. The
        // ancestors above the test's base are compared without regard to case.
        EXPECT_EQ(got[0].text, parts[0] + "\\");
        EXPECT_EQ(got[0].level, 0);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            EXPECT_EQ(lower(got[i].text), lower(parts[i])) << i;
            EXPECT_EQ(got[i].level, static_cast<int>(i)) << i;
        }
        // Sub-folders are compared with exact case and in the given order, one level below the
        // current folder.
        for (std::size_t i = 0; i < subfolders.size(); ++i) {
            const Line& line = got[parts.size() + i];
            EXPECT_EQ(line.text, subfolders[i]);
            EXPECT_EQ(line.level, static_cast<int>(parts.size())) << line.text;
        }
        // The current folder is the selected line.
        EXPECT_EQ(SendMessageA(InnerList(dirs_), LB_GETCURSEL, 0, 0), static_cast<LRESULT>(parts.size() - 1));
    }

    std::string old_cwd_;
    std::string base_;
    std::string tiles_;
    HWND parent_ = nullptr;
    HWND dirs_ = nullptr;
};

// From C:\, every line must be two characters, a lower-case letter and a colon. The letters must
// rise and match the drive mask, and the current drive must be the one selected.
TEST_F(FolderListsTest, DriveListShowsTheDrivesWithTheCurrentOneSelected) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    HWND drives = CreateDriveList(parent_, 42, 528, 144, 145, 21);
    ASSERT_NE(drives, nullptr);
    EXPECT_TRUE(GetWindowLongA(drives, GWL_STYLE) & CBS_DROPDOWNLIST);
    const DWORD mask = GetLogicalDrives();
    int expected_count = 0;
    // Counts the set bits among the 26 drive letters. A mask of 0x2000004 (C: and Z:) gives 2.
    for (int d = 0; d < 26; ++d) expected_count += (mask >> d) & 1;
    const auto n = static_cast<int>(SendMessageA(drives, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(n, expected_count);
    std::string letters;
    for (int i = 0; i < n; ++i) {
        char text[MAX_PATH + 8] = {};
        SendMessageA(drives, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        const std::string line = text;
        ASSERT_EQ(line.size(), 2u) << line;
        EXPECT_TRUE(line[0] >= 'a' && line[0] <= 'z') << line;
        EXPECT_EQ(line[1], ':') << line;
        // Strictly rising letters also rule out a drive listed twice.
        if (i > 0) {
            EXPECT_LT(letters.back(), line[0]) << line;
        }
        // The letter's offset from 'a' is its bit in the mask: 'c' is bit 2.
        EXPECT_TRUE(mask & (1u << (line[0] - 'a'))) << line;
        letters += line[0];
    }
    EXPECT_NE(letters.find('c'), std::string::npos);
    EXPECT_EQ(DriveList_GetDrive(drives), "c:");

    // The user's choice is what the list reports afterwards.
    const int last = n - 1;
    // CB_SETCURSEL sends the parent no notification, yet the reported drive must follow the new
    // selection.
    SendMessageA(drives, CB_SETCURSEL, last, 0);
    EXPECT_EQ(DriveList_GetDrive(drives), (std::string{letters[last], ':'}));
}

TEST_F(FolderListsTest, DriveListFollowsTheCurrentDrive) {
    // Z: is bit 25 of the mask.
    if (!(GetLogicalDrives() & (1u << ('z' - 'a')))) GTEST_SKIP() << "no Z: drive";
    ASSERT_TRUE(SetCurrentDirectoryA("Z:\\"));
    HWND drives = CreateDriveList(parent_, 42, 528, 144, 145, 21);
    EXPECT_EQ(DriveList_GetDrive(drives), "z:");
    // Once the list is emptied nothing is selected, and the drive reported is the empty string.
    SendMessageA(drives, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(DriveList_GetDrive(drives), "");
}

TEST_F(FolderListsTest, ShowsTheFolderTreeSortedWithoutCase) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    EXPECT_EQ(lower(DirList_GetPath(dirs_)), lower(tiles_));
    // The last name keeps the case it was made with; "\\Tiles" is six characters.
    EXPECT_EQ(DirList_GetPath(dirs_).substr(DirList_GetPath(dirs_).size() - 6), "\\Tiles");
    // Folders only, never files; "Alpha" before "beta" before "gamma".
    ExpectTree(tiles_, {"Alpha", "beta", "gamma"});
}

TEST_F(FolderListsTest, PathIsNormalisedToTheDisksSpelling) {
    std::string messy = lower(tiles_) + "\\gamma\\..\\.\\";
    for (char& c : messy) {
        if (c == '\\' && &c > &messy[3]) c = '/';
    }
    ASSERT_TRUE(DirList_SetPath(dirs_, messy)) << messy;
    EXPECT_EQ(lower(DirList_GetPath(dirs_)), lower(tiles_));
    // The folders this test made keep the letter case they were made with.
    const std::string got = DirList_GetPath(dirs_);
    // Only the two names the test created are checked with exact case; the ancestors' case is
    // whatever the system reports.
    const std::string tail = tiles_.substr(base_.rfind('\\'));  // "\kvr_dirs_N\Tiles"
    ASSERT_GT(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);

    // A relative path starts at the current directory.
    ASSERT_TRUE(SetCurrentDirectoryA(base_.c_str()));
    ASSERT_TRUE(DirList_SetPath(dirs_, "Tiles\\gamma"));
    EXPECT_EQ(lower(DirList_GetPath(dirs_)), lower(tiles_ + "\\gamma"));
}

// The root is reported with an upper-case letter and its backslash. It is the only level-0 line
// and is selected, and its sub-folders follow at level 1, sorted without case.
TEST_F(FolderListsTest, RootKeepsItsBackslash) {
    ASSERT_TRUE(DirList_SetPath(dirs_, "c:\\"));
    EXPECT_EQ(DirList_GetPath(dirs_), "C:\\");
    const std::vector<Line> lines = LinesOf(dirs_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "C:\\");
    EXPECT_EQ(lines[0].level, 0);
    bool windows = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, 1);
        windows = windows || lower(lines[i].text) == "windows";
        // Neighbours are compared from the second sub-folder on, leaving the root line out of the
        // order check.
        if (i > 1) {
            EXPECT_LE(lower(lines[i - 1].text), lower(lines[i].text));
        }
    }
    EXPECT_TRUE(windows);
    EXPECT_EQ(SendMessageA(InnerList(dirs_), LB_GETCURSEL, 0, 0), 0);
}

TEST_F(FolderListsTest, DoubleClickOpensSubfoldersAndAncestors) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    const std::string tiles = DirList_GetPath(dirs_);

    // Opening a line makes it the current folder: its ancestors are listed above it and its
    // sub-folders below.
    DoubleClickLine(dirs_, IndexOf(LinesOf(dirs_), "gamma"));
    EXPECT_EQ(DirList_GetPath(dirs_), tiles + "\\gamma");
    ExpectTree(tiles_ + "\\gamma", {"Sub"});

    DoubleClickLine(dirs_, IndexOf(LinesOf(dirs_), "Sub"));
    EXPECT_EQ(DirList_GetPath(dirs_), tiles + "\\gamma\\Sub");
    ExpectTree(tiles_ + "\\gamma\\Sub", {});

    // Back up to the "Tiles" line, an ancestor.
    DoubleClickLine(dirs_, IndexOf(LinesOf(dirs_), "Tiles"));
    EXPECT_EQ(DirList_GetPath(dirs_), tiles);
    ExpectTree(tiles_, {"Alpha", "beta", "gamma"});

    // The root line opens the drive's root.
    DoubleClickLine(dirs_, 0);
    // The first three characters are the drive root, such as "C:\\".
    EXPECT_EQ(DirList_GetPath(dirs_), tiles.substr(0, 3));
}

TEST_F(FolderListsTest, EnterOpensTheSelectedLine) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    const std::string tiles = DirList_GetPath(dirs_);
    HWND list = InnerList(dirs_);
    SetFocus(list);
    SendMessageA(list, LB_SETCURSEL, IndexOf(LinesOf(dirs_), "Alpha"), 0);
    // Moving the selection alone opens nothing.
    pump();
    EXPECT_EQ(DirList_GetPath(dirs_), tiles);
    PostMessageA(list, WM_KEYDOWN, VK_RETURN, 1);
    pump();
    EXPECT_EQ(DirList_GetPath(dirs_), tiles + "\\Alpha");
    ExpectTree(tiles_ + "\\Alpha", {});
    // The list box asks for Enter, so a dialog would not take it for its default button.
    MSG enter{list, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(SendMessageA(list, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTMESSAGE);
}

// Each refused path must return false and leave both the reported path and every line as they
// were.
TEST_F(FolderListsTest, RefusesWhatItCannotShowAndKeepsTheOldFolder) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    const std::string before = DirList_GetPath(dirs_);
    const std::vector<Line> lines_before = LinesOf(dirs_);
    std::string unused_drive;
    const DWORD mask = GetLogicalDrives();
    // Looks for a letter from q down to e with no drive. If every one is taken, unused_drive stays
    // empty and repeats the empty-path case.
    for (char d = 'q'; d >= 'e'; --d) {
        if (!(mask & (1u << (d - 'a')))) {
            unused_drive = std::string{d, ':', '\\'};
            break;
        }
    }
    const std::vector<std::string> refused{
        tiles_ + "\\nope",                  // missing
        tiles_ + "\\nope\\deeper",          // missing parent
        tiles_ + "\\bnField8.pcx",          // a file
        tiles_ + "\\bnField8.pcx\\x",       // below a file
        "",                                 // nothing
        tiles_ + "\\" + std::string(300, 'a'),  // too long
        tiles_ + "\\a*",                    // a pattern
        unused_drive,                       // no such drive
    };
    for (const std::string& path : refused) {
        EXPECT_FALSE(DirList_SetPath(dirs_, path)) << path;
        EXPECT_EQ(DirList_GetPath(dirs_), before) << path;
        const std::vector<Line> now = LinesOf(dirs_);
        ASSERT_EQ(now.size(), lines_before.size()) << path;
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].text, lines_before[i].text) << path;
    }
    // A window that is not a directory list is refused, and its path reads as empty.
    EXPECT_FALSE(DirList_SetPath(parent_, tiles_));
    EXPECT_EQ(DirList_GetPath(parent_), "");
}

// A folder's listing is bounded before it is taken: the directory list refuses a folder
// with more sub-folders than kMaxSubfolders, as one that cannot be listed.
TEST_F(FolderListsTest, ListingStopsAtItsBound) {
    // Tiles holds three sub-folders: a bound of 3 lists them all and a bound of 2 fails. The names
    // are sorted because the listing order is not what this checks.
    FolderPath tiles;
    ASSERT_TRUE(split_folder_path(tiles_, tiles));
    std::vector<std::string> names;
    ASSERT_TRUE(ListSubfolders(tiles, 3, names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    names.clear();
    EXPECT_FALSE(ListSubfolders(tiles, 2, names));
    EXPECT_TRUE(ListSubfolders(tiles, kMaxSubfolders, names));
}

// beta is removed after the listing was made. Opening its stale line must re-list the current
// folder without it, and not move into it.
TEST_F(FolderListsTest, AFolderGoneSinceListingIsDroppedOnOpening) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    const std::string tiles = DirList_GetPath(dirs_);
    ASSERT_TRUE(RemoveDirectoryA((tiles_ + "\\beta").c_str()));
    DoubleClickLine(dirs_, IndexOf(LinesOf(dirs_), "beta"));
    EXPECT_EQ(DirList_GetPath(dirs_), tiles);
    ExpectTree(tiles_, {"Alpha", "gamma"});
}

TEST_F(FolderListsTest, HiddenFoldersAreLeftOut) {
    const std::string hidden = tiles_ + "\\secret";
    ASSERT_TRUE(CreateDirectoryA(hidden.c_str(), nullptr));
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(CreateDirectoryA((tiles_ + "\\.dot").c_str(), nullptr));
    const DWORD secret = GetFileAttributesA(hidden.c_str());
    const DWORD dot = GetFileAttributesA((tiles_ + "\\.dot").c_str());
    std::vector<std::string> expected{"Alpha", "beta", "gamma"};
    if (!(secret & FILE_ATTRIBUTE_HIDDEN)) expected.push_back("secret");  // the disk keeps no such flag
    // ".dot" goes first because '.' sorts before letters. It is expected only when the file system
    // does not report it hidden.
    if (!(dot & FILE_ATTRIBUTE_HIDDEN)) expected.insert(expected.begin(), ".dot");
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    ExpectTree(tiles_, expected);
    // A hidden folder can still be shown when asked for by name.
    EXPECT_TRUE(DirList_SetPath(dirs_, hidden));
}

// A list created while the current directory is Tiles starts there. At the editor's height of 81
// pixels, the selected line must lie wholly inside the inner list's client area.
TEST_F(FolderListsTest, StartsAtTheCurrentDirectory) {
    ASSERT_TRUE(SetCurrentDirectoryA(tiles_.c_str()));
    HWND second = CreateDirList(parent_, 43, 300, 8, 249, 81);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lower(DirList_GetPath(second)), lower(tiles_));
    // In the editor's 81-pixel list the current folder's line is in sight.
    HWND list = InnerList(second);
    RECT client{};
    GetClientRect(list, &client);
    RECT line{};
    const LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, current, reinterpret_cast<LPARAM>(&line)), LB_ERR);
    EXPECT_GE(line.top, client.top);
    EXPECT_LE(line.bottom, client.bottom);
}

// The font must reach the inner list box. The item height is the text height plus 2, at least 14:
// tmHeight 13 gives 15, and tmHeight 10 gives 14.
TEST_F(FolderListsTest, TakesTheFontAndDrawsItsLines) {
    ASSERT_TRUE(DirList_SetPath(dirs_, tiles_));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    SendMessageA(dirs_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(dirs_, WM_GETFONT, 0, 0)), font);
    HWND list = InnerList(dirs_);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)), font);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), std::max<LRESULT>(tm.tmHeight + 2, 14));

    // The selected (current) line's text sits on the highlight colour, folder glyphs are
    // drawn in yellow, and the text in the window-text colour.
    const controls_test::Capture c = CaptureClient(list);
    const std::uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
    // A COLORREF holds 0x00BBGGRR while the captured pixels are 0x00RRGGBB, so the channels are
    // reordered before comparing.
    const auto to_rgb = [](COLORREF c) { return std::uint32_t{GetRValue(c)} << 16 | GetGValue(c) << 8 | GetBValue(c); };
    int highlighted = 0;
    int yellow = 0;
    int text = 0;
    for (std::uint32_t px : c.pixels) {
        highlighted += px == to_rgb(highlight);
        yellow += px == 0xFFD850 || px == 0xFFE880;
        text += px == to_rgb(GetSysColor(COLOR_WINDOWTEXT));
    }
    // More than 20 pixels of each colour are needed, so a few stray pixels cannot pass the test.
    EXPECT_GT(highlighted, 20);
    EXPECT_GT(yellow, 20);
    EXPECT_GT(text, 20);
    // The parent is destroyed before the font is deleted, so no window still uses it. parent_ is
    // set to null so TearDown does not destroy it again.
    DestroyWindow(parent_);
    parent_ = nullptr;
    DeleteObject(font);
}

}  // namespace
