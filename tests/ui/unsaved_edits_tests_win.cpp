// Nothing is lost on the way out or in: Exit, the close box and the end of the Windows
// session ask before unsaved edits are dropped, and a file dropped on the window is loaded
// as the Load command loads it.
#include "edit_session_support_win.h"

using namespace kvr;
using namespace kvr::test;
using namespace kvr::ui;

namespace {

// Object 0 of tile 0 has type 5, so choosing type 40 makes one edit the tests can detect. Tile 4's
// only object sits in slot 5.
ObjectTable SampleTable() {
    ObjectTable table;
    table.object(0, 0) = {5, 10, 100, 120, true};
    table.object(0, 1) = {17, 20, 30, 40, true};
    table.object(4, 5) = {12, 4, 5, 6, true};
    table.tile(0).object_count = 2;
    table.tile(4).object_count = 1;
    return table;
}

// A different table for its own file, so a loaded dropped file can be told apart from the sample.
// Its object 0 of tile 0 has type 41.
ObjectTable OtherTable() {
    ObjectTable table;
    table.object(0, 0) = {41, 0, 10, 10, true};
    table.object(7, 2) = {3, 3, 3, 3, true};
    return table;
}

// The two ways of ending that must ask the same save question; each test runs once for each way.
enum class Way { ExitButton, CloseBox };

// Gives SCOPED_TRACE a label, so a failure names the way it came from.
const char* NameOf(Way way) { return way == Way::ExitButton ? "Exit button" : "close box"; }

class SaveQuestion : public EditSessionTest {
protected:
    void SetUp() override {
        EditSessionTest::SetUp();
        // Stops here when the base setup failed fatally, so load never runs without a window.
        if (HasFatalFailure()) return;
        load(SampleTable());
    }

