// Load, Save and Exit on the real window, start-up with its remembered folder, the real
// common dialog, and the program started with a file on its command line.
#include <algorithm>

#include "editor_support_win.h"
#include "editor/ui/folder_lists_win.h"

using namespace kvr;
using namespace kvr::test;
using namespace kvr::ui;

namespace {

// Builds a table with seven objects in use: slots 0, 1 and 5 of tile 0, slots 1, 5 and 63 of tile
// 4, and slot 63 of tile 58.
ObjectTable TableA() {
    ObjectTable table;
    table.object(0, 0) = {5, 10, 100, 120, true};
    table.object(0, 1) = {17, 20, 30, 40, true};
    table.object(0, 5) = {58, 128, 40, 200, true};
    table.object(4, 1) = {11, 1, 2, 3, true};
    table.object(4, 5) = {12, 4, 5, 6, true};
    table.object(4, 63) = {13, 7, 8, 9, true};
    table.object(58, 63) = {72, 255, 255, 255, true};
    // Sets each of the 59 tiles' object_count to the number of its slots marked in use, so tiles 0
    // and 4 get 3, tile 58 gets 1 and every other tile gets 0.
    for (int t = 0; t < 59; ++t) {
        table.tile(t).object_count = static_cast<std::uint8_t>(
            std::count_if(table.tile(t).objects.begin(), table.tile(t).objects.end(), [](auto& r) { return r.in_use; }));
    }
    return table;
}

// A smaller table with objects at slot 0 of tile 0 (type 41) and slot 2 of tile 7, used as the
// file that replaces TableA in the load tests.
ObjectTable TableB() {
    ObjectTable table;
    table.object(0, 0) = {41, 0, 10, 10, true};
    table.object(7, 2) = {3, 3, 3, 3, true};
    return table;
}

// Reads a whole file. A failed read is recorded as a non-fatal failure naming the path, and the
// possibly empty vector is still returned, so the caller's comparison fails as well.
std::vector<std::uint8_t> BytesOf(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
    return bytes;
}

// Returns the same bytes as a std::string, for comparing text files such as pcxdir.txt.
std::string TextOf(const std::string& path) {
    const auto bytes = BytesOf(path);
    return std::string(bytes.begin(), bytes.end());
}

// Answers each file dialog in turn and keeps the requests.
struct DialogAnswers {
    // Installs the answerer for all file dialogs. The n-th request is stored in asked and gets the
    // n-th name; once the names run out it gets an empty string, which the tests use as a
    // cancelled dialog (DialogAnswers({""}) cancels the first one).
    explicit DialogAnswers(std::vector<std::string> names) : names_(std::move(names)) {
        SetFileDialogAnswerer([this](const FileDialogRequest& request) {
            asked.push_back(request);
            return asked.size() <= names_.size() ? names_[asked.size() - 1] : std::string();
        });
    }
    // Removes the answerer because the lambda holds this and must not run after the object is
    // gone.
    ~DialogAnswers() { SetFileDialogAnswerer({}); }
    std::vector<FileDialogRequest> asked;
    // Returns the titles in request order, so a test can check both which dialogs opened and their
    // sequence.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& r : asked) out.push_back(r.title);
        return out;
    }

private:
    std::vector<std::string> names_;
};

using LoadSave = EditorTest;

}  // namespace

