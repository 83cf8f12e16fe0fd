/*
 * Runs a built setup file as a child process and polls it about every 5 ms. Each poll finds its
 * top-level dialogs, answers each new message box once while recording its caption, text, icon and
 * buttons, and passes the progress dialog and bar position to a per-test callback. A run that
 * exceeds its timeout is terminated. SetupFileTest gives each test its own scratch folder with a
 * temp folder and a setup folder, and RunPrepared hands these to the child through TMP, TEMP and
 * KVR_ variables, so SetUp must run first. Further helpers suspend the loader mid-copy, read the
 * probe's record file and hash files.
 */
#include "tests/loader/loader_support_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/process_support_win.h"

using test_support::SecondsSince;
using test_support::StartWithEnvironment;

namespace loader_test {

namespace {

// Message boxes keep their text in a control with this id, which is how a box is told apart from
// the progress dialog.
constexpr int kMessageBoxTextId = 0xFFFF;
// Same id as the progress bar in the loader's dialog template.
constexpr int kProgressBarId = 123;
constexpr UINT kGetPosition = 0x0408;  // PBM_GETPOS

// Returns an empty name when the call fails, because the buffer starts zeroed.
std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Text of a window of another process: WM_GETTEXT is carried across processes.
std::string TextOf(HWND window) {
    char text[2048] = {};
    DWORD_PTR ignored = 0;
    // Gives up after 2 s or when the target is hung, returning an empty text instead of blocking
    // the poll loop.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &ignored);
    return text;
}

// Icon handles are private to each process here, so the icon is told by its looks: the
// stop icon is the only system icon that is mostly red.
int RedPixels(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    // Copies the control's screen rectangle into a memory bitmap and counts pixels with red above
    // 150 and green and blue below 90. Anything covering the control on screen is counted instead.
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    int red = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            if (GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90) ++red;
        }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return red;
}

bool ShowsStopIcon(HWND control) {
    // The box may not be painted yet when it is first seen.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (RedPixels(control) > 100) return true;
        Sleep(20);
    }
    return false;
}

struct WindowsOf {
    DWORD process_id;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
    auto* found = reinterpret_cast<WindowsOf*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Both message boxes and the progress dialog use the "#32770" dialog class. Returning TRUE
    // keeps the enumeration going.
    if (pid == found->process_id && ClassOf(window) == "#32770") found->windows.push_back(window);
    return TRUE;
}

BOOL CALLBACK InspectChild(HWND child, LPARAM context) {
    auto* box = reinterpret_cast<SeenBox*>(context);
    const std::string cls = ClassOf(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    // Only a static in icon mode that actually holds an icon counts.
    if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON && SendMessageA(child, STM_GETICON, 0, 0)) {
        box->any_icon = true;
        box->stop_icon = ShowsStopIcon(child);
    }
    // Visible buttons are recorded in enumeration order; ExpectErrorBox requires this list to be
    // exactly IDOK.
    if (cls == "Button" && (style & WS_VISIBLE)) box->buttons.push_back(GetDlgCtrlID(child));
    return TRUE;
}

SeenBox Inspect(HWND box_window) {
    SeenBox box;
    box.caption = TextOf(box_window);
    box.text = TextOf(GetDlgItem(box_window, kMessageBoxTextId));
    EnumChildWindows(box_window, InspectChild, reinterpret_cast<LPARAM>(&box));
    return box;
}

}  // namespace

// A parameterised name such as "Loaders/X.Y/a" contains '/', which is replaced so the name is one
// folder name.
std::string ScratchFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string root = WinePath(KVR_BINARY_DIR "/testtmp");
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\loader").c_str(), nullptr);
    const std::string folder = root + "\\loader\\" + name;
    // Cleared first so that a rerun starts from an empty folder. Creating folders that already
    // exist fails without effect.
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string FakeLoaderPath() { return WinePath(KVR_FAKE_LOADER); }
std::string RealLoaderPath() { return WinePath(KVR_REAL_LOADER); }
std::string ProbePath() { return WinePath(KVR_PROBE); }

void MakeSetupFile(const std::string& loader, const std::string& package, const std::string& target) {
    // An empty package leaves the loader file alone.
    WriteFileBytes(target, ReadFileBytes(loader) + package);
}

