// Runs every input kept for a fuzz target once, natively and under the sanitizers: its seeds
// and its regression files (below tests/fuzz/corpus/<target>/, sub-folders included). One
// test per file, so that an input that crashes the target or trips one of its checks again
// is named. The regression files of the package reader (regressions/audit_*) are the
// packages of the audit of hostile packages:
//   link_in_destination, link_as_file      entries through or onto the link dest/link
//   superscript_port                       COM with a superscript 1
//   same_name_case, same_name_exact        two entries for one file, the second damaged
//   file_and_folder                        a file where another entry needs a folder
//   shared_stored_bytes, overlapping_...   two entries over the same stored bytes
//   failed_entry_folders                   a failing entry in folders of its own
//   work_file_beside_change                a file where a change puts its work file
//   path_dotdot, path_absolute, path_drive, device_con    escapes and devices
//   lying_size, truncated, reserved_byte, name_padding     damaged fields
//   bomb_lying_size, bomb_honest_size      50 MB of zeros in a few hundred bytes
// and those of the bzip2 decoder (regressions/audit_bomb_zeros) the same bomb as a stream.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

const fs::path& corpus() {
    static const fs::path path = fs::path(KVR_SOURCE_DIR) / "tests/fuzz/corpus" / FUZZ_TARGET;
    return path;
}

class ReplayTest : public testing::Test {
  public:
    explicit ReplayTest(fs::path file) : file_(std::move(file)) {}
    void TestBody() override {
        std::ifstream in(file_, std::ios::binary);
        ASSERT_TRUE(in) << file_;
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A crash or a failed check inside the target ends the program here.
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.data(), data.size()), 0) << file_;
    }

  private:
    fs::path file_;
};

// The test's name: the file's path below the corpus, with '_' for anything a test filter
// would read otherwise.
std::string test_name(const fs::path& file) {
    std::string name = fs::relative(file, corpus()).generic_string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A corpus that went missing would otherwise pass by running nothing.
class CorpusTest : public testing::Test {
  public:
    void TestBody() override {
        ASSERT_TRUE(fs::is_directory(corpus())) << corpus();
        EXPECT_TRUE(fs::is_directory(corpus() / "regressions")) << corpus();
    }
};

// Registered before main runs: the corpus check, then one test per file.
const bool kRegistered = [] {
    testing::RegisterTest(FUZZ_SUITE, "CorpusHasSeedsAndRegressions", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new CorpusTest; });
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(corpus(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        testing::RegisterTest(FUZZ_SUITE, test_name(file).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [file]() -> testing::Test* { return new ReplayTest(file); });
    return true;
}();

}  // namespace