// With no file loaded yet, Load opens only the Open dialog. The box answerer would reply Cancel to
// any question, and its empty record proves that none was shown.
TEST_F(LoadSave, FirstLoadAsksNoQuestionAndUsesTheLoadDialog) {
    ASSERT_TRUE(WriteFileBytes(data_path_, FileImage(TableA())));
    MessageBoxAnswers boxes(IDCANCEL);
    DialogAnswers dialogs({data_path_});
    click(IDC_CMD_LOAD);
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const FileDialogRequest& r = dialogs.asked[0];
    EXPECT_EQ(r.kind, FileDialogKind::Open);
    EXPECT_EQ(r.title, "Load File");
    EXPECT_EQ(r.filter, "KVR_ZPL.DAT|kvr_zpl*.dat");
    EXPECT_EQ(r.file_name, "KVR_ZPL.dat");
    EXPECT_EQ(r.default_extension, "dat");
    EXPECT_TRUE(MainWindow_IsFileLoaded(window_));
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(TableA())));
    // CommonDialogFilter turns the '|' separated filter into the common dialog's NUL-separated
    // form with a double NUL at the end: 11 + 1 + 12 + 2 = 26 characters. The length is passed
    // explicitly so the embedded NULs are kept.
    EXPECT_EQ(CommonDialogFilter(r.filter), std::string("KVR_ZPL.DAT\0kvr_zpl*.dat\0\0", 26));
}

// Once a file is loaded, every Load first asks the save question, and the answer decides whether
// dialogs follow and which ones.
TEST_F(LoadSave, LaterLoadsAskTheSaveQuestion) {
    const std::string b_path = folder_ + "\\kvr_zpl_b.dat";
    ASSERT_TRUE(WriteFileBytes(b_path, FileImage(TableB())));
    load(TableA());
    const ObjectTable loaded_a = MainWindow_GetTable(window_);

    {  // Cancel: no dialog at all, nothing changes.
        MessageBoxAnswers boxes(IDCANCEL);
        DialogAnswers dialogs({b_path});
        click(IDC_CMD_LOAD);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const SeenBox& q = boxes.boxes[0];
        EXPECT_EQ(q.text, "Do you wish to save this file?");
        EXPECT_EQ(q.title, "KVR_ZPL");
        EXPECT_TRUE(q.has_yes && q.has_no && q.has_cancel);
        EXPECT_FALSE(q.has_ok);
        EXPECT_EQ(q.default_id, IDYES);
        EXPECT_TRUE(q.stop_icon);
        EXPECT_TRUE(dialogs.asked.empty());
        EXPECT_EQ(MainWindow_GetTable(window_), loaded_a);
    }
    {  // No: straight to the load dialog, also when nothing was edited.
        MessageBoxAnswers boxes(IDNO);
        DialogAnswers dialogs({b_path});
        click(IDC_CMD_LOAD);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(dialogs.titles(), (std::vector<std::string>{"Load File"}));
        EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(TableB())));
        // The dialog starts with the name chosen last.
        EXPECT_EQ(dialogs.asked[0].file_name, data_path_);
    }
    {  // Yes: the save dialog and the save first, then the load dialog.
        // Yes: the first answer names the Save As target and the second the Load File choice.
        // Loading data_path_ again brings back the table that load(TableA()) gave, hence loaded_a
        // below.
        const std::string saved = folder_ + "\\saved.dat";
        MessageBoxAnswers boxes(IDYES);
        DialogAnswers dialogs({saved, data_path_});
        click(IDC_CMD_LOAD);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(dialogs.titles(), (std::vector<std::string>{"Save As", "Load File"}));
        EXPECT_EQ(dialogs.asked[0].kind, FileDialogKind::Save);
        EXPECT_EQ(dialogs.asked[0].filter, "KVR_ZPL.DAT|kvr_zpl*.dat");
        ObjectTable b = Parsed(FileImage(TableB()));
        // The saved file is the save image of TableB as parsed, which is the table shown when Yes
        // was chosen.
        EXPECT_EQ(BytesOf(saved), build_save_image(b));
        EXPECT_EQ(MainWindow_GetTable(window_), loaded_a);
    }
}

TEST_F(LoadSave, CancelledLoadDialogChangesNothing) {
    load(TableA());
    // Tile 4 plus a right-button release on marker 1 make slot 1 the current object, giving a view
    // other than the default to check afterwards.
    ChooseTile(4);
    MouseUpOnMarker(1, WM_RBUTTONUP);
    const ObjectTable before = MainWindow_GetTable(window_);
    // The save question is answered No, then the empty answer cancels the Load File dialog.
    MessageBoxAnswers boxes(IDNO);
    DialogAnswers dialogs({""});
    click(IDC_CMD_LOAD);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(MainWindow_GetTable(window_), before);
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 4);
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 1);
    EXPECT_TRUE(MainWindow_IsFileLoaded(window_));
}

