// The kvrpack command line: the commands other parts of the build rely on, its help, and
// its answers to bad input.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decomp32/decomp32_api.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// `status` is the tool's exit code, or -1 when popen fails or the process did not exit normally.
// `out` holds stdout and stderr together, in the order they arrived.
struct ToolRun {
    int status;
    std::string out;
};

// Runs kvrpack with `args` (already quoted), stdout and stderr together.
ToolRun kvrpack(const std::string& args) {
    // The tool path is wrapped in single quotes so a path with spaces survives the shell. Stderr
    // is merged into the pipe so error messages can be searched in `out`, and stdin is /dev/null
    // so a tool that asks for input reads end of file at once.
    const std::string cmd = std::string("'") + KVRPACK_PATH + "' " + args + " 2>&1 </dev/null";
    ToolRun r{-1, ""};
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the process and returns its wait status. WEXITSTATUS turns that into the
    // 0..255 code the tests compare: 0 for success, and 1 or 2 in the error tests.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class KvrpackTest : public ::testing::Test {
  protected:
    // Each test gets a fresh directory under KVR_TMP if that is set, else under the system temp
    // directory. mkdtemp replaces the XXXXXX in place, which is why `tmpl.data()` is passed as a
    // writable buffer.
    void SetUp() override {
        const char* base = std::getenv("KVR_TMP");
        fs::path root = base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string tmpl = (root / "kvrpackXXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        // Random bytes do not shrink: the split test gets several disks.
        std::mt19937 rng(1);
        // The fixed seed gives the same input on every run. These 70000 bytes plus the 3 bytes of
        // readme.txt make the "2 files, 70003 bytes" total that PackListVerifyExtract expects.
        Bytes setup(70000);
        for (auto& b : setup) b = static_cast<unsigned char>(rng());
        write("in/Setup.bin", setup);
        write("in/sub/readme.txt", Bytes{'h', 'i', '\n'});
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of teardown.
        fs::remove_all(dir_, ec);
    }
    // Returns dir_/name wrapped in single quotes, ready to splice into a command string for
    // kvrpack.
    std::string p(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
    // Creates the parent folders first, so nested names such as "in/sub/readme.txt" work. The file
    // is truncated and written in binary.
    void write(const std::string& name, const Bytes& data) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                           std::streamsize(data.size()));
    }
    // Returns the whole file as bytes; a file that cannot be opened reads as empty.
    Bytes read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

// "%d" is the placeholder the split tests use in disk file names. Help for a single command must
// also exit with 0.
TEST_F(KvrpackTest, HelpNamesEveryCommand) {
    const ToolRun r = kvrpack("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"pack", "list", "verify", "extract", "setup", "--disk-size", "--change", "%d"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(kvrpack("pack --help").status, 0);
}

TEST_F(KvrpackTest, PackListVerifyExtract) {
    ASSERT_EQ(kvrpack("pack -5 " + p("data.lib") + " " + p("in")).status, 0);
    const ToolRun list = kvrpack("list " + p("data.lib"));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("Setup.bin"), std::string::npos);
    // Stored names are relative to the input folder and use backslashes: in/sub/readme.txt is
    // listed as sub\readme.txt, and the folder "in" itself is not part of the name.
    EXPECT_NE(list.out.find("sub\\readme.txt"), std::string::npos);
    EXPECT_NE(list.out.find("2 files, 70003 bytes"), std::string::npos) << list.out;
    EXPECT_EQ(kvrpack("verify " + p("data.lib")).status, 0);
    // With --stats, extract also prints its peak memory.
    const ToolRun extract = kvrpack("extract --stats " + p("data.lib") + " " + p("out"));
    EXPECT_EQ(extract.status, 0) << extract.out;
    EXPECT_NE(extract.out.find("peak memory:"), std::string::npos);
    EXPECT_EQ(read("out/Setup.bin"), read("in/Setup.bin"));
    EXPECT_EQ(read("out/sub/readme.txt"), read("in/sub/readme.txt"));
}

TEST_F(KvrpackTest, ListFileAndSplitPackage) {
    // The list file has a '#' line, a blank line, a "path<TAB>stored name" line and a bare folder
    // line. The pack must succeed with all of them, and the folder's contents are added without
    // the folder's own name.
    std::ofstream(dir_ / "list.txt") << "# inputs\n" << (dir_ / "in/Setup.bin").string() << "\tbin\\Setup.bin\n\n"
                                     << (dir_ / "in/sub").string() << "\n";
    // "@" makes kvrpack read its inputs from the list file. In d%d.lib the %d is replaced by the
    // disk number starting at 0: about 70 kB of random data on 10000-byte disks reaches at least
    // d7.lib, and each full disk is exactly 10000 bytes, as d0 shows.
    ASSERT_EQ(kvrpack("pack --disk-size 10000 --quiet " + p("d%d.lib") + " @" + p("list.txt")).status, 0);
    EXPECT_TRUE(fs::exists(dir_ / "d7.lib"));
    EXPECT_EQ(fs::file_size(dir_ / "d0.lib"), 10000u);
    // list and extract take the same %d pattern and find all the disks from it.
    const ToolRun list = kvrpack("list " + p("d%d.lib"));
    EXPECT_NE(list.out.find("bin\\Setup.bin"), std::string::npos) << list.out;
    // The leading space shows readme.txt is listed as a name of its own, not as sub\readme.txt.
    EXPECT_NE(list.out.find(" readme.txt"), std::string::npos) << list.out;
    EXPECT_EQ(kvrpack("extract " + p("d%d.lib") + " " + p("out")).status, 0);
    EXPECT_EQ(read("out/bin/Setup.bin"), read("in/Setup.bin"));
}

TEST_F(KvrpackTest, SetupFileIsLoaderThenPackageAtTheOffset) {
    write("loader.exe", Bytes(1000, 'L'));
    ASSERT_EQ(kvrpack("pack " + p("data.lib") + " " + p("in")).status, 0);
    // Without --offset, setup.exe is the loader's bytes followed directly by the package's bytes.
    ASSERT_EQ(kvrpack("setup " + p("loader.exe") + " " + p("data.lib") + " " + p("setup.exe")).status, 0);
    Bytes expected = read("loader.exe");
    const Bytes pkg = read("data.lib");
    expected.insert(expected.end(), pkg.begin(), pkg.end());
    EXPECT_EQ(read("setup.exe"), expected);

    // With --offset 1024, the 1000-byte loader is followed by 24 zero bytes (1000 + 24 = 1024),
    // then the package, so the file is 1024 + package size bytes long.
    ASSERT_EQ(kvrpack("setup --offset 1024 " + p("loader.exe") + " " + p("data.lib") + " " + p("setup2.exe")).status, 0);
    const Bytes padded = read("setup2.exe");
    ASSERT_EQ(padded.size(), 1024 + pkg.size());
    EXPECT_EQ(Bytes(padded.begin() + 1000, padded.begin() + 1024), Bytes(24, 0));
    EXPECT_EQ(Bytes(padded.begin() + 1024, padded.end()), pkg);

    // An offset of 999 is shorter than the 1000-byte loader, so setup fails with status 1.
    const ToolRun too_long = kvrpack("setup --offset 999 " + p("loader.exe") + " " + p("data.lib") + " " + p("s3.exe"));
    EXPECT_EQ(too_long.status, 1);
    EXPECT_NE(too_long.out.find("longer than the package offset"), std::string::npos);
}

TEST_F(KvrpackTest, ChangeEntryFromTheCommandLine) {
    write("v1/game.dat", Bytes(50000, 'a'));
    Bytes v2(50000, 'a');
    // v1 and v2 differ in exactly one byte, at position 25000.
    v2[25000] = 'b';
    write("v2/game.dat", v2);
    // `--change name old new` stores an entry that turns the old file into the new one, rather
    // than storing the new file itself.
    ASSERT_EQ(kvrpack("pack " + p("c.lib") + " --change game.dat " + p("v1/game.dat") + " " + p("v2/game.dat")).status,
              0);
    fs::create_directories(dir_ / "out");
    // extract applies the change to a file that is already in the output folder, so out/game.dat
    // starts as a copy of v1 and must end equal to v2.
    fs::copy_file(dir_ / "v1/game.dat", dir_ / "out/game.dat");
    EXPECT_EQ(kvrpack("extract " + p("c.lib") + " " + p("out")).status, 0);
    EXPECT_EQ(read("out/game.dat"), v2);
    // list marks the change entry with "chg".
    EXPECT_NE(kvrpack("list " + p("c.lib")).out.find("chg"), std::string::npos);
}

// What the reader would refuse, the tool does not make: names that are one file on Windows,
// a file where another input needs a folder, a change named like its work files.
TEST_F(KvrpackTest, RefusesToPackWhatTheReaderWouldRefuse) {
    // The two names differ only in letter case. The pack fails with status 1 and leaves no x.lib
    // behind.
    write("cased/Readme.txt", Bytes{'1'});
    write("cased/README.TXT", Bytes{'2'});
    const ToolRun cased = kvrpack("pack " + p("x.lib") + " " + p("cased"));
    EXPECT_EQ(cased.status, 1);
    EXPECT_NE(cased.out.find("\"README.TXT\" and \"Readme.txt\" name the same file"), std::string::npos) << cased.out;
    EXPECT_FALSE(fs::exists(dir_ / "x.lib"));

    // "data" and "DATA\readme.txt" collide because folder names are compared without regard to
    // case.
    std::ofstream(dir_ / "clash.txt") << (dir_ / "in/Setup.bin").string() << "\tdata\n"
                                      << (dir_ / "in/sub/readme.txt").string() << "\tDATA\\readme.txt\n";
    const ToolRun clash = kvrpack("pack " + p("x.lib") + " @" + p("clash.txt"));
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.out.find("\"data\" is a file, and \"DATA\\readme.txt\" needs a folder of that name"),
              std::string::npos)
        << clash.out;

    // The reserved work-file names are matched without regard to case: sub\Patch.Tmp is refused as
    // patch.tmp.
    const ToolRun work = kvrpack("pack " + p("x.lib") + " --change 'sub\\Patch.Tmp' " + p("in/sub/readme.txt") + " " +
                                 p("in/sub/readme.txt"));
    EXPECT_EQ(work.status, 1);
    EXPECT_NE(work.out.find("may not be named patch.tmp or patch.old"), std::string::npos) << work.out;
    EXPECT_FALSE(fs::exists(dir_ / "x.lib"));

    // A plain entry sub\patch.old sits in the same folder as the change SUB\readme.txt, matched
    // without regard to case. The change's work file there would overwrite it.
    std::ofstream(dir_ / "beside.txt") << (dir_ / "in/Setup.bin").string() << "\tsub\\patch.old\n";
    const ToolRun beside = kvrpack("pack " + p("x.lib") + " @" + p("beside.txt") + " --change 'SUB\\readme.txt' " +
                                   p("in/sub/readme.txt") + " " + p("in/sub/readme.txt"));
    EXPECT_EQ(beside.status, 1);
    EXPECT_NE(beside.out.find("\"sub\\patch.old\" would be overwritten by the work file of the change \"SUB\\readme.txt\""),
              std::string::npos)
        << beside.out;
}