RunResult RunSetupFile(const std::string& setup_file, const RunOptions& options) {
    RunResult result;
    // The arguments are appended as they are, so a non-empty value must start with a space.
    std::string command_line = "\"" + setup_file + "\"" + options.arguments;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    result.started = StartWithEnvironment(setup_file.c_str(), command_line, nullptr, options.environment, process);
    if (!result.started) return result;

    std::vector<HWND> answered;
    for (;;) {
        // Handles of closed boxes are dropped so that the list only holds windows still open.
        answered.erase(std::remove_if(answered.begin(), answered.end(), [](HWND w) { return !IsWindow(w); }),
                       answered.end());
        // The 5 ms wait also sets the polling interval.
        const bool ended = WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0;
        WindowsOf found{process.dwProcessId, {}};
        EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
        LoaderView view;
        view.process_id = process.dwProcessId;
        view.process = process.hProcess;
        view.thread = process.hThread;
        view.seconds = SecondsSince(start);
        HWND progress_dialog = nullptr;
        // The progress dialog is found first so that any box seen in the same poll can record
        // whether the dialog was still showing.
        for (HWND window : found.windows)
            if (IsWindowVisible(window) && !GetDlgItem(window, kMessageBoxTextId) && GetDlgItem(window, kProgressBarId))
                progress_dialog = window;
        for (HWND window : found.windows) {
            if (!IsWindowVisible(window)) continue;
            if (GetDlgItem(window, kMessageBoxTextId)) {
                // A box already answered may stay open for a few polls; skipping it keeps it from
                // being recorded twice.
                if (std::find(answered.begin(), answered.end(), window) != answered.end()) continue;
                SeenBox box = Inspect(window);
                box.progress_dialog_visible = progress_dialog != nullptr;
                const int answer = options.answer ? options.answer(box) : IDOK;
                result.boxes.push_back(box);
                answered.push_back(window);
                // The answer (IDOK unless the test chooses another) is posted as if its button had
                // been pressed.
                PostMessageA(window, WM_COMMAND, answer, 0);
            } else if (GetDlgItem(window, kProgressBarId)) {
                view.dialog = window;
                DWORD_PTR position = 0;
                if (SendMessageTimeoutA(GetDlgItem(window, kProgressBarId), kGetPosition, 0, 0, SMTO_ABORTIFHUNG,
                                        1000, &position))
                    view.bar = static_cast<int>(position);
            }
        }
        // Once the process has ended, the callback and the timeout check are skipped.
        if (ended) break;
        if (options.on_poll) options.on_poll(view);
        if (view.seconds * 1000 > options.timeout_ms) {
            // Exit code 99 marks a run stopped at the timeout.
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    result.seconds = SecondsSince(start);
    // A run counts as finished only if it ended within the timeout: with a 1000 ms limit, an exit
    // at 1.2 s gives false.
    result.finished = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 && result.seconds * 1000 <= options.timeout_ms;
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    FILETIME created, exited, kernel, user;
    // Creation and exit times are kept as FILETIMEs for comparison with ticks that a test reads
    // from files.
    if (GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user)) {
        result.creation_time = created;
        result.exit_time = exited;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

HWND ProgressDialogOf(DWORD process_id) {
    WindowsOf found{process_id, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
    for (HWND window : found.windows)
        if (!GetDlgItem(window, kMessageBoxTextId) && GetDlgItem(window, kProgressBarId)) return window;
    return nullptr;
}

// Returns true with the loader's thread left suspended, and the caller must resume it, when
// data.lib exists with a size between 0 and the package size exclusive.
bool SuspendInCopy(const LoaderView& view, const std::string& working_folder, std::uint64_t package_size) {
    const std::string copy = working_folder + "\\data.lib";
    const std::string library = working_folder + "\\decomp32.dll";
    while (WaitForSingleObject(view.process, 0) == WAIT_TIMEOUT) {
        // Failing to suspend ends the attempt.
        if (SuspendThread(view.thread) == static_cast<DWORD>(-1)) return false;
        WIN32_FILE_ATTRIBUTE_DATA data;
        const bool present = GetFileAttributesExA(copy.c_str(), GetFileExInfoStandard, &data) != 0;
        const std::uint64_t size = present ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
        if (size > 0 && size < package_size) return true;
        ResumeThread(view.thread);
        // A complete copy or an extracted library means the copy stage has already passed.
        if (size >= package_size || Exists(library)) return false;  // past the copy
        Sleep(1);
    }
    return false;
}

void ResumeLoader(const LoaderView& view) {
    // Keeps the loader suspended 250 ms longer after the action before it runs again.
    Sleep(250);
    ResumeThread(view.thread);
}

void SetupFileTest::SetUp() {
    scratch_ = ScratchFolder();
    // Both folder names contain spaces, so paths in the loader's command lines must be quoted to
    // work.
    temp_ = scratch_ + "\\temp dir";
    setup_folder_ = scratch_ + "\\setup folder";
    CreateDirectoryA(temp_.c_str(), nullptr);
    CreateDirectoryA(setup_folder_.c_str(), nullptr);
    setup_file_ = setup_folder_ + "\\setup.exe";
    record_ = scratch_ + "\\record.txt";
    log_ = scratch_ + "\\fake.log";
}

void SetupFileTest::TearDown() {
    // A failed test's scratch folder is kept for inspection.
    if (!HasFailure() && !scratch_.empty()) RemoveTree(scratch_);
}

RunResult SetupFileTest::RunPrepared(RunOptions options) {
    // These keys override any values the caller set for them.
    options.environment["TMP"] = temp_;
    options.environment["TEMP"] = temp_;
    options.environment["KVR_PROBE_RECORD"] = record_;
    options.environment["KVR_FAKE_LOG"] = log_;
    return RunSetupFile(setup_file_, options);
}

// The loader's working folders are "QZ" plus a number under the temp folder; tests look at number
// 0.
std::string SetupFileTest::WorkingFolder(int number) const { return temp_ + "\\QZ" + std::to_string(number); }

std::function<void(const LoaderView&)> SetupFileTest::ActInCopy(std::uint64_t package_size,
                                                                std::function<void(HWND)> act, bool* acted) const {
    const std::string working_folder = WorkingFolder(0);
    // `tried` limits this to the first poll. SuspendInCopy keeps looping until it catches the copy
    // or sees that it has passed, so one call covers the whole copy stage.
    return [=, tried = false](const LoaderView& view) mutable {
        if (tried) return;
        tried = true;
        if (!SuspendInCopy(view, working_folder, package_size)) return;
        // `acted` is set only when the dialog was found and the action ran. The loader is resumed
        // either way.
        if (HWND dialog = ProgressDialogOf(view.process_id)) {
            act(dialog);
            *acted = true;
        }
        ResumeLoader(view);
    };
}

// Posts a click to the dialog's IDCANCEL button, the Cancel item of the template.
void SetupFileTest::ClickCancel(HWND dialog) { PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); }

void SetupFileTest::ExpectErrorBox(const SeenBox& box, const std::string& text, const std::string& caption) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    EXPECT_TRUE(box.stop_icon) << text;
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK}) << text;
}