TEST_F(LoadSave, LoadReturnsToTileZeroObjectZero) {
    load(TableA());
    ChooseTile(4);
    // Slot 5 of tile 4 is made current first, so the reset to tile 0, object 0 is visible.
    MouseUpOnMarker(5, WM_RBUTTONUP);
    ASSERT_EQ(SpinValue(IDC_UPD_CURROBJECT), 5);
    MessageBoxAnswers boxes(IDNO);
    // The save question is answered No, then TableB is loaded from the given path.
    load(TableB(), folder_ + "\\kvr_zpl_b.dat");
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 0);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "0");
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 0);
    // The type list shows 41, the type at slot 0 of tile 0 in TableB. Marker 0 has the selected
    // size 10 and marker 5 the unselected size 4.
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 41);
    EXPECT_EQ(MarkerSize(0), 10);
    EXPECT_EQ(MarkerSize(5), 4);
}

TEST_F(LoadSave, ReloadFromAnotherSlotOfTileZeroKeepsTheFile) {
    // Loading while slot 5 of tile 0 is the current object must not write slot 0's type and
    // in-use flag into slot 5 on the way (Show_Object's handlers act on the current object).
    load(TableA());
    // No ChooseTile is needed here: after a load tile 0 is shown, so this makes its slot 5
    // current.
    MouseUpOnMarker(5, WM_RBUTTONUP);
    ASSERT_EQ(SpinValue(IDC_UPD_CURROBJECT), 5);
    MessageBoxAnswers boxes(IDNO);
    // Reloads the same file. The table must match the file exactly, and slot 5 must still hold
    // TableA's type 58.
    LoadFileByCommand(data_path_);
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(TableA())));
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 5).type, 58);
}

TEST_F(LoadSave, UnreadableFileIsReportedAndChangesNothing) {
    const std::string short_path = folder_ + "\\kvr_zpl_short.dat";
    // 1000 bytes of value 7 are far shorter than the 303260-byte layout checked in
    // SaveWritesThePackedFileAndReadsItBack, so the load cannot succeed.
    ASSERT_TRUE(WriteFileBytes(short_path, std::vector<std::uint8_t>(1000, 7)));
    {
        MessageBoxAnswers boxes(IDOK);
        // No file is loaded yet, so there is no save question. The only box is the error, which
        // names the path and the file's size.
        LoadFileByCommand(short_path);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(short_path), std::string::npos) << boxes.boxes[0].text;
        EXPECT_NE(boxes.boxes[0].text.find("1000 bytes"), std::string::npos) << boxes.boxes[0].text;
        EXPECT_TRUE(boxes.boxes[0].stop_icon);
    }
    // After the failed first load the window keeps its start state: nothing loaded, Save disabled,
    // picture hidden, table empty.
    EXPECT_FALSE(MainWindow_IsFileLoaded(window_));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_CMD_SAVE)));
    EXPECT_FALSE(IsWindowVisible(item(IDC_IMG_PCXFILE)));
    EXPECT_EQ(MainWindow_GetTable(window_), ObjectTable{});

    load(TableA());
    ChooseTile(4);
    const ObjectTable before = MainWindow_GetTable(window_);
    {
        // A file is now loaded, so the first box is the save question (answered No) and the second
        // is the error for the missing file (answered OK).
        MessageBoxAnswers boxes({IDNO, IDOK});
        LoadFileByCommand(folder_ + "\\missing.dat");
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_NE(boxes.boxes[1].text.find("cannot be opened"), std::string::npos) << boxes.boxes[1].text;
    }
    EXPECT_EQ(MainWindow_GetTable(window_), before);
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 4);
}

