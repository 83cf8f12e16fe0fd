// decomp32.dll as the loader meets it: loaded by path, bound by name, called with the
// loader's callbacks; failures caught as structured exceptions through GuardedCall.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bzip2_test_support.h"
#include "decomp32/call_guard_win.h"
#include "decomp32/decomp32_api.h"
#include "package_test_support.h"

namespace {

using pkgtest::Bytes;

// Maps a Unix path onto the Z: drive with backslashes, e.g. "/tmp/build" becomes "Z:\tmp\build".
std::string WinePath(const std::string& linux_path) {
    std::string p = "Z:" + linux_path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

const std::string& DllPath() {
    // Built once per process from the build folder that KVR_BINARY_DIR names.
    static const std::string path = WinePath(std::string(KVR_BINARY_DIR) + "/decomp32/decomp32.dll");
    return path;
}

// A fresh folder below the Windows temp folder, removed afterwards.
class WorkFolder {
  public:
    // The process id plus a per-process counter keeps every folder's name distinct, e.g. the third
    // folder in process 42 is "dlltest42_3"; GetTempPathA's result ends in a backslash, so the
    // name follows it directly.
    WorkFolder() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        static int counter = 0;
        path_ = std::string(temp) + "dlltest" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~WorkFolder() { RemoveTree(path_); }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    // Depth first: files are deleted and subfolders emptied before the folder itself goes, since
    // RemoveDirectoryA takes only an empty folder.
    static void RemoveTree(const std::string& dir) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = fd.cFileName;
                // Skipping "." and ".." keeps the walk from recursing into the folder itself or
                // its parent.
                if (name == "." || name == "..") continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(dir + "\\" + name);
                else DeleteFileA((dir + "\\" + name).c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open ends only this function; the calling test keeps running.
    ASSERT_NE(f, nullptr) << path;
    // Empty data writes nothing, but the file is still created, empty.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

Bytes ReadBytes(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A missing file reads as empty, so comparing it with expected content fails as a mismatch.
    if (!f) return out;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::uint32_t DosTimeOf(const std::string& path) {
    // Gives 0 when the file cannot be opened.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FILETIME utc, local;
    WORD date = 0, time = 0;
    GetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    // The last-write time is turned into local time before the DOS conversion, since DOS times
    // carry no zone.
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToDosDateTime(&local, &date, &time);
    // Date in the high 16 bits, time in the low 16.
    return std::uint32_t(date) << 16 | time;
}

// ----- the loader's side: callbacks and the guarded call -----

struct CallLog {
    // A global because the callbacks take no context pointer; SetUp resets it for each test.
    std::vector<int> percents;
    std::vector<int> reserved;
    std::vector<unsigned> disks;
    std::vector<DWORD> threads;
    int abort_at = -1;  // progress call (from 1) that asks to stop
    std::string move_from, move_to;  // DiskCallback brings this disk "into the drive"
} g_log;

// abort_value is -1 on the abort_at-th call and 0 on every other; with abort_at 4 the fourth call
// asks to stop.
void __stdcall OnProgress(std::int32_t percent, std::int32_t reserved, std::int32_t* abort_value) {
    g_log.percents.push_back(percent);
    g_log.reserved.push_back(reserved);
    g_log.threads.push_back(GetCurrentThreadId());
    *abort_value = int(g_log.percents.size()) == g_log.abort_at ? -1 : 0;
}

void __stdcall OnDisk(std::uint8_t disk) {
    g_log.disks.push_back(disk);
    g_log.threads.push_back(GetCurrentThreadId());
    // Moving the file when asked makes the disk appear right after the request, as if it had been
    // inserted.
    if (!g_log.move_from.empty()) MoveFileA(g_log.move_from.c_str(), g_log.move_to.c_str());
}

class DllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log = CallLog{};
        // Each test loads the library anew and frees it in TearDown.
        module_ = LoadLibraryA(DllPath().c_str());
        ASSERT_NE(module_, nullptr) << DllPath();
        extract_all_ = Bind<decomp::ExtractAllFn>("ExtractAll");
        prepare_ = Bind<decomp::PrepareFn>("Prepare");
        read_archive_ = Bind<decomp::ReadArchiveFn>("ReadArchive");
        decompress_file_ = Bind<decomp::DecompressFileFn>("DecompressFile");
        // Only ExtractAll is required here; the other exports are checked by the tests that use
        // them.
        ASSERT_NE(extract_all_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // By name, as the loader binds; through void(*)() because the types differ on purpose.
    template <typename Fn>
    Fn Bind(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }

    struct ExtractArgs {
        decomp::ExtractAllFn fn;
        const char *package, *key, *dest;
        decomp::ProgressCallback progress;
        decomp::DiskCallback disk;
    };
    // Adapts ExtractAll's five arguments to the single pointer that GuardedCall passes on.
    static void ExtractThunk(void* p) {
        auto* a = static_cast<ExtractArgs*>(p);
        a->fn(a->package, a->key, a->dest, a->progress, a->disk);
    }

    // Calls ExtractAll as the loader does; returns "" or the error's text.
    std::string Extract(const std::string& package, const std::string& dest, bool with_disk = true,
                        const char* key = decomp::kPackageKey) {
        // With with_disk false the disk callback is null.
        ExtractArgs args{extract_all_, package.c_str(), key, dest.c_str(), OnProgress, with_disk ? OnDisk : nullptr};
        char message[512];
        // GuardedCall returns true when the call finished without a structured exception;
        // otherwise it fills message with the error's text.
        if (GuardedCall(ExtractThunk, &args, message, sizeof message)) return "";
        // An empty message becomes a placeholder, so a failure never looks like the "" of success.
        return message[0] ? message : "(no message)";
    }

    HMODULE module_ = nullptr;
    decomp::ExtractAllFn extract_all_ = nullptr;
    decomp::PrepareFn prepare_ = nullptr;
    decomp::ReadArchiveFn read_archive_ = nullptr;
    decomp::DecompressFileFn decompress_file_ = nullptr;
};

std::vector<pkgtest::TestFile> SampleFiles() {
    std::vector<pkgtest::TestFile> files;
    // The third field is the DOS date and time the extracted file must get; names mix both
    // separators and nest up to two folders deep.
    files.push_back({"Setup.bin", bztest::mixed_data(150000, 1), 0x5A2C6B31});
    files.push_back({"empty.txt", {}, 0x4A214000});
    files.push_back({"sub\\readme.txt", bztest::mixed_data(3000, 2), 0x58B17A8F});
    files.push_back({"sub/deeper/x.dat", Bytes(40000, 0x55), 0x30210000});
    return files;
}

TEST_F(DllTest, ExportsHaveTheirPlainNames) {
    EXPECT_NE(prepare_, nullptr);
    EXPECT_NE(read_archive_, nullptr);
    EXPECT_NE(decompress_file_, nullptr);
    // The exports carry no stdcall decoration, neither "ExtractAll@20" nor "_ExtractAll@20".
    EXPECT_EQ(Bind<decomp::ExtractAllFn>("ExtractAll@20"), nullptr);
    EXPECT_EQ(Bind<decomp::ExtractAllFn>("_ExtractAll@20"), nullptr);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(DllPath().c_str(), GetFileExInfoStandard, &data));
    std::printf("decomp32.dll: %lu bytes\n", static_cast<unsigned long>(data.nFileSizeLow));
    // The DLL must stay within 64 KiB.
    EXPECT_LE(data.nFileSizeLow, 64u * 1024u);
}

TEST_F(DllTest, ExtractAllWritesFilesWithTheirDatesAndReportsProgress) {
    WorkFolder work;
    const auto files = SampleFiles();
    WriteBytes(work / "data.lib", pkgtest::build_package(files));
    CreateDirectoryA((work / "out").c_str(), nullptr);
    ASSERT_EQ(Extract(work / "data.lib", work / "out"), "");
    for (const auto& f : files) {
        std::string name = f.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(ReadBytes(work / ("out\\" + name)), f.data) << name;
        EXPECT_EQ(DosTimeOf(work / ("out\\" + name)), f.dos_time) << name;
    }
    const auto& p = g_log.percents;
    ASSERT_FALSE(p.empty());
    // Progress starts at 0 and ends at 100 without going back.
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_GE(p.size(), 4u);  // at least once per file
    for (int r : g_log.reserved) EXPECT_EQ(r, 0);
    // Every callback runs on the thread that called ExtractAll.
    for (DWORD t : g_log.threads) EXPECT_EQ(t, GetCurrentThreadId());
    EXPECT_TRUE(g_log.disks.empty()) << "a path without %d names every disk";
}

TEST_F(DllTest, AbortValueStopsWithTheUsersMessage) {
    WorkFolder work;
    const Bytes first = bztest::mixed_data(2000, 3);
    WriteBytes(work / "data.lib",
               pkgtest::build_package({{"first.txt", first}, {"second.bin", bztest::mixed_data(400000, 4)}}));
    CreateDirectoryA((work / "out").c_str(), nullptr);
    // The stop on the fourth progress call must fall while the large second file is being written,
    // after the small first one is complete.
    g_log.abort_at = 4;
    EXPECT_EQ(Extract(work / "data.lib", work / "out"), "Extraction terminated by user!");
    EXPECT_EQ(g_log.percents.size(), 4u) << "no call after the stop";
    EXPECT_EQ(ReadBytes(work / "out\\first.txt"), first);
    EXPECT_FALSE(Exists(work / "out\\second.bin")) << "the unfinished file is removed";

    // The library is still usable afterwards.
    g_log = CallLog{};
    EXPECT_EQ(Extract(work / "data.lib", work / "out"), "");
    EXPECT_TRUE(Exists(work / "out\\second.bin"));
}

TEST_F(DllTest, SecondDiskIsAskedForUntilItIsThere) {
    WorkFolder work;
    const auto files = SampleFiles();
    pkgtest::BuildOptions options;
    const Bytes whole = pkgtest::build_package(files);
    // Half the whole size plus one splits the package into exactly two disks, which the ASSERT
    // below checks.
    options.disk_size = std::uint32_t(whole.size() / 2 + 1);
    const auto disks = pkgtest::split_disks(pkgtest::build_package(files, options), options.disk_size);
    ASSERT_EQ(disks.size(), 2u);
    WriteBytes(work / "disk0.lib", disks[0]);
    WriteBytes(work / "later.lib", disks[1]);  // not yet "in the drive"
    g_log.move_from = work / "later.lib";
    g_log.move_to = work / "disk1.lib";
    CreateDirectoryA((work / "out").c_str(), nullptr);
    // %d in the package path stands for the disk number, so disk 0 is found at once and disk 1
    // only after OnDisk has moved "later.lib".
    ASSERT_EQ(Extract(work / "disk%d.lib", work / "out"), "");
    // One request for disk 1 is enough, since the move makes it present on the first request.
    EXPECT_EQ(g_log.disks, (std::vector<unsigned>{1}));
    for (const auto& f : files) {
        std::string name = f.name;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(ReadBytes(work / ("out\\" + name)), f.data) << name;
    }
    EXPECT_TRUE(std::is_sorted(g_log.percents.begin(), g_log.percents.end()));
    EXPECT_EQ(g_log.percents.back(), 100);
}

TEST_F(DllTest, FailuresAreRaisedWithWhatIsWrong) {
    WorkFolder work;
    const Bytes good = pkgtest::build_package(SampleFiles());
    CreateDirectoryA((work / "out").c_str(), nullptr);
    // Without a disk callback a missing package is reported as one that cannot be opened.
    EXPECT_NE(Extract(work / "missing.lib", work / "out", false).find("cannot open package file"), std::string::npos);
    Bytes truncated(good.begin(), good.end() - 5);
    WriteBytes(work / "cut.lib", truncated);
    // Cutting the last 5 bytes must be reported as truncation, and flipping one bit of byte 40 as
    // a damaged directory.
    EXPECT_EQ(Extract(work / "cut.lib", work / "out"), "package is truncated");
    Bytes damaged = good;
    damaged[40] ^= 1;
    WriteBytes(work / "bad.lib", damaged);
    EXPECT_EQ(Extract(work / "bad.lib", work / "out"), "package directory is damaged");
    WriteBytes(work / "good.lib", good);
    EXPECT_NE(Extract(work / "good.lib", work / "out", true, "another").find("another package key"),
              std::string::npos);
    // A destination whose parent folders do not exist must fail with some message.
    EXPECT_NE(Extract(work / "good.lib", work / "nowhere\\deeper"), "");
    // Nothing of these landed in the destination.
    EXPECT_FALSE(Exists(work / "out\\Setup.bin"));
}

TEST_F(DllTest, ChangeEntryRewritesTheExistingFile) {
    WorkFolder work;
    const Bytes old_data = bztest::mixed_data(30000, 5);
    Bytes new_data = old_data;
    // The new data are the old with 500 'n' bytes inserted at offset 1000.
    new_data.insert(new_data.begin() + 1000, 500, 'n');
    // The entry holds a change from old_data to new_data, applied to the file already in the
    // destination.
    pkgtest::TestFile change{"game.dat", pkgtest::literal_change(old_data, new_data), 0x5A2C6B31,
                             decomp::kKindChange};
    WriteBytes(work / "data.lib", pkgtest::build_package({change}));
    CreateDirectoryA((work / "out").c_str(), nullptr);
    WriteBytes(work / "out\\game.dat", old_data);
    ASSERT_EQ(Extract(work / "data.lib", work / "out"), "");
    EXPECT_EQ(ReadBytes(work / "out\\game.dat"), new_data);
    EXPECT_EQ(DosTimeOf(work / "out\\game.dat"), 0x5A2C6B31u);
    // The rewrite leaves neither of its two helper files behind.
    EXPECT_FALSE(Exists(work / "out\\patch.tmp"));
    EXPECT_FALSE(Exists(work / "out\\patch.old"));
    // Applied once, the file no longer is the one the change was made from.
    EXPECT_NE(Extract(work / "data.lib", work / "out").find("not the expected one"), std::string::npos);
    // The refused second application leaves the file as it was.
    EXPECT_EQ(ReadBytes(work / "out\\game.dat"), new_data);
    EXPECT_FALSE(Exists(work / "out\\patch.tmp"));
}

std::vector<std::string> g_listed;
// ctx points to an int counter; each entry is recorded as "name:size:kind" for an exact
// comparison.
void __stdcall OnEntry(void* ctx, const char* name, std::uint32_t size, std::uint32_t, std::uint8_t kind) {
    *static_cast<int*>(ctx) += 1;
    g_listed.push_back(std::string(name) + ":" + std::to_string(size) + ":" + std::to_string(kind));
}

// Carries everything the captureless lambdas need, since GuardedCall hands them a single pointer.
struct OtherArgs {
    DllTest* test;
    std::string package, target;
    std::int32_t result;
    decomp::PrepareFn prepare;
    decomp::ReadArchiveFn read_archive;
    decomp::DecompressFileFn decompress_file;
    int entries;
    const char* name;
};

TEST_F(DllTest, PrepareReadArchiveAndDecompressFile) {
    WorkFolder work;
    const auto files = SampleFiles();
    WriteBytes(work / "data.lib", pkgtest::build_package(files));
    OtherArgs a{this, work / "data.lib", work / "one.txt", 0, prepare_, read_archive_, decompress_file_, 0, nullptr};
    char message[256];

    ASSERT_TRUE(GuardedCall([](void* p) {
        auto* x = static_cast<OtherArgs*>(p);
        x->result = x->prepare(x->package.c_str(), decomp::kPackageKey, OnDisk);
    }, &a, message, sizeof message)) << message;
    // Prepare gives 4 for this four-file package.
    EXPECT_EQ(a.result, 4);

    g_listed.clear();
    ASSERT_TRUE(GuardedCall([](void* p) {
        auto* x = static_cast<OtherArgs*>(p);
        x->result = x->read_archive(x->package.c_str(), decomp::kPackageKey, OnEntry, &x->entries);
    }, &a, message, sizeof message)) << message;
    EXPECT_EQ(a.result, 4);
    EXPECT_EQ(a.entries, 4);
    // Entries come in package order, with names exactly as stored, both separators kept.
    EXPECT_EQ(g_listed, (std::vector<std::string>{"Setup.bin:150000:0", "empty.txt:0:0", "sub\\readme.txt:3000:0",
                                                  "sub/deeper/x.dat:40000:0"}));

    // Upper case still finds "sub\readme.txt", so the name lookup ignores letter case.
    a.name = "SUB\\README.TXT";
    ASSERT_TRUE(GuardedCall([](void* p) {
        auto* x = static_cast<OtherArgs*>(p);
        x->decompress_file(x->package.c_str(), decomp::kPackageKey, x->name, x->target.c_str(), OnProgress, OnDisk);
    }, &a, message, sizeof message)) << message;
    EXPECT_EQ(ReadBytes(work / "one.txt"), files[2].data);
    EXPECT_EQ(g_log.percents.back(), 100);

    a.name = "nothing.here";
    // An unknown name is raised as a failure whose message names it.
    EXPECT_FALSE(GuardedCall([](void* p) {
        auto* x = static_cast<OtherArgs*>(p);
        x->decompress_file(x->package.c_str(), decomp::kPackageKey, x->name, x->target.c_str(), OnProgress, OnDisk);
    }, &a, message, sizeof message));
    EXPECT_STREQ(message, "no file named nothing.here in the package");
}

}  // namespace

// ----- what could overwrite or escape, through the library -----

namespace {

// The Unix path of a Windows path under Wine; empty elsewhere.
std::string UnixPath(const std::string& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    // wine_get_unix_file_name is looked up in kernel32 by name; where it is absent, the result is
    // empty.
    const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return {};
    // Each char is widened as it is.
    std::wstring wide(path.begin(), path.end());
    // The Unix path comes back on the process heap and is freed there once copied.
    char* unix_path = to_unix(wide.c_str());
    if (!unix_path) return {};
    std::string result = unix_path;
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
}

// Runs a Unix program (Wine runs those too) and waits until `done` holds: Wine gives no
// handle to wait on for a Unix process. Empty on success, else why not.
std::string RunUnixUntil(const std::string& program, const std::string& arguments, const std::function<bool()>& done) {
    // The program path doubles as the first word of the command line.
    std::string command = program + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The Z: prefix reaches the Unix program through the drive that maps the Unix root.
    if (!CreateProcessA(("Z:" + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return program + " could not be started";
    // Both handles are closed at once, since completion is judged by polling done instead.
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    // Polls up to 400 times with 25 ms between, about 10 seconds, before giving up.
    for (int i = 0; i < 400; ++i) {
        if (done()) return "";
        Sleep(25);
    }
    return program + " did not do it";
}

// Wine splits the command line of a Unix program as Windows does: double quotes.
std::string UnixArgument(const std::string& path) { return "\"" + UnixPath(path) + "\""; }

// A symbolic link made the Unix way: Wine 8's CreateSymbolicLinkW reports success and makes
// nothing. `target` must exist (the link is seen by its attributes). Empty on success.
std::string MakeUnixLink(const std::string& target, const std::string& link) {
    // Both paths must map to Unix paths, which happens only under Wine.
    if (UnixPath(target).empty() || UnixPath(link).empty()) return "not under Wine: no Unix paths";
    // The link counts as made once its path has attributes, which is why the target must exist.
    return RunUnixUntil("/bin/ln", "-s " + UnixArgument(target) + " " + UnixArgument(link),
                        [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

// Wine follows a link in every call that could remove it (DeleteFile and RemoveDirectory
// reach its target), so links go the Unix way too.
void RemoveUnixLink(const std::string& link) {
    // Done once the path has no attributes left.
    RunUnixUntil("/bin/rm", "-f " + UnixArgument(link),
                 [&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

bool IsLinkAttribute(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    // Only the reparse-point attribute counts; a missing path is not a link.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction (mount point) at `junction` to the folder `target`, made with
// FSCTL_SET_REPARSE_POINT. Empty on success, else why not.
std::string MakeJunction(const std::string& junction, const std::string& target) {
    // A header of tag, data length and reserved word (8 bytes), then the four offset and length
    // words and a buffer holding the substitute and print names.
    struct MountPoint {
        DWORD tag;
        WORD data_length, reserved;
        WORD substitute_offset, substitute_length, print_offset, print_length;
        WCHAR path[MAX_PATH * 2];
    } point{};
    const std::wstring substitute = L"\\??\\" + std::wstring(target.begin(), target.end());
    point.tag = IO_REPARSE_TAG_MOUNT_POINT;
    point.substitute_length = WORD(substitute.size() * sizeof(WCHAR));
    // The print name follows the substitute and its terminating null, and stays empty.
    point.print_offset = WORD(point.substitute_length + sizeof(WCHAR));
    std::copy(substitute.begin(), substitute.end(), point.path);
    point.data_length = WORD(8 + point.print_offset + sizeof(WCHAR));
    if (!CreateDirectoryA(junction.c_str(), nullptr)) return "cannot make the folder for a junction";
    HANDLE h = CreateFileA(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD ignored = 0;
    const bool made = h != INVALID_HANDLE_VALUE &&
                      DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &point, 8 + point.data_length, nullptr, 0, &ignored,
                                      nullptr);
    // Read before CloseHandle, which may change the last error.
    const DWORD code = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Success needs both the call and a reparse attribute on the folder afterwards.
    if (made && IsLinkAttribute(junction)) return "";
    // Removes the plain folder left when no junction was made.
    RemoveDirectoryA(junction.c_str());
    return "the system makes no junction here (FSCTL_SET_REPARSE_POINT: error " + std::to_string(code) + ")";
}

// A destination and a folder beside it with one file that links may lead to. The links it
// made go first when it goes (before the work folder, whose removal would follow them).
struct LinkFolders {
    WorkFolder work;
    std::vector<std::string> links;
    LinkFolders() {
        CreateDirectoryA(dest().c_str(), nullptr);
        CreateDirectoryA(outside().c_str(), nullptr);
        // These bytes are what ExpectOutsideUntouched compares against.
        WriteBytes(outside() + "\\f.txt", Secret());
    }
    ~LinkFolders() {
        for (const std::string& link : links) RemoveUnixLink(link);
    }
    std::string Link(const std::string& target, const std::string& link) {
        const std::string made = MakeUnixLink(target, link);
        // Only links actually made are recorded for removal.
        if (made.empty()) links.push_back(link);
        return made;
    }
    std::string dest() const { return work / "dest"; }
    std::string outside() const { return work / "outside"; }
    static Bytes Secret() { return {'s', 'e', 'c', 'r', 'e', 't'}; }
    void ExpectOutsideUntouched() const {
        EXPECT_EQ(ReadBytes(outside() + "\\f.txt"), Secret());
        // x.txt is the name the packages try to write through a link.
        EXPECT_FALSE(Exists(outside() + "\\x.txt"));
    }
};

}  // namespace

TEST_F(DllTest, AFolderLinkInTheDestinationIsNotEntered) {
    LinkFolders f;
    const std::string made = f.Link(f.outside(), f.dest() + "\\link");
    // Where no link can be made, the test is skipped rather than failed.
    if (!made.empty()) GTEST_SKIP() << "no symbolic link to try: " << made;
    ASSERT_TRUE(IsLinkAttribute(f.dest() + "\\link")) << "Wine shows a link to a folder as a reparse point";
    WriteBytes(f.work / "data.lib", pkgtest::build_package({{"first.txt", {'1'}}, {"link\\x.txt", {'x'}}}));
    // The first entry is written before the second is refused, so first.txt exists while nothing
    // reaches the outside folder.
    EXPECT_EQ(Extract(f.work / "data.lib", f.dest()),
              "link\\x.txt: link is a link in the destination (links are not followed)");
    f.ExpectOutsideUntouched();
    EXPECT_EQ(ReadBytes(f.dest() + "\\first.txt"), Bytes{'1'});
}

// Where links to files are reparse points (Windows), they are refused like links to folders.
TEST_F(DllTest, ALinkToAFileIsRefused) {
    LinkFolders f;
    const std::string made = f.Link(f.outside() + "\\f.txt", f.dest() + "\\f.txt");
    if (!made.empty()) GTEST_SKIP() << "no symbolic link to try: " << made;
    // Skipped where a link to a file is not shown as a reparse point.
    if (!IsLinkAttribute(f.dest() + "\\f.txt"))
        GTEST_SKIP() << "Wine 8 shows a symbolic link to a file as a plain file and follows it in every call "
                        "(writing, deleting, renaming), so no Windows program can keep away from its target; "
                        "the refusal is tested natively (PackageLinkTest)";
    WriteBytes(f.work / "data.lib", pkgtest::build_package({{"f.txt", {'n', 'e', 'w'}}}));
    EXPECT_EQ(Extract(f.work / "data.lib", f.dest()),
              "f.txt: f.txt is a link in the destination (links are not followed)");
    f.ExpectOutsideUntouched();
}

// A junction made with the system's own call, where the system can make one.
TEST_F(DllTest, AJunctionInTheDestinationIsNotEntered) {
    LinkFolders f;
    const std::string junction = f.dest() + "\\junction";
    const std::string made = MakeJunction(junction, f.outside());
    // Skipped where the system makes no junction.
    if (!made.empty()) GTEST_SKIP() << made << " (a link to a folder made the Unix way is tested instead)";
    WriteBytes(f.work / "data.lib", pkgtest::build_package({{"junction\\x.txt", {'x'}}}));
    EXPECT_EQ(Extract(f.work / "data.lib", f.dest()),
              "junction\\x.txt: junction is a link in the destination (links are not followed)");
    f.ExpectOutsideUntouched();
}

TEST_F(DllTest, PackagesThatCouldOverwriteAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        Bytes package;
        const char* message;
    };
    Bytes shared = pkgtest::build_package({{"a.txt", bztest::mixed_data(2000, 7)}, {"b.txt", {1, 2}}});
    // Makes the stored data of the first two entries overlap.
    pkgtest::share_stored_data(shared, 0, 1);
    // Three packages put their conflict after a harmless ok.txt, and the shared one has a.txt
    // first, so the absence of both files shows each check ran before any writing.
    const std::vector<Case> cases = {
        {"superscript port", pkgtest::build_package({{"ok.txt", {1}}, {"LPT\xb2.txt", {2}}}),
         "directory entry 1: file name of a device"},
        {"same name", pkgtest::build_package({{"ok.txt", {1}}, {"a.txt", {2}}, {"A.TXT", {3}}}),
         "a.txt and A.TXT: two entries name the same file (letter case does not count)"},
        {"file and folder", pkgtest::build_package({{"ok.txt", {1}}, {"sub", {2}}, {"Sub\\x", {3}}}),
         "sub is a file, and Sub\\x needs a folder of that name"},
        {"shared stored bytes", shared, "a.txt and b.txt: their stored data overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh work folder per case keeps one case's output out of the next.
        WorkFolder work;
        WriteBytes(work / "data.lib", c.package);
        CreateDirectoryA((work / "out").c_str(), nullptr);
        EXPECT_EQ(Extract(work / "data.lib", work / "out"), c.message);
        EXPECT_FALSE(Exists(work / "out\\ok.txt")) << "nothing is written";
        EXPECT_FALSE(Exists(work / "out\\a.txt"));
    }
}

TEST_F(DllTest, AFailedEntryTakesTheFoldersItMadeWithIt) {
    WorkFolder work;
    Bytes pkg = pkgtest::build_package(
        {{"keep\\ok.txt", {'o', 'k'}}, {"old\\made\\deeper\\bad.bin", bztest::mixed_data(5000, 8)}});
    // Flips one bit at kEntrySize + 65 from the entry pointer the callback gets, which the test
    // expects to surface as a CRC error of the second file.
    pkgtest::edit_directory(pkg, [](std::uint8_t*, std::uint8_t* e) { e[decomp::kEntrySize + 65] ^= 1; });
    WriteBytes(work / "data.lib", pkg);
    CreateDirectoryA((work / "out").c_str(), nullptr);
    // out\old exists beforehand; the failing entry's path runs through it and adds made\deeper.
    CreateDirectoryA((work / "out\\old").c_str(), nullptr);
    EXPECT_EQ(Extract(work / "data.lib", work / "out"), "old\\made\\deeper\\bad.bin: CRC error");
    // The earlier entry stays extracted.
    EXPECT_EQ(ReadBytes(work / "out\\keep\\ok.txt"), (Bytes{'o', 'k'}));
    EXPECT_TRUE(Exists(work / "out\\old")) << "it was there before";
    // Folders the failed entry created go with it, while those that were there before remain.
    EXPECT_FALSE(Exists(work / "out\\old\\made"));
}