// A missing file gives a record with present false and every other field at its default.
ProbeRecord ReadProbeRecord(const std::string& path) {
    ProbeRecord record;
    std::ifstream in(path, std::ios::binary);
    if (!in) return record;
    record.present = true;
    std::string line;
    while (std::getline(in, line)) {
        // Each line starts with a keyword, and unknown lines are ignored.
        if (line.rfind("cmdline ", 0) == 0) {
            record.command_line = line.substr(8);
        } else if (line.rfind("show ", 0) == 0) {
            std::istringstream fields(line.substr(5));
            fields >> record.show_flags >> record.show_window;
        } else if (line.rfind("argv ", 0) == 0) {
            record.argv.push_back(line.substr(5));
        } else if (line.rfind("shellarg ", 0) == 0) {
            record.shell_args.push_back(line.substr(9));
        } else if (line.rfind("started ", 0) == 0) {
            record.started = std::stoull(line.substr(8));
        } else if (line.rfind("folder ", 0) == 0) {
            record.folder = line.substr(7);
        } else if (line.rfind("entry ", 0) == 0) {
            // Fields are separated by '|' as name|size|hash|time|attributes, e.g.
            // "a.txt|12|00ff…|1337|32". A non-numeric number field makes stoull throw.
            std::istringstream fields(line.substr(6));
            std::string name, size, hash, time, attributes;
            std::getline(fields, name, '|');
            std::getline(fields, size, '|');
            std::getline(fields, hash, '|');
            std::getline(fields, time, '|');
            std::getline(fields, attributes, '|');
            record.entries[name] = {std::stoull(size), hash, std::stoull(time),
                                    static_cast<DWORD>(std::stoul(attributes))};
        }
    }
    return record;
}

// Returns 0 when the file is missing or does not start with a number.
std::uint64_t ReadTicks(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t ticks = 0;
    in >> ticks;
    return ticks;
}

// Joins the two halves of a FILETIME into one count of 100 ns ticks.
std::uint64_t Ticks(FILETIME t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

std::string FileHash(const std::string& path) {
    std::uint64_t hash = 1469598103934665603ull;
    // Each byte is XORed in and then multiplied, FNV-1a style, and the result is printed as 16 hex
    // digits.
    for (unsigned char c : ReadFileBytes(path)) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace loader_test