TEST_F(LoadSave, ALongFileIsReadUpToTheEndOfTheLayoutOnly) {
    // Bytes after the layout are ignored however many there are: only the layout's bytes are
    // read, so even a file far larger than a data file loads its table.
    std::vector<std::uint8_t> image = FileImage(TableA());
    // Pads the image to 20 MiB (20 * 1024 * 1024 bytes) with 0xEE, many times the layout's size.
    image.resize(std::size_t{20} * 1024 * 1024, 0xEE);
    const std::string long_path = folder_ + "\\kvr_zpl_long.dat";
    ASSERT_TRUE(WriteFileBytes(long_path, image));
    LoadFileByCommand(long_path);
    ASSERT_TRUE(MainWindow_IsFileLoaded(window_));
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(TableA())));
}

TEST_F(LoadSave, SaveWritesThePackedFileAndReadsItBack) {
    load(TableA());
    // Edits through the window: slot 1 of tile 0 taken out of use; slot 9 (empty) put in use.
    MouseUpOnMarker(1, WM_RBUTTONUP);
    click(IDC_CHK_INUSE);
    MouseUpOnMarker(9, WM_RBUTTONUP);
    click(IDC_CHK_INUSE);
    ASSERT_TRUE(MainWindow_GetTable(window_).object(0, 9).in_use);
    // Then slot 63 of tile 4 is given type 70.
    ChooseTile(4);
    MouseUpOnMarker(63, WM_RBUTTONUP);
    ChooseObjectType(70);

    const std::string saved = folder_ + "\\kvr_zpl_saved.dat";
    MessageBoxAnswers boxes(IDOK);
    DialogAnswers dialogs({saved});
    // Save asks no question; the only dialog is Save As.
    click(IDC_CMD_SAVE);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(dialogs.titles(), (std::vector<std::string>{"Save As"}));
    EXPECT_EQ(dialogs.asked[0].default_extension, "dat");

    const std::vector<std::uint8_t> file = BytesOf(saved);
    // 303260 = 59 tiles * 5140 bytes. at() indexes into a tile's block, where the count sits at
    // offset 16 and the 80-byte entries start at offset 20 (20 + 64 * 80 = 5140).
    ASSERT_EQ(file.size(), 303260u);
    auto at = [&](int tile, size_t offset) { return file[static_cast<size_t>(tile) * 5140 + offset]; };
    // Tile 0: slots 0, 5 and the all-zero slot 9 (slot 1 dropped): count 3.
    EXPECT_EQ(at(0, 16), 3);
    // Entry 0 is slot 0 (type 5). Entry 1 is slot 5, whose values 58, 128, 40 and 200 sit at
    // offsets 0, 3, 4 and 8 of the entry. Entry 2 is the all-zero slot 9.
    EXPECT_EQ(at(0, 20 + 0), 5);
    EXPECT_EQ(at(0, 20 + 80 + 0), 58);
    EXPECT_EQ(at(0, 20 + 80 + 3), 128);
    EXPECT_EQ(at(0, 20 + 80 + 4), 40);
    EXPECT_EQ(at(0, 20 + 80 + 8), 200);
    for (size_t i = 0; i < 80; ++i) EXPECT_EQ(at(0, 20 + 160 + i), 0) << i;
    // Tile 4: slots 1, 5 and 63 become entries 0 to 2; 63's type was changed to 70.
    EXPECT_EQ(at(4, 16), 3);
    EXPECT_EQ(at(4, 20), 11);
    EXPECT_EQ(at(4, 20 + 80), 12);
    EXPECT_EQ(at(4, 20 + 160), 70);
    // Offset 8 of entry 2 holds 9, the last value of the former slot 63 ({13, 7, 8, 9}).
    EXPECT_EQ(at(4, 20 + 160 + 8), 9);
    // Everything else in the tile blocks is zero.
    size_t non_zero = 0;
    // Counts every non-zero byte: three counts (tiles 0, 4 and 58) plus 4 bytes for each entry
    // with no zero value, 2 in tile 0, 3 in tile 4 and 1 in tile 58. That gives 3 + 8 + 12 + 4 =
    // 27; slot 9 adds none.
    for (std::uint8_t byte : file) non_zero += byte != 0;
    EXPECT_EQ(non_zero, 3u + 2 * 4 + 3 * 4 + 4);  // three counts, tile 0, tile 4, tile 58

    // The read-back: slots shifted down, the all-zero object no longer in use, tile 0 shown.
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(file));
    EXPECT_EQ(MainWindow_GetTable(window_).object(4, 2).type, 70);
    EXPECT_FALSE(MainWindow_GetTable(window_).object(4, 63).in_use);
    // Entry 2 of tile 0, the former all-zero slot 9, reads back as not in use, and the former slot
    // 5 is now slot 1.
    EXPECT_FALSE(MainWindow_GetTable(window_).object(0, 2).in_use);
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 1).type, 58);
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 0);
    EXPECT_EQ(text(IDC_TXT_CURROBJECT), "0");
    EXPECT_EQ(SpinValue(IDC_UPD_CURROBJECT), 0);
}

