// kvrpack.exe under Wine: every command; a folder it packs unpacks to the same files as the
// same folder packed by the Linux tool; a setup file it makes installs.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/loader/loader_support_win.h"

namespace kvrpack_test {
namespace {

using loader_test::Exists;
using loader_test::FileHash;
using loader_test::ListFolder;
using loader_test::ReadFileBytes;
using loader_test::WinePath;
using loader_test::WriteFileBytes;

// status starts at 0xFFFFFFFF and keeps that value when CreatePipe or CreateProcessA fails,
// because GetExitCodeProcess is then never reached. The tests only expect 0, 1 or 2, so a run that
// never started cannot pass as any of them.
struct ToolRun {
    DWORD status = 0xFFFFFFFF;
    std::string out;  // standard output and error together
};

// Runs kvrpack.exe with `arguments` (quoted as needed) and collects what it prints.
ToolRun Kvrpack(const std::string& arguments) {
    ToolRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // When the pipe cannot be made, the result has empty output and the starting status.
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return run;
    // Only the write end is meant for the child. The read end is made non-inheritable, so the
    // inherit-all flag in CreateProcessA passes just the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Standard output and error share one pipe. out therefore holds both streams in the order the
    // tool wrote them.
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    const std::string program = WinePath(KVRPACK_EXE);
    // The program path is quoted as the first word of the command line. The arguments go in
    // verbatim, so callers wrap paths with Quoted themselves.
    std::string command = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION process{};
    // bInheritHandles is TRUE so the child receives write_end as its stdout and stderr.
    const bool started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The parent must drop its own copy of the write end before reading. Otherwise ReadFile would
    // never see the pipe close after the child exits, and the loop would block forever. The handle
    // is closed whether or not the process started.
    CloseHandle(write_end);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got) run.out.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        // The exit code is read only after the wait, so it is the final status rather than
        // STILL_ACTIVE.
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    return run;
}

// This only adds surrounding quotes, so paths with spaces stay one argument.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The folder the loader's tests install: made by make_test_packages.sh, with basic.lib, the
// same folder packed by the Linux tool.
std::string Packages() { return WinePath(KVR_TEST_PACKAGES); }

// Two files match only when both their content hashes and their exact last-write FILETIMEs agree.
struct FileFacts {
    std::string hash;
    FILETIME written{};
    bool operator==(const FileFacts& o) const {
        return hash == o.hash && CompareFileTime(&written, &o.written) == 0;
    }
};

// Every file below `folder` by its path there: contents and last write time.
void Collect(const std::string& folder, const std::string& prefix, std::map<std::string, FileFacts>& files) {
    for (const std::string& name : ListFolder(folder)) {
        const std::string path = folder + "\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        // A fatal assertion here leaves only this call of Collect. The files already gathered stay
        // in the map and the test continues.
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Subfolders recurse with a longer prefix, so a nested file gets a key such as
            // "sub\\deeper\\notes.txt" relative to the top folder.
            Collect(path, prefix + name + "\\", files);
        } else {
            files[prefix + name] = {FileHash(path), data.ftLastWriteTime};
        }
    }
}

std::map<std::string, FileFacts> FilesBelow(const std::string& folder) {
    std::map<std::string, FileFacts> files;
    Collect(folder, "", files);
    return files;
}

// The fixture supplies scratch_, setup_file_, record_ and RunPrepared, which the tests below use.
class KvrpackExeTest : public loader_test::SetupFileTest {};