TEST_F(KvrpackTest, BadInputGivesAClearErrorAndNonZeroStatus) {
    // Status 2 covers command-line misuse: no command, an unknown command, --level 10, an unknown
    // option, a missing input and a --key value the tool refuses. Status 1 covers failures found
    // while working.
    EXPECT_EQ(kvrpack("").status, 2);
    EXPECT_EQ(kvrpack("frobnicate").status, 2);
    EXPECT_EQ(kvrpack("pack --level 10 " + p("x.lib") + " " + p("in")).status, 2);
    EXPECT_EQ(kvrpack("pack --bogus " + p("x.lib") + " " + p("in")).status, 2);
    EXPECT_EQ(kvrpack("pack " + p("x.lib")).status, 2);
    EXPECT_EQ(kvrpack("pack --key 00112233445566 " + p("x.lib") + " " + p("in")).status, 2);
    const ToolRun missing = kvrpack("pack " + p("x.lib") + " " + p("nothing-here"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("no such file or folder"), std::string::npos);
    // --disk-size without %d in the output name is status 1, and the message names %d.
    const ToolRun no_placeholder = kvrpack("pack --disk-size 1000 " + p("x.lib") + " " + p("in"));
    EXPECT_EQ(no_placeholder.status, 1);
    EXPECT_NE(no_placeholder.out.find("%d"), std::string::npos);
    write("bad name./x", Bytes{1});
    // The folder "bad name." ends in a dot. The pack still succeeds because only the files inside
    // it are named in the package.
    const ToolRun bad_name = kvrpack("pack " + p("x.lib") + " " + p("bad name."));
    EXPECT_EQ(bad_name.status, 0) << "the folder itself does not name anything";
    // The old version of a change is missing: found only after the package was begun.
    const ToolRun half =
        kvrpack("pack " + p("half.lib") + " " + p("in") + " --change a " + p("gone") + " " + p("in/sub/readme.txt"));
    EXPECT_EQ(half.status, 1);
    EXPECT_NE(half.out.find("gone"), std::string::npos) << half.out;
    EXPECT_FALSE(fs::exists(dir_ / "half.lib")) << "no half-made package stays";
    // 100 bytes of the value 7 must be reported as "not a package".
    write("junk.lib", Bytes(100, 7));
    const ToolRun junk = kvrpack("verify " + p("junk.lib"));
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.out.find("not a package"), std::string::npos) << junk.out;
    // A package made with a non-default key fails verify without --key, with a message about
    // another package key, and verifies with the same key given.
    ASSERT_EQ(kvrpack("pack --key 0102030405060a " + p("k.lib") + " " + p("in")).status, 0);
    EXPECT_NE(kvrpack("verify " + p("k.lib")).out.find("another package key"), std::string::npos);
    EXPECT_EQ(kvrpack("verify --key 0102030405060a " + p("k.lib")).status, 0);
}

}  // namespace