TEST_F(LoadSave, SavingAPackedFileReproducesItByteForByte) {
    ObjectTable packed = TableA();
    // The image comes from build_save_image, so it is already in packed form, and saving it again
    // must give the same bytes.
    const std::vector<std::uint8_t> original = build_save_image(packed);
    ASSERT_TRUE(WriteFileBytes(data_path_, original));
    LoadFileByCommand(data_path_);
    MouseUpOnMarker(2, WM_RBUTTONUP);  // any view: the save does not depend on it
    {
        DialogAnswers dialogs({folder_ + "\\copy.dat"});
        click(IDC_CMD_SAVE);
    }
    EXPECT_EQ(BytesOf(folder_ + "\\copy.dat"), original);
    {  // Over the file itself.
        // Saving onto the very file that was loaded must also give the same bytes.
        DialogAnswers dialogs({data_path_});
        click(IDC_CMD_SAVE);
    }
    EXPECT_EQ(BytesOf(data_path_), original);
    // No temporary file is left behind.
    WIN32_FIND_DATAA found;
    // A search with no match returns INVALID_HANDLE_VALUE, so the handle is closed only if a match
    // opened one.
    HANDLE search = FindFirstFileA((folder_ + "\\*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_F(LoadSave, SaveFromSlotFiveOfTileZeroReadsBackWhatItWrote) {
    ObjectTable packed = TableA();
    ASSERT_TRUE(WriteFileBytes(data_path_, build_save_image(packed)));
    LoadFileByCommand(data_path_);
    MouseUpOnMarker(2, WM_RBUTTONUP);  // slot 2 of the packed tile 0 (the former slot 5)
    ASSERT_EQ(SpinValue(IDC_UPD_CURROBJECT), 2);
    const std::string saved = folder_ + "\\again.dat";
    DialogAnswers dialogs({saved});
    click(IDC_CMD_SAVE);
    const auto file = BytesOf(saved);
    // The table after a save is parsed again from the file, so slot 2 must still hold type 58 and
    // not another slot's values.
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(file));
    EXPECT_EQ(MainWindow_GetTable(window_).object(0, 2).type, 58);
}

TEST_F(LoadSave, FailedSaveLeavesTheOldFileAndTheTable) {
    load(TableA());
    // An unsaved edit to the current object, slot 0 of tile 0, which each failed save below must
    // keep.
    ChooseObjectType(33);
    const ObjectTable before = MainWindow_GetTable(window_);
    const std::vector<std::uint8_t> old_bytes = {'o', 'l', 'd'};

    const std::string read_only = folder_ + "\\kvr_zpl_ro.dat";
    ASSERT_TRUE(WriteFileBytes(read_only, old_bytes));
    // The read-only attribute makes a save to this name fail.
    ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        MessageBoxAnswers boxes(IDOK);
        DialogAnswers dialogs({read_only});
        click(IDC_CMD_SAVE);
        // One stop-icon box names the path and says read-only. The file keeps its three bytes, and
        // the table and type list keep the edit.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(read_only), std::string::npos) << boxes.boxes[0].text;
        EXPECT_NE(boxes.boxes[0].text.find("read-only"), std::string::npos) << boxes.boxes[0].text;
        EXPECT_TRUE(boxes.boxes[0].stop_icon);
    }
    EXPECT_EQ(BytesOf(read_only), old_bytes);
    EXPECT_EQ(MainWindow_GetTable(window_), before);
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 33);

    // A path inside a folder that does not exist: the error names it and no file is created.
    const std::string nowhere = folder_ + "\\no such folder\\kvr_zpl.dat";
    {
        MessageBoxAnswers boxes(IDOK);
        DialogAnswers dialogs({nowhere});
        click(IDC_CMD_SAVE);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(nowhere), std::string::npos) << boxes.boxes[0].text;
    }
    EXPECT_FALSE(FileExists(nowhere));
    EXPECT_EQ(MainWindow_GetTable(window_), before);

    // Yes in the save question with a save that fails: the load does not go on over the edits.
    {
        // Yes to the save question, then OK to the error. Because the save fails, Load File never
        // opens, so data_path_, the second answer, is never used.
        MessageBoxAnswers boxes({IDYES, IDOK});
        DialogAnswers dialogs({read_only, data_path_});
        click(IDC_CMD_LOAD);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(dialogs.titles(), (std::vector<std::string>{"Save As"}));
    }
    EXPECT_EQ(MainWindow_GetTable(window_), before);
    // Clears the read-only attribute so the file can be removed or overwritten later.
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LoadSave, CancelledSaveDialogWritesNothing) {
    load(TableA());
    const auto before_bytes = BytesOf(data_path_);
    MessageBoxAnswers boxes(IDOK);
    // The empty answer cancels Save As: no box appears, data_path_ is unchanged, and the table
    // still equals the parse of its bytes.
    DialogAnswers dialogs({""});
    click(IDC_CMD_SAVE);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(BytesOf(data_path_), before_bytes);
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(before_bytes));
}

