// The loader's portable helpers: argument splitting and re-quoting, the setup program's
// command line, the loader folder, progress rounding and the long-path rewrite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "setup_loader/bounded_text.h"
#include "setup_loader/command_line.h"
#include "setup_loader/long_path.h"
#include "setup_loader/progress.h"
#include "tests/loader/command_line_support.h"

namespace loader {
namespace {

using loader_test::split_command_line;
using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> split(const char* command_line) {
    std::vector<std::string> arguments;
    const char* cursor = command_line;
    for (;;) {
        char storage[256];
        TextBuffer argument = text_on(storage, sizeof storage);
        cursor = next_argument(cursor, &argument);
        if (!cursor) break;
        arguments.push_back(argument.data);
    }
    return arguments;
}

std::string argument_tail(const char* command_line) {
    char storage[512];
    TextBuffer tail = text_on(storage, sizeof storage);
    EXPECT_TRUE(build_argument_tail(command_line, tail));
    return tail.data;
}

// Each round gives next_argument a fresh 256-byte buffer and the cursor it returned last time. A
// null cursor ends the loop, so a line of only separators yields an empty list.
TEST(ArgumentSplitting, SeparatesOnControlCharactersAndSpaces) {
    EXPECT_THAT(split("setup.exe a b"), ElementsAre("setup.exe", "a", "b"));
    // The literal is split after \x01 and \x1f so that the b and c after them are not read as more
    // hex digits. Tab, CR, LF, these control bytes and spaces at either end all separate
    // arguments.
    EXPECT_THAT(split("  setup.exe\ta\r\n\x01" "b\x1f" "c "), ElementsAre("setup.exe", "a", "b", "c"));
    EXPECT_THAT(split(""), IsEmpty());
    EXPECT_THAT(split(" \t "), IsEmpty());
    // Characters above 127 belong to arguments, whatever the signedness of char.
    EXPECT_THAT(split("x \xe4\xf6\xfc \xa0"), ElementsAre("x", "\xe4\xf6\xfc", "\xa0"));
}

TEST(ArgumentSplitting, QuotesHoldSeparatorsAndAreDropped) {
    EXPECT_THAT(split("\"C:\\Program Files\\setup.exe\" \"two words\" x"),
                ElementsAre("C:\\Program Files\\setup.exe", "two words", "x"));
    // Quotes may open and close inside an argument. a"b c"d joins into ab cd, and the space inside
    // the quotes is kept.
    EXPECT_THAT(split("a\"b c\"d e"), ElementsAre("ab cd", "e"));
    // Two quoted parts with nothing between them form one argument.
    EXPECT_THAT(split("\"a\"\"b\""), ElementsAre("ab"));
    // A quote that is never closed runs to the end of the line.
    EXPECT_THAT(split("\"unterminated tail"), ElementsAre("unterminated tail"));
    EXPECT_THAT(split("\" \""), ElementsAre(" "));
    // Backslashes are plain characters.
    EXPECT_THAT(split("\"C:\\dir\\\" next"), ElementsAre("C:\\dir\\", "next"));
}

TEST(ArgumentSplitting, SkipsEmptyQuotedPairsBetweenArguments) {
    // An empty quoted pair yields no argument at all, so "" cannot pass an empty argument on to
    // the setup program.
    EXPECT_THAT(split("a \"\" b"), ElementsAre("a", "b"));
    EXPECT_THAT(split("a \"\"\"\" b \"\""), ElementsAre("a", "b"));
    // A pair glued to the start of an argument is dropped and b stands alone.
    EXPECT_THAT(split("a \"\"b"), ElementsAre("a", "b"));
    EXPECT_THAT(split("a b\"\""), ElementsAre("a", "b"));
    // A line that is only an empty pair has no arguments, not even a program name.
    EXPECT_THAT(split("\"\""), IsEmpty());
}

// The program name is dropped. Every later argument is wrapped in quotes and preceded by one
// space.
TEST(ArgumentTail, QuotesEveryArgumentAfterTheProgramName) {
    EXPECT_EQ(argument_tail("setup.exe"), "");
    // The empty quoted argument vanishes in splitting, so nothing is appended for it.
    EXPECT_EQ(argument_tail("\"D:\\my setup.exe\" \"\""), "");
    EXPECT_EQ(argument_tail("setup.exe a b"), " \"a\" \"b\"");
    EXPECT_EQ(argument_tail("setup.exe \"with space\" \"\" /q"), " \"with space\" \"/q\"");
    // The quoted program name runs on into x as one argument, so x is not passed on.
    EXPECT_EQ(argument_tail("\"setup.exe\"x y"), " \"y\"");  // the program name ends at the separator
}

TEST(ArgumentTail, DoublesTheBackslashesBeforeTheClosingQuoteOnly) {
    // Read by the loader as `C:\target dir\` and `next`; each arrives on its own.
    EXPECT_EQ(argument_tail("setup.exe \"C:\\target dir\\\" next"), " \"C:\\target dir\\\\\" \"next\"");
    // Trailing runs of one and three backslashes become two and six. The quote added after them
    // therefore still closes the argument under the usual reading.
    EXPECT_EQ(argument_tail("setup.exe C:\\ a\\\\\\"), " \"C:\\\\\" \"a\\\\\\\\\\\\\"");
    // Backslashes anywhere else are passed as they are.
    EXPECT_EQ(argument_tail("setup.exe \\\\server\\share\\x \"/D=C:\\Program Files\\KVR Tools\""),
              " \"\\\\server\\share\\x\" \"/D=C:\\Program Files\\KVR Tools\"");
}

// Splits the line the loader's way, quotes it again with build_argument_tail and reads the result
// with split_command_line. The two readings must give the same arguments.
TEST(ArgumentTail, EveryArgumentComesBackWholeUnderTheUsualReading) {
    const char* line = "setup.exe \"C:\\target dir\\\" next /D=C:\\a\\\\ \"x \\\\ y\" a\"b c\"d \\ \"\t\" /S";
    std::vector<std::string> expected = split(line);
    // The tail holds no program name, so the first expected entry is set to the plain name that is
    // put before the tail on the next line.
    expected[0] = "setup.exe";
    EXPECT_THAT(split_command_line("setup.exe" + argument_tail(line)), testing::ElementsAreArray(expected));
    // Pins the expected list, since the check above only compares two results of the code under
    // test.
    EXPECT_THAT(expected, ElementsAre("setup.exe", "C:\\target dir\\", "next", "/D=C:\\a\\\\", "x \\\\ y", "ab cd", "\\",
                                      "\t", "/S"));
}

// Writes prefix and argument into one buffer of capacity bytes and quotes only the part after the
// prefix. On failure it returns the buffer as it stands inside a marker, so tests can see that a
// failed quote left the text unchanged.
std::string quoted(const std::string& prefix, const std::string& argument, std::size_t capacity = 64) {
    std::vector<char> storage(capacity);
    TextBuffer text = text_on(storage.data(), capacity);
    text_append(text, prefix.c_str());
    const std::size_t start = text.length;
    text_append(text, argument.c_str());
    if (!quote_in_place(text, start)) return "<failed: " + std::string(storage.data()) + ">";
    // After a success, the stored length must equal the length of the terminated text.
    EXPECT_EQ(text.length, text_length(storage.data()));
    return storage.data();
}

TEST(QuoteArgument, EscapesQuotesAndTheBackslashesBeforeThem) {
    EXPECT_EQ(quoted("", "plain"), "\"plain\"");
    EXPECT_EQ(quoted("", ""), "\"\"");
    EXPECT_EQ(quoted("", "a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(quoted("", "a\\\"b"), "\"a\\\\\\\"b\"");       // a\"b -> "a\\\"b"
    EXPECT_EQ(quoted("", "\"\""), "\"\\\"\\\"\"");
    EXPECT_EQ(quoted("", "a\\b\\"), "\"a\\b\\\\\"");          // only the last run is doubled
    // The text is backslash, quote, backslash. Both backslash runs are doubled: the first because
    // an escaped quote follows it, the last because the closing quote does.
    EXPECT_EQ(quoted("", "\\\"\\"), "\"\\\\\\\"\\\\\"");
    // Only the text from `start` on is rewritten.
    EXPECT_EQ(quoted("x\\\" ", "y\\"), "x\\\" \"y\\\\\"");
}

// Quotes awkward arguments one after another onto one line: empty, a lone backslash, quotes, tabs.
// split_command_line must recover each of them exactly, the empty one included.
TEST(QuoteArgument, RoundTripsThroughTheUsualReading) {
    const std::vector<std::string> arguments = {"", "\\", "\"", "\\\"", "a b", "a\\\\\"b\\", "\"\\\"\\\\\"", "\t\\ \\\t"};
    std::vector<char> storage(512);
    TextBuffer line = text_on(storage.data(), storage.size());
    text_append(line, "\"D:\\setup.exe\"");
    for (const std::string& argument : arguments) {
        text_append_char(line, ' ');
        const std::size_t start = line.length;
        text_append(line, argument.c_str());
        ASSERT_TRUE(quote_in_place(line, start)) << argument;
    }
    std::vector<std::string> expected = {"D:\\setup.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(split_command_line(storage.data()), expected);
}

TEST(QuoteArgument, FailsWithoutChangingTheTextWhenTheQuotedFormDoesNotFit) {
    // a"b quoted is six characters: seven bytes with the zero.
    EXPECT_EQ(quoted("", "a\"b", 6), "<failed: a\"b>");
    EXPECT_EQ(quoted("", "a\"b", 7), "\"a\\\"b\"");
    EXPECT_EQ(quoted("", "ab\\", 6), "<failed: ab\\>");
    EXPECT_EQ(quoted("", "ab\\", 7), "\"ab\\\\\"");
}

// Eight bytes cannot hold the quoted abcdefgh. The call fails and sets overflow, and the text
// stays terminated inside the buffer.
TEST(ArgumentTail, ReportsOverflowInsteadOfCuttingAnArgument) {
    char storage[8];
    TextBuffer tail = text_on(storage, sizeof storage);
    EXPECT_FALSE(build_argument_tail("setup.exe abcdefgh", tail));
    EXPECT_TRUE(tail.overflow);
    EXPECT_LT(text_length(storage), sizeof storage);
}

// With no arguments of the loader's own, the line still ends in the space after the loader folder.
TEST(SetupCommandLine, QuotesThreePathsAndEndsInOneSpaceWithoutArguments) {
    char storage[512];
    TextBuffer line = text_on(storage, sizeof storage);
    ASSERT_TRUE(build_setup_command_line("E:\\Temp\\QZ0", "D:\\Install", "D:\\Install\\setup.exe", line));
    EXPECT_STREQ(storage, "\"E:\\Temp\\QZ0\\Setup.bin\" \"E:\\Temp\\QZ0\" \"D:\\Install\" ");

    line = text_on(storage, sizeof storage);
    ASSERT_TRUE(build_setup_command_line("E:\\Temp dir\\QZ1", "D:", "\"D:\\setup.exe\" a \"b c\"", line));
    // The tail brings its own leading space, so two spaces come before "a".
    EXPECT_STREQ(storage, "\"E:\\Temp dir\\QZ1\\Setup.bin\" \"E:\\Temp dir\\QZ1\" \"D:\"  \"a\" \"b c\"");
}

TEST(SetupCommandLine, AFolderEndingInABackslashStaysOneArgument) {
    char storage[512];
    TextBuffer line = text_on(storage, sizeof storage);
    ASSERT_TRUE(build_setup_command_line("E:\\Temp\\QZ0", "D:\\", "setup.exe x", line));
    EXPECT_STREQ(storage, "\"E:\\Temp\\QZ0\\Setup.bin\" \"E:\\Temp\\QZ0\" \"D:\\\\\"  \"x\"");
    EXPECT_THAT(split_command_line(storage), ElementsAre("E:\\Temp\\QZ0\\Setup.bin", "E:\\Temp\\QZ0", "D:\\", "x"));
}

// The first line needs 51 bytes before its zero. The second fits its three paths in 29 characters
// but not the 24 characters of quoted arguments after them.
TEST(SetupCommandLine, FailsWhenTheLineDoesNotFit) {
    char storage[40];
    TextBuffer line = text_on(storage, sizeof storage);
    EXPECT_FALSE(build_setup_command_line("E:\\Temp\\QZ0", "D:\\Install", "setup.exe", line));
    line = text_on(storage, sizeof storage);
    EXPECT_FALSE(build_setup_command_line("E:\\T", "D:", "setup.exe a b c d e f", line));
}

// Each case succeeds in 64 bytes. A path with no backslash after its first character gives an
// empty folder.
TEST(LoaderDirectory, CutsBeforeTheLastBackslash) {
    const std::map<std::string, std::string> cases = {
        {"D:\\Install\\setup.exe", "D:\\Install"},
        {"D:\\setup.exe", "D:"},
        {"\\\\server\\share\\setup.exe", "\\\\server\\share"},
        {"setup.exe", ""},
        {"\\setup.exe", ""},  // the first character is not searched
        {"", ""},
    };
    for (const auto& [path, folder] : cases) {
        char storage[64];
        TextBuffer directory = text_on(storage, sizeof storage);
        EXPECT_TRUE(loader_directory_of(path.c_str(), directory));
        EXPECT_EQ(std::string(storage), folder) << path;
    }
}

TEST(CopyProgress, RunsFromZeroToFiftyRoundingHalvesToEven) {
    EXPECT_EQ(copy_progress_position(0, 1000), 0);
    EXPECT_EQ(copy_progress_position(1000, 1000), 50);
    EXPECT_EQ(copy_progress_position(1, 1), 50);  // a one-byte package
    EXPECT_EQ(copy_progress_position(10, 1000), 0);   // 0.5 -> 0
    EXPECT_EQ(copy_progress_position(30, 1000), 2);   // 1.5 -> 2
    EXPECT_EQ(copy_progress_position(50, 1000), 2);   // 2.5 -> 2
    EXPECT_EQ(copy_progress_position(11, 1000), 1);   // 0.55 -> 1
    EXPECT_EQ(copy_progress_position(490, 1000), 24);  // 24.5 -> 24
    EXPECT_EQ(copy_progress_position(510, 1000), 26);  // 25.5 -> 26
    EXPECT_EQ(copy_progress_position(999, 1000), 50);  // 49.95
    // Sizes beyond 32 bits do not overflow.
    const std::uint64_t big = 5ull << 32;
    // Half of 5 times 2^32 gives exactly 25, and 5 times 2^32 times 50 is far beyond 32 bits.
    EXPECT_EQ(copy_progress_position(big / 2, big), 25);
    EXPECT_EQ(copy_progress_position(big - 1024, big), 50);
}

// A total of zero and a copied count beyond the total both give 50, so the bar never passes its
// copy half.
TEST(CopyProgress, EmptyOrGrownPackagesShowACompleteCopy) {
    EXPECT_EQ(copy_progress_position(0, 0), 50);
    EXPECT_EQ(copy_progress_position(2000, 1000), 50);
}

// Steps through a total that is not a multiple of 1024, in reads of 1024 bytes. Each position must
// be at least the last one and at most 50.
TEST(CopyProgress, NeverMovesBackwards) {
    const std::uint64_t total = 90 * 1024 + 17;
    int last = 0;
    for (std::uint64_t copied = 0; copied <= total; copied += 1024) {
        const int position = copy_progress_position(copied, total);
        EXPECT_GE(position, last);
        EXPECT_LE(position, 50);
        last = position;
    }
}

// The position is 50 plus half the percent, rounded half to even, with the percent held to 0
// through 100. So -7 gives 50 and 250 gives 100.
TEST(UnpackProgress, MapsPercentOntoFiftyToHundredHalvesToEven) {
    EXPECT_EQ(unpack_progress_position(0), 50);
    EXPECT_EQ(unpack_progress_position(1), 50);   // 0.5 -> 0
    EXPECT_EQ(unpack_progress_position(3), 52);   // 1.5 -> 2
    EXPECT_EQ(unpack_progress_position(5), 52);   // 2.5 -> 2
    EXPECT_EQ(unpack_progress_position(50), 75);
    EXPECT_EQ(unpack_progress_position(99), 100);  // 49.5 -> 50
    EXPECT_EQ(unpack_progress_position(100), 100);
    EXPECT_EQ(unpack_progress_position(-7), 50);
    EXPECT_EQ(unpack_progress_position(250), 100);
}

// A directory search over a table of paths (as searched) and the names it reports.
struct FakeFileSystem {
    // Maps a searched path to the name reported for its last component.
    std::map<std::string, std::string> names;
    // Every path passed to the search, in call order.
    std::vector<std::string> searched;
};

// Records each path, then appends the reported name. A path not in the table, or a name that does
// not fit, makes the search report failure.
bool find_in_table(void* context, const char* path, TextBuffer& name) {
    auto* fs = static_cast<FakeFileSystem*>(context);
    fs->searched.push_back(path);
    const auto found = fs->names.find(path);
    return found != fs->names.end() && text_append(name, found->second.c_str());
}

// Returns <failed> when expand_long_path fails, so a failure can be told apart from an empty
// result.
std::string expand(FakeFileSystem& fs, const char* path, std::size_t capacity = 260) {
    std::vector<char> storage(capacity);
    TextBuffer out = text_on(storage.data(), capacity);
    if (!expand_long_path(path, find_in_table, &fs, out)) return "<failed>";
    return storage.data();
}

TEST(LongPath, RewritesEveryComponentToItsReportedName) {
    FakeFileSystem fs;
    fs.names = {{"E:\\DOCUME~1", "Documents and Settings"},
                {"E:\\DOCUME~1\\USER", "User"},
                {"E:\\DOCUME~1\\USER\\LOCALS~1", "Local Settings"},
                {"E:\\DOCUME~1\\USER\\LOCALS~1\\Temp", "Temp"}};
    EXPECT_EQ(expand(fs, "E:\\DOCUME~1\\USER\\LOCALS~1\\Temp\\"),
              "E:\\Documents and Settings\\User\\Local Settings\\Temp\\");
    // Searched from the whole path down; the trailing backslash is never searched.
    EXPECT_THAT(fs.searched, ElementsAre("E:\\DOCUME~1\\USER\\LOCALS~1\\Temp", "E:\\DOCUME~1\\USER\\LOCALS~1",
                                         "E:\\DOCUME~1\\USER", "E:\\DOCUME~1"));
}

TEST(LongPath, KeepsComponentsThatCannotBeFound) {
    FakeFileSystem fs;
    fs.names = {{"\\\\server\\share\\TEMPOR~1", "temporary files"}};
    // Only the component that has an entry changes; the others keep their text.
    EXPECT_EQ(expand(fs, "\\\\server\\share\\TEMPOR~1\\"), "\\\\server\\share\\temporary files\\");
    // A root, a folder that is not found, a relative name and the empty path all come back
    // unchanged and still count as success.
    EXPECT_EQ(expand(fs, "C:\\"), "C:\\");
    EXPECT_EQ(expand(fs, "C:\\gone\\QZ0"), "C:\\gone\\QZ0");
    EXPECT_EQ(expand(fs, "relative"), "relative");
    EXPECT_EQ(expand(fs, ""), "");
}

TEST(LongPath, FailsWithoutWritingWhenTheLongFormDoesNotFit) {
    FakeFileSystem fs;
    fs.names = {{"C:\\A", std::string(300, 'a')}};
    EXPECT_EQ(expand(fs, "C:\\A\\"), "<failed>");
    fs.names = {{"C:\\A", "long name"}};
    EXPECT_EQ(expand(fs, "C:\\A\\", 12), "<failed>");
    EXPECT_EQ(expand(fs, "C:\\A\\", 14), "C:\\long name\\");
}

// Passes the path length and the capacity limit separately from the 300-byte output buffer.
std::string prefix(const char* reported, std::size_t length, std::size_t capacity = 260) {
    char storage[300];
    TextBuffer out = text_on(storage, sizeof storage);
    temp_folder_prefix(reported, length, capacity, out);
    return storage;
}

TEST(TempFolder, EndsInExactlyOneBackslash) {
    EXPECT_EQ(prefix("C:\\Temp\\", 8), "C:\\Temp\\");
    EXPECT_EQ(prefix("C:\\Temp", 7), "C:\\Temp\\");
    EXPECT_EQ(prefix("C:\\", 3), "C:\\");
    // A lone backslash, like an empty path, gives no temporary folder.
    EXPECT_EQ(prefix("\\", 1), "");
    EXPECT_EQ(prefix("", 0), "");
    // A length beyond the buffer means the path did not fit: no temporary folder.
    EXPECT_EQ(prefix("C:\\Temp\\", 300), "");
}

TEST(TempFolder, IsLeftEmptyWhenItsBackslashDoesNotFit) {
    char storage[8];
    TextBuffer out = text_on(storage, sizeof storage);
    EXPECT_FALSE(temp_folder_prefix("C:\\Temp", 7, 260, out));  // needs 9 bytes with the zero
    EXPECT_STREQ(storage, "");
    out = text_on(storage, sizeof storage);
    EXPECT_TRUE(temp_folder_prefix("C:\\Tmp", 6, 260, out));
    EXPECT_STREQ(storage, "C:\\Tmp\\");
}

// QZ65535 fills seven of the eight bytes. One more character would leave no room for the zero, so
// it is refused, overflow is set and the text stays as it was.
TEST(BoundedText, AppendsDecimalsAndRefusesWhatDoesNotFit) {
    char storage[8];
    TextBuffer text = text_on(storage, sizeof storage);
    EXPECT_TRUE(text_append(text, "QZ"));
    EXPECT_TRUE(text_append_decimal(text, 65535));
    EXPECT_STREQ(storage, "QZ65535");
    EXPECT_FALSE(text_append_char(text, 'x'));
    EXPECT_TRUE(text.overflow);
    EXPECT_STREQ(storage, "QZ65535");
    text = text_on(storage, sizeof storage);
    // Zero is written as the digit 0, not as an empty text.
    EXPECT_TRUE(text_append_decimal(text, 0));
    EXPECT_STREQ(storage, "0");
}

}  // namespace
}  // namespace loader