    // A fresh window over the sample file, with or without an edit (object 0's type), and
    // no "pcxdir.txt" until the program writes it again.
    void FreshSession(bool edited) {
        // Destroys the window from the previous loop pass, if there is one, so each pass starts
        // with a new window and an empty history.
        if (MainWindow()) DestroyWindow(MainWindow());
        // ended and stayed look for WM_QUIT in the queue, so this is called before the new window
        // is made to keep a message left from the old one from counting.
        DropQuitMessage();
        // pcxdir.txt is written before the window is made and deleted after the load, so if it
        // exists later, the program wrote it on the way out.
        ASSERT_TRUE(write_pcxdir_file(pcxdir(), tiles_));
        MakeMainWindow();
        load(SampleTable());
        // Type 40 for object 0 is the one unsaved edit. Without it, the table matches the file.
        if (edited) ChooseObjectType(40);
        DeleteFileA(pcxdir().c_str());
    }
    void AskToEnd(Way way) {
        if (way == Way::ExitButton) {
            click(IDC_CMD_EXIT);
        } else {
            SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        // Lets work the window posted, such as its own end, run before the checks look at it.
        PumpMessages();
    }
    std::string pcxdir() const { return folder_ + "\\pcxdir.txt"; }
    bool ended() {
        MSG quit;
        // PM_REMOVE takes the quit message out of the queue, so a later check in the same test
        // does not see it again.
        const bool got_quit = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        // Ending requires all three: the main window cleared, the window destroyed, and a quit
        // message posted.
        return MainWindow() == nullptr && !IsWindow(window_) && got_quit;
    }
    bool stayed() {
        MSG quit;
        // PM_NOREMOVE only peeks and leaves the queue unchanged.
        const bool got_quit = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
        return MainWindow() == window_ && IsWindowVisible(window_) && !got_quit;
    }
    // Checks only the first box seen; a later box, such as a save error, is left to the caller.
    void ExpectTheQuestion(const std::vector<SeenBox>& boxes) {
        ASSERT_FALSE(boxes.empty());
        const SeenBox& q = boxes[0];
        EXPECT_EQ(q.text, "Do you wish to save this file?");
        EXPECT_EQ(q.title, "KVR_ZPL");
        EXPECT_TRUE(q.has_yes && q.has_no && q.has_cancel);
        EXPECT_FALSE(q.has_ok);
        EXPECT_EQ(q.default_id, IDYES);
        EXPECT_TRUE(q.stop_icon);
    }
    ObjectTable EditedTable() {
        // Built through FileImage and Parsed so it matches the table the window holds after
        // loading the sample file, with the one type edit applied. A save must write exactly its
        // image.
        ObjectTable t = Parsed(FileImage(SampleTable()));
        t.object(0, 0).type = 40;
        return t;
    }
};

}  // namespace

// The question depends on whether the table differs from the file, not on whether edits were made.
// Type 40 and then back to 5 ends without any box, even though Cancel is ready as the answer.
TEST_F(SaveQuestion, WithoutUnsavedEditsTheProgramEndsAsBeforeWithoutAQuestion) {
    for (Way way : {Way::ExitButton, Way::CloseBox}) {
        SCOPED_TRACE(NameOf(way));
        FreshSession(false);
        // An edit made and taken back again leaves nothing unsaved.
        ChooseObjectType(40);
        ChooseObjectType(5);
        MessageBoxAnswers boxes(IDCANCEL);
        AskToEnd(way);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(ended());
        EXPECT_TRUE(FileExists(pcxdir())) << "the picture folder is remembered";
    }
}

TEST_F(SaveQuestion, NoEndsWithoutSaving) {
    for (Way way : {Way::ExitButton, Way::CloseBox}) {
        SCOPED_TRACE(NameOf(way));
        FreshSession(true);
        const auto before = FileBytes(data_path_);
        MessageBoxAnswers boxes(IDNO);
        int asked = 0;
        // The answerer counts its calls, to show that answering No never opens the Save As dialog.
        SetFileDialogAnswerer([&](const FileDialogRequest&) {
            ++asked;
            return std::string();
        });
        AskToEnd(way);
        SetFileDialogAnswerer({});
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        ExpectTheQuestion(boxes.boxes);
        EXPECT_TRUE(ended());
        EXPECT_TRUE(FileExists(pcxdir()));
        // The data file must be unchanged byte for byte, so No writes nothing.
        EXPECT_EQ(FileBytes(data_path_), before);
    }
}

TEST_F(SaveQuestion, CancelStaysWithTheEdits) {
    for (Way way : {Way::ExitButton, Way::CloseBox}) {
        SCOPED_TRACE(NameOf(way));
        FreshSession(true);
        MessageBoxAnswers boxes(IDCANCEL);
        AskToEnd(way);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        ExpectTheQuestion(boxes.boxes);
        EXPECT_TRUE(stayed());
        EXPECT_EQ(MainWindow_GetTable(window_).object(0, 0).type, 40);
        // pcxdir.txt is only written on the way out, so its absence shows the window did not start
        // to end.
        EXPECT_FALSE(FileExists(pcxdir())) << "the program did not end";
    }
}

TEST_F(SaveQuestion, YesSavesAndEndsOnlyWhenTheSaveSucceeds) {
    for (Way way : {Way::ExitButton, Way::CloseBox}) {
        SCOPED_TRACE(NameOf(way));
        {  // Saved: the file holds the edit and the program ends.
            FreshSession(true);
            const std::string saved = folder_ + "\\saved.dat";
            MessageBoxAnswers boxes(IDYES);
            SetFileDialogAnswerer([&](const FileDialogRequest& r) {
                EXPECT_EQ(r.title, "Save As");
                return saved;
            });
            AskToEnd(way);
            SetFileDialogAnswerer({});
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(FileBytes(saved), image_of(EditedTable()));
            EXPECT_TRUE(ended());
            EXPECT_TRUE(FileExists(pcxdir()));
        }
        {  // The save fails: its error, and the program stays with the edits.
            FreshSession(true);
            const std::string read_only = folder_ + "\\read_only.dat";
            // A read-only file with other content makes the write fail. The second scripted
            // answer, IDOK, closes the error box that follows.
            ASSERT_TRUE(WriteFileBytes(read_only, {'o', 'l', 'd'}));
            ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
            MessageBoxAnswers boxes({IDYES, IDOK});
            SetFileDialogAnswerer([&](const FileDialogRequest&) { return read_only; });
            AskToEnd(way);
            SetFileDialogAnswerer({});
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_NE(boxes.boxes[1].text.find("Unable to save"), std::string::npos) << boxes.boxes[1].text;
            EXPECT_TRUE(stayed());
            EXPECT_EQ(MainWindow_GetTable(window_).object(0, 0).type, 40);
            EXPECT_FALSE(FileExists(pcxdir()));
            // The read-only mark is cleared so the file does not stay read-only for later passes.
            SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        {  // The save dialog is cancelled: the program stays.
            FreshSession(true);
            MessageBoxAnswers boxes(IDYES);
            int asked = 0;
            SetFileDialogAnswerer([&](const FileDialogRequest&) {
                ++asked;
                // The empty name answers the Save As dialog as cancelled, and the program must
                // then stay.
                return std::string();
            });
            AskToEnd(way);
            SetFileDialogAnswerer({});
            EXPECT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(asked, 1);
            EXPECT_TRUE(stayed());
            EXPECT_EQ(MainWindow_GetTable(window_).object(0, 0).type, 40);
        }
    }
}

TEST_F(SaveQuestion, TheEndOfTheSessionAsksTheSameQuestion) {
    // Each case sets the scripted answers, where Save As saves, and the expected reply to
    // WM_QUERYENDSESSION. TRUE lets the session end; FALSE keeps it.
    struct Case {
        const char* what;
        bool edited;
        std::vector<int> answers;
        std::string save_to;  // empty: the save dialog is cancelled
        bool read_only;
        BOOL may_end;
        size_t boxes;
    } cases[] = {
        {"no edits", false, {IDCANCEL}, "", false, TRUE, 0},
        {"No", true, {IDNO}, "", false, TRUE, 1},
        {"Cancel", true, {IDCANCEL}, "", false, FALSE, 1},
        {"Yes, saved", true, {IDYES}, "session.dat", false, TRUE, 1},
        {"Yes, save failed", true, {IDYES, IDOK}, "session_ro.dat", true, FALSE, 2},
        {"Yes, save dialog cancelled", true, {IDYES}, "", false, FALSE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshSession(c.edited);
        // An empty save_to leaves target empty, and the answerer returns that as a cancelled
        // dialog.
        const std::string target = c.save_to.empty() ? std::string() : folder_ + "\\" + c.save_to;
        if (c.read_only) {
            ASSERT_TRUE(WriteFileBytes(target, {'o', 'l', 'd'}));
            ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        MessageBoxAnswers boxes(c.answers);
        SetFileDialogAnswerer([&](const FileDialogRequest&) { return target; });
        // The message is sent, not posted, so the window's reply comes back as the return value.
        const LRESULT answer = SendMessageA(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        SetFileDialogAnswerer({});
        EXPECT_EQ(answer, c.may_end);
        ASSERT_EQ(boxes.boxes.size(), c.boxes);
        if (c.boxes > 0) ExpectTheQuestion(boxes.boxes);
        // The session, not the program, ends the process: the window stays until then.
        EXPECT_TRUE(IsWindow(window_));
        // Only a save that should have worked is checked for the edited image.
        if (!c.read_only && !target.empty()) {
            EXPECT_EQ(FileBytes(target), image_of(EditedTable()));
        }
        if (c.read_only) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(SaveQuestion, ASaveLeavesNothingUnsavedAndUndoingPastItDoes) {
    ChooseObjectType(40);
    // saved_bytes saves the table. After that, the same table counts as saved, so the session may
    // end without a question.
    saved_bytes();
    {
        MessageBoxAnswers boxes(IDCANCEL);
        EXPECT_EQ(SendMessageA(window_, WM_QUERYENDSESSION, 0, 0), TRUE);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    // Undoing past the save makes the table differ from the saved file, so the question comes
    // back. Cancel keeps the window.
    undo();
    ASSERT_EQ(MainWindow_GetTable(window_).object(0, 0).type, 5);
    {
        MessageBoxAnswers boxes(IDCANCEL);
        AskToEnd(Way::ExitButton);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(stayed());
    }
    // Redo brings the table back to the saved one, so Exit then ends without a question.
    redo();
    {
        MessageBoxAnswers boxes(IDCANCEL);
        AskToEnd(Way::ExitButton);
        EXPECT_TRUE(boxes.boxes.empty()) << "redone up to the saved table";
        EXPECT_TRUE(ended());
    }
}

// A new window with no file loaded has nothing unsaved, so the close box ends the program at once.
TEST_F(SaveQuestion, NothingLoadedNothingAsked) {
    DestroyWindow(window_);
    DropQuitMessage();
    MakeMainWindow();
    MessageBoxAnswers boxes(IDCANCEL);
    AskToEnd(Way::CloseBox);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(ended());
}

// --- files dropped on the window -----------------------------------------------------------------

namespace {

class DroppedFiles : public EditSessionTest {
protected:
    void SetUp() override {
        EditSessionTest::SetUp();
        if (HasFatalFailure()) return;
        // The file to drop sits in the test folder next to the sample data file.
        other_path_ = folder_ + "\\kvr_zpl_other.dat";
        ASSERT_TRUE(WriteFileBytes(other_path_, FileImage(OtherTable())));
    }
    // The name the next Save dialog starts with.
    std::string SaveDialogName() {
        std::string name;
        // Records the name the Save dialog starts with and returns an empty string, which cancels
        // the save so nothing is written.
        SetFileDialogAnswerer([&](const FileDialogRequest& r) {
            name = r.file_name;
            return std::string();
        });
        click(IDC_CMD_SAVE);
        SetFileDialogAnswerer({});
        return name;
    }
    std::string other_path_;
};

}  // namespace

// A drop with nothing loaded loads the file at once. The tile box then shows tile 0, the type box
// shows object 0's type 41, and Save offers the dropped path.
TEST_F(DroppedFiles, OneFileIsLoadedUnderItsNameWithoutAQuestionWhenNothingIsLoaded) {
    MessageBoxAnswers boxes(IDCANCEL);
    DropFiles(window_, {other_path_});
    PumpMessages();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(MainWindow_IsFileLoaded(window_));
    EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(OtherTable())));
    EXPECT_EQ(ListSelection(IDC_CBO_TILE), 0);
    EXPECT_EQ(ListSelection(IDC_CBO_OBJECTTYPE), 41);
    EXPECT_TRUE(IsWindowEnabled(item(IDC_CMD_SAVE)));
    EXPECT_EQ(SaveDialogName(), other_path_);
}

// Four drops in turn on a loaded, edited table, one for each answer to the save question.
TEST_F(DroppedFiles, AfterALoadTheSaveQuestionComesFirst) {
    load(SampleTable());
    ChooseObjectType(40);
    const ObjectTable edited = MainWindow_GetTable(window_);
    {  // Cancel: nothing changes.
        MessageBoxAnswers boxes(IDCANCEL);
        DropFiles(window_, {other_path_});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Do you wish to save this file?");
        EXPECT_TRUE(boxes.boxes[0].has_yes && boxes.boxes[0].has_no && boxes.boxes[0].has_cancel);
        EXPECT_EQ(MainWindow_GetTable(window_), edited);
        // The loaded file is still data_path_, so the Save dialog starts with that name.
        EXPECT_EQ(SaveDialogName(), data_path_);
    }
    {  // Yes, and the save dialog cancelled: the edits are not loaded over.
        MessageBoxAnswers boxes(IDYES);
        int asked = 0;
        SetFileDialogAnswerer([&](const FileDialogRequest&) {
            ++asked;
            return std::string();
        });
        DropFiles(window_, {other_path_});
        SetFileDialogAnswerer({});
        // The Save dialog was opened once and cancelled, and the drop was given up with it.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(MainWindow_GetTable(window_), edited);
    }
    {  // Yes: saved first, then the dropped file is loaded.
        const std::string saved = folder_ + "\\before_drop.dat";
        MessageBoxAnswers boxes(IDYES);
        SetFileDialogAnswerer([&](const FileDialogRequest&) { return saved; });
        DropFiles(window_, {other_path_});
        SetFileDialogAnswerer({});
        // The edits are written before the load replaces them, and the dropped file's path becomes
        // the next save name.
        EXPECT_EQ(FileBytes(saved), image_of(edited));
        EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(OtherTable())));
        EXPECT_EQ(SaveDialogName(), other_path_);
    }
    {  // No: loaded straight away, also with nothing edited (as the Load command asks).
        MessageBoxAnswers boxes(IDNO);
        // One question box is counted, and No loads data_path_ over the other file.
        DropFiles(window_, {data_path_});
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(MainWindow_GetTable(window_), Parsed(FileImage(SampleTable())));
    }
}

TEST_F(DroppedFiles, SeveralFilesOrAFolderGetAShortMessageAndChangeNothing) {
    const std::string folder = folder_ + "\\a_folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    struct Case {
        const char* what;
        std::vector<std::string> paths;
    } cases[] = {
        {"two files", {other_path_, data_path_}},
        {"a folder", {folder}},
    };
    // Each case runs first with nothing loaded and then with an edited file loaded. Either way the
    // drop brings one OK box that is not the save question, opens no file dialog, and leaves both
    // the table and the loaded state as they were.
    for (bool loaded : {false, true}) {
        if (loaded) {
            load(SampleTable());
            ChooseObjectType(40);
        }
        const ObjectTable before = MainWindow_GetTable(window_);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (loaded ? ", a file loaded" : ", nothing loaded"));
            MessageBoxAnswers boxes(IDOK);
            int dialogs = 0;
            SetFileDialogAnswerer([&](const FileDialogRequest&) {
                ++dialogs;
                return std::string();
            });
            DropFiles(window_, c.paths);
            SetFileDialogAnswerer({});
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_TRUE(boxes.boxes[0].has_ok);
            EXPECT_FALSE(boxes.boxes[0].has_cancel);
            EXPECT_FALSE(boxes.boxes[0].text.empty());
            EXPECT_NE(boxes.boxes[0].text, "Do you wish to save this file?");
            EXPECT_EQ(dialogs, 0);
            EXPECT_EQ(MainWindow_IsFileLoaded(window_), loaded);
            EXPECT_EQ(MainWindow_GetTable(window_), before);
        }
    }
}

TEST_F(DroppedFiles, AFileThatCannotBeReadIsReportedAsTheLoadCommandReportsIt) {
    const std::string short_path = folder_ + "\\kvr_zpl_short.dat";
    // 1000 bytes is well short of a data file, so the read fails. The message must name the path
    // the same way the Load command does.
    ASSERT_TRUE(WriteFileBytes(short_path, std::vector<std::uint8_t>(1000, 7)));
    MessageBoxAnswers boxes(IDOK);
    DropFiles(window_, {short_path});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("Unable to load " + short_path), std::string::npos) << boxes.boxes[0].text;
    EXPECT_FALSE(MainWindow_IsFileLoaded(window_));
}