TEST_F(LoadSave, ExitRemembersThePictureFolderWithoutAQuestion) {
    load(TableA());
    // An edit taken back again leaves nothing unsaved, so no question (unsaved edits get the
    // save question: unsaved_edits_tests_win.cpp).
    ChooseObjectType(40);
    ChooseObjectType(5);
    HWND dir = item(IDC_DIR_PCX);
    // Points the folder list at the test folder. shown is what the list reports, which may differ
    // in letter case, hence lstrcmpiA below.
    ASSERT_TRUE(DirList_SetPath(dir, folder_));
    const std::string shown = DirList_GetPath(dir);
    MessageBoxAnswers boxes(IDOK);
    // Exit with nothing unsaved shows no box, destroys the window, and leaves MainWindow()
    // returning null.
    click(IDC_CMD_EXIT);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window_));
    // The folder is written to pcxdir.txt as one quoted line ending in CR LF.
    EXPECT_EQ(TextOf(folder_ + "\\pcxdir.txt"), "\"" + shown + "\"\r\n");
    EXPECT_EQ(lstrcmpiA(shown.c_str(), folder_.c_str()), 0);
    // The program ends: its message loop gets WM_QUIT.
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// --- start-up --------------------------------------------------------------------------------

using StartUp = EditorTest;