TEST_F(KvrpackExeTest, HelpNamesEveryCommandAndBadUsageSaysSo) {
    const ToolRun help = Kvrpack("--help");
    EXPECT_EQ(help.status, 0u);
    for (const char* word : {"pack", "list", "verify", "extract", "setup", "--disk-size", "--change", "%d"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // A missing or unknown command counts as bad usage, status 2. An input that does not exist is
    // a failure of a valid command, status 1.
    EXPECT_EQ(Kvrpack("").status, 2u);
    EXPECT_EQ(Kvrpack("frobnicate").status, 2u);
    const ToolRun missing = Kvrpack("pack " + Quoted(scratch_ + "\\x.lib") + " " + Quoted(scratch_ + "\\nothing"));
    EXPECT_EQ(missing.status, 1u);
    EXPECT_NE(missing.out.find("no such file or folder"), std::string::npos) << missing.out;
}

TEST_F(KvrpackExeTest, PacksAFolderToTheSameFilesAsTheLinuxTool) {
    const std::string source = Packages() + "\\basic";
    const auto expected = FilesBelow(source);
    // The source must hold at least seven files, so the comparisons below cannot pass on an empty
    // or half-made folder.
    ASSERT_GE(expected.size(), 7u);

    const std::string windows_package = scratch_ + "\\windows.lib";
    const ToolRun pack = Kvrpack("pack --quiet " + Quoted(windows_package) + " " + Quoted(source));
    ASSERT_EQ(pack.status, 0u) << pack.out;
    const ToolRun listed = Kvrpack("list " + Quoted(windows_package));
    // The Linux-made basic.lib is listed by this same Windows tool, so both listings come from one
    // formatter.
    const ToolRun linux_listed = Kvrpack("list " + Quoted(Packages() + "\\basic.lib"));
    EXPECT_EQ(listed.status, 0u) << listed.out;
    // Same names, sizes and dates in the same order; only the packed sizes may differ.
    auto without_packed = [](const std::string& text) {
        std::vector<std::string> rows;
        std::size_t at = 0;
        while (at < text.size()) {
            // Rows are split on '\n' only. A '\r' before it stays at the end of the row, the same
            // way in both listings.
            const std::size_t end = text.find('\n', at);
            const std::string row = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Only rows starting "file " are kept, and characters 18 to 30 are cut out. For
            // example, a 40-character row becomes its first 18 characters followed by its last 9.
            // Header and total rows are ignored.
            if (row.rfind("file ", 0) == 0) rows.push_back(row.substr(0, 18) + row.substr(31));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return rows;
    };
    // The vectors are compared in order, so both packages must list their entries in the same
    // sequence.
    EXPECT_EQ(without_packed(listed.out), without_packed(linux_listed.out));
    EXPECT_EQ(Kvrpack("verify " + Quoted(windows_package)).status, 0u);

    for (const auto& [what, package] : {std::pair<std::string, std::string>{"windows", windows_package},
                                        {"linux", Packages() + "\\basic.lib"}}) {
        SCOPED_TRACE(what);
        const std::string out = scratch_ + "\\out-" + what;
        const ToolRun extract = Kvrpack("extract " + Quoted(package) + " " + Quoted(out));
        ASSERT_EQ(extract.status, 0u) << extract.out;
        // The comparison includes write times, so extracting either package must restore every
        // file's date exactly as in the source folder.
        EXPECT_EQ(FilesBelow(out), expected);
    }
}

TEST_F(KvrpackExeTest, SplitPackagesChangesAndRefusals) {
    const std::string in = scratch_ + "\\in";
    CreateDirectoryA(in.c_str(), nullptr);
    std::string big;
    std::uint32_t x = 1;
    // This makes 60000 reproducible bytes from a fixed linear congruential sequence, taking the
    // top byte of each state. The data hardly repeats, so it cannot fit on one 20000-byte disk.
    for (int i = 0; i < 60000; ++i) big += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    WriteFileBytes(in + "\\big.bin", big);
    WriteFileBytes(in + "\\small.txt", "small\r\n");
    const ToolRun split = Kvrpack("pack --disk-size 20000 " + Quoted(scratch_ + "\\disk%d.lib") + " " + Quoted(in));
    ASSERT_EQ(split.status, 0u) << split.out;
    // Disks are numbered from 0 in place of %d, so disk3.lib exists only if the package needed at
    // least four disks.
    EXPECT_TRUE(Exists(scratch_ + "\\disk3.lib"));
    const ToolRun extract = Kvrpack("extract " + Quoted(scratch_ + "\\disk%d.lib") + " " + Quoted(scratch_ + "\\out"));
    ASSERT_EQ(extract.status, 0u) << extract.out;
    EXPECT_EQ(ReadFileBytes(scratch_ + "\\out\\big.bin"), big);

    std::string changed = big;
    changed[30000] ^= 1;
    WriteFileBytes(scratch_ + "\\new.bin", changed);
    // out still holds the original big.bin from the split extraction above. The change entry named
    // big.bin, built from the old and new sources, is applied to that existing file.
    ASSERT_EQ(Kvrpack("pack " + Quoted(scratch_ + "\\change.lib") + " --change big.bin " + Quoted(in + "\\big.bin") +
                      " " + Quoted(scratch_ + "\\new.bin"))
                  .status,
              0u);
    ASSERT_EQ(Kvrpack("extract " + Quoted(scratch_ + "\\change.lib") + " " + Quoted(scratch_ + "\\out")).status, 0u);
    EXPECT_EQ(ReadFileBytes(scratch_ + "\\out\\big.bin"), changed);

    // Windows folders do not tell letter case apart; a list file can still name one file twice.
    WriteFileBytes(scratch_ + "\\list.txt", in + "\\big.bin\tdata.bin\r\n" + in + "\\small.txt\tDATA.BIN\r\n");
    const ToolRun twice = Kvrpack("pack " + Quoted(scratch_ + "\\x.lib") + " @" + Quoted(scratch_ + "\\list.txt"));
    EXPECT_EQ(twice.status, 1u);
    EXPECT_NE(twice.out.find("\"data.bin\" and \"DATA.BIN\" name the same file"), std::string::npos) << twice.out;
    // A refused pack leaves no package behind.
    EXPECT_FALSE(Exists(scratch_ + "\\x.lib"));
}

// Every cipher stream starts at a random counter: the system's randomness reaches the tool.
TEST_F(KvrpackExeTest, TwoPackagesOfOneFolderHaveOtherNonces) {
    const std::string source = Packages() + "\\basic";
    ASSERT_EQ(Kvrpack("pack --quiet " + Quoted(scratch_ + "\\one.lib") + " " + Quoted(source)).status, 0u);
    ASSERT_EQ(Kvrpack("pack --quiet " + Quoted(scratch_ + "\\two.lib") + " " + Quoted(source)).status, 0u);
    const std::string one = ReadFileBytes(scratch_ + "\\one.lib"), two = ReadFileBytes(scratch_ + "\\two.lib");
    // The package must be longer than 27 bytes, so that substr(19, 8) takes eight real bytes.
    ASSERT_GT(one.size(), 27u);
    ASSERT_EQ(one.size(), two.size());
    EXPECT_NE(one.substr(19, 8), two.substr(19, 8)) << "directory nonce (header bytes 19..26)";
}

TEST_F(KvrpackExeTest, ASetupFileItMakesInstalls) {
    const std::string source = Packages() + "\\basic";
    const std::string package = scratch_ + "\\basic.lib";
    ASSERT_EQ(Kvrpack("pack --quiet " + Quoted(package) + " " + Quoted(source)).status, 0u);
    const ToolRun setup = Kvrpack("setup --offset " + std::to_string(KVR_LOADER_LENGTH) + " " +
                                  Quoted(loader_test::RealLoaderPath()) + " " + Quoted(package) + " " +
                                  Quoted(setup_file_));
    ASSERT_EQ(setup.status, 0u) << setup.out;
    // The setup file is exactly the loader length plus the whole package, so the package is
    // appended unchanged after the loader.
    EXPECT_EQ(ReadFileBytes(setup_file_).size(), std::size_t(KVR_LOADER_LENGTH) + ReadFileBytes(package).size());

    const loader_test::RunResult run = RunPrepared();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0u);
    // A clean install must finish with exit code 0 and leave boxes empty.
    EXPECT_THAT(run.boxes, testing::IsEmpty());
    const loader_test::ProbeRecord record = loader_test::ReadProbeRecord(record_);
    ASSERT_TRUE(record.present);
    std::map<std::string, loader_test::ProbeEntry> unpacked = record.entries;
    // decomp32.dll must appear exactly once among the unpacked files. Once removed, the rest must
    // match the source folder one for one.
    EXPECT_EQ(unpacked.erase("decomp32.dll"), 1u);
    const auto expected = FilesBelow(source);
    ASSERT_EQ(unpacked.size(), expected.size());
    for (const auto& [name, facts] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(unpacked.count(name), 1u);
        EXPECT_EQ(unpacked[name].hash, facts.hash);
        // Write times are compared in Ticks, the unit the probe record uses.
        EXPECT_EQ(unpacked[name].write_time, loader_test::Ticks(facts.written));
    }
}

}  // namespace
}  // namespace kvrpack_test