TEST_F(StartUp, RemembersTheFolderOfPcxDir) {
    // The fixture's pcxdir.txt names tiles_, so the folder list starts there; the comparison
    // ignores case.
    EXPECT_EQ(lstrcmpiA(DirList_GetPath(item(IDC_DIR_PCX)).c_str(), tiles_.c_str()), 0)
        << DirList_GetPath(item(IDC_DIR_PCX));
    // Unquoted, after blanks, up to a comma: the same folder.
    DestroyWindow(window_);
    // DropQuitMessage removes the WM_QUIT left by destroying the window, so it does not reach
    // later message pumps.
    DropQuitMessage();
    ASSERT_TRUE(WriteFileBytes(folder_ + "\\pcxdir.txt",
                           [&] {
                               // A line with leading blanks, no quotes and text after a comma.
                               const std::string line = "   " + folder_ + ",ignored\r\n";
                               return std::vector<std::uint8_t>(line.begin(), line.end());
                           }()));
    // Creating the window again reads pcxdir.txt anew.
    MakeMainWindow();
    EXPECT_EQ(lstrcmpiA(DirList_GetPath(item(IDC_DIR_PCX)).c_str(), folder_.c_str()), 0);
    // Nothing else happened: no file, nothing enabled, the picture hidden.
    EXPECT_FALSE(MainWindow_IsFileLoaded(window_));
    EXPECT_FALSE(IsWindowVisible(item(IDC_IMG_PCXFILE)));
    EXPECT_FALSE(IsWindowEnabled(item(IDC_CBO_TILE)));
}

TEST_F(StartUp, FallsBackToTheDriveRoot) {
    // The drive list's drive plus a backslash; the assertion expects three characters.
    const std::string root = DriveList_GetDrive(item(IDC_DRV_PCX)) + "\\";
    ASSERT_EQ(root.size(), 3u);
    struct Case {
        const char* what;
        std::string content;  // empty: no file at all
    } cases[] = {
        {"missing", ""},
        {"stale", "\"" + folder_ + "\\gone\"\r\n"},
        {"empty field", "\"\"\r\n"},
    };
    // For each case the window and its WM_QUIT are removed, pcxdir.txt is rewritten or left
    // absent, and the window is created again. No box may appear, and the folder list must show
    // the drive root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyWindow(window_);
        DropQuitMessage();
        DeleteFileA((folder_ + "\\pcxdir.txt").c_str());
        if (!c.content.empty()) {
            ASSERT_TRUE(WriteFileBytes(folder_ + "\\pcxdir.txt", std::vector<std::uint8_t>(c.content.begin(), c.content.end())));
        }
        MessageBoxAnswers boxes(IDOK);
        MakeMainWindow();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(lstrcmpiA(DirList_GetPath(item(IDC_DIR_PCX)).c_str(), root.c_str()), 0)
            << DirList_GetPath(item(IDC_DIR_PCX));
    }
}

// --- the real common dialog ----------------------------------------------------------------

TEST_F(LoadSave, RealOpenDialogLoadsTheChosenFile) {
    ASSERT_TRUE(WriteFileBytes(data_path_, FileImage(TableA())));
    std::string title, initial_name, filter_shown;
    // The callback receives the open dialog. It records the caption, the file name box and the
    // type list text, puts data_path_ in the file name box, and posts a click on OK.
    ModalAnswerer answer([&](HWND dialog) {
        char buffer[MAX_PATH] = {};
        GetWindowTextA(dialog, buffer, sizeof buffer);
        title = buffer;
        GetDlgItemTextA(dialog, 0x47c, buffer, sizeof buffer);  // the file name box
        initial_name = buffer;
        GetDlgItemTextA(dialog, 0x470, buffer, sizeof buffer);  // the file type list
        filter_shown = buffer;
        SetDlgItemTextA(dialog, 0x47c, data_path_.c_str());
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    click(IDC_CMD_LOAD);
    // The callback ran once; the dialog showed the initial name and the first filter's
    // description, and the chosen file was loaded.
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(title, "Load File");
    EXPECT_EQ(initial_name, "KVR_ZPL.dat");
    EXPECT_EQ(filter_shown, "KVR_ZPL.DAT");
    EXPECT_TRUE(MainWindow_IsFileLoaded(window_));
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(TableA())));
}

// --- KVR_ZPL.exe FILE ------------------------------------------------------------------------

namespace {

// The process id to match, and the window found for it, which stays null until found.
struct FoundWindow {
    DWORD process;
    HWND window;
};

// EnumWindows callback over top-level windows. A window owned by the given process whose class is
// kMainWindowClass is stored, and returning FALSE stops the enumeration; TRUE keeps it going.
BOOL CALLBACK FindEditor(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<FoundWindow*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (process == found->process && std::string(name) == kMainWindowClass) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

TEST(ProgramStart, LoadsTheFileOnItsCommandLine) {
    const std::string folder = FreshFolder("ProgramStart");
    const std::string tiles = folder + "\\tiles";
    CreateDirectoryA(tiles.c_str(), nullptr);
    // Writes one picture per tile, 59 in all, under the names tile_picture_file_name gives.
    for (int t = 0; t < 59; ++t) ASSERT_TRUE(WriteFileBytes(tiles + "\\" + tile_picture_file_name(t), TilePicture(t)));
    // pcxdir.txt names the tiles folder, so the program starts there.
    ASSERT_TRUE(write_pcxdir_file(folder + "\\pcxdir.txt", tiles));
    ASSERT_TRUE(WriteFileBytes(folder + "\\KVR_ZPL.DAT", FileImage(TableA())));
    const std::string exe = folder + "\\KVR_ZPL.exe";
    ASSERT_TRUE(CopyFileA(WinePath(KVR_BINARY_DIR "/editor/ui/KVR_ZPL.exe").c_str(), exe.c_str(), FALSE));

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The data file is named relatively on the command line, and the process is started with
    // folder, where KVR_ZPL.DAT was written, as its working directory.
    std::string command = "\"" + exe + "\" KVR_ZPL.DAT";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                               &startup, &process));
    FoundWindow found = {process.dwProcessId, nullptr};
    HWND tile_list = nullptr;
    // Polls up to 300 times, 50 ms apart (about 15 seconds). It first looks for the new process's
    // main window, then waits until its tile list selects entry 0; before a load that list has no
    // selection.
    for (int i = 0; i < 300; ++i) {
        if (!found.window) EnumWindows(FindEditor, reinterpret_cast<LPARAM>(&found));
        if (found.window) {
            tile_list = GetDlgItem(found.window, IDC_CBO_TILE);
            if (tile_list && SendMessageA(tile_list, CB_GETCURSEL, 0, 0) == 0) break;
        }
        Sleep(50);
    }
    // If no window appeared, the process is ended before the assertion stops the test.
    if (!found.window) TerminateProcess(process.hProcess, 1);
    ASSERT_NE(found.window, nullptr);
    EXPECT_EQ(SendMessageA(tile_list, CB_GETCURSEL, 0, 0), 0);
    // Tile 0 with its markers: slot 1 at (8 + 60 - 2, 8 + 80 - 2), slot 0 selected.
    const RECT slot1 = ChildRect(GetDlgItem(found.window, IDC_OBJECT0 + 1));
    EXPECT_EQ(slot1.left, 66);
    EXPECT_EQ(slot1.top, 86);
    const RECT slot0 = ChildRect(GetDlgItem(found.window, IDC_OBJECT0));
    // A width of 10 is the selected marker size.
    EXPECT_EQ(slot0.right - slot0.left, 10);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(found.window, IDC_IMG_PCXFILE)));
    char shown[16] = {};
    SendMessageA(GetDlgItem(found.window, IDC_TXT_CURROBJECT), WM_GETTEXT, sizeof shown,
                 reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "0");

    // Closing the window ends the program, which remembers its picture folder.
    DeleteFileA((folder + "\\pcxdir.txt").c_str());
    PostMessageA(found.window, WM_CLOSE, 0, 0);
    // Waits up to 20 seconds; a process still running after that is ended.
    const DWORD waited = WaitForSingleObject(process.hProcess, 20000);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The rewritten file must end in CR LF and hold the tiles folder in quotes, compared
    // case-insensitively.
    const auto remembered = TextOf(folder + "\\pcxdir.txt");
    EXPECT_EQ(remembered.substr(remembered.size() - 2), "\r\n");
    EXPECT_EQ(lstrcmpiA(remembered.c_str(), ("\"" + tiles + "\"\r\n").c_str()), 0) << remembered;
}
