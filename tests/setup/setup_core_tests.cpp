// The setup's portable rules: command lines, destination folders, the install list, the
// uninstall plan and the registry entry's values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "setup/arguments.h"
#include "setup/destination.h"
#include "setup/install_list.h"
#include "setup/product.h"
#include "setup/uninstall_entry.h"
#include "setup/uninstall_plan.h"

namespace setup {
namespace {

using ::testing::ElementsAre;
using Args = std::vector<std::string>;

// ---- command lines ----

TEST(CommandLine, SplitsByTheUsualRules) {
    // Each case pairs a raw command line with the exact arguments split_command_line must return
    // for it.
    struct Case {
        const char* line;
        Args args;
    };
    // Example of the backslash rule: in "c\\\\" the four backslashes before the closing quote
    // halve to two, and the quote then closes the argument, giving c\\. A line of only blanks must
    // give no arguments at all, not one empty one.
    const Case cases[] = {
        {R"("C:\T\QZ0\Setup.bin" "C:\T\QZ0" "D:" )", {R"(C:\T\QZ0\Setup.bin)", R"(C:\T\QZ0)", "D:"}},
        // Quoted without escaping, a trailing backslash swallows the closing quote.
        {R"(p "C:\target dir\" next)", {"p", "C:\\target dir\" next"}},
        {R"(p "C:\target dir\\" next)", {"p", R"(C:\target dir\)", "next"}},
        {R"(p a\\\"b "c\\\\" d\e)", {"p", R"(a\"b)", R"(c\\)", R"(d\e)"}},
        {R"(p "say ""hi""" x)", {"p", R"(say "hi")", "x"}},
        {"p \"\" \t last", {"p", "", "last"}},
        {R"(p ab"c d"e)", {"p", "abc de"}},
        {R"("C:\with"\quote x)", {R"(C:\with\quote)", "x"}},
        {"   ", {}},
    };
    // The raw line is printed on failure, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

// Round trip: each argument is quoted, appended after a program name and split again, and it must
// come back byte for byte.
TEST(CommandLine, QuotedArgumentsComeBackUnchanged) {
    // The empty string, trailing backslashes, embedded quotes, a tab, a share path and a lone
    // backslash are the forms where quoting most easily goes wrong.
    const Args tricky = {"",     "plain",          "with space", R"(C:\target dir\)",  R"(ends\\)",
                         "a\"b", R"(\"already\")", "tab\there",  R"(\\server\share\)", "\\"};
    std::string line = "prog";
    for (const std::string& a : tricky) line += " " + quote_argument(a);
    Args expected = {"prog"};
    expected.insert(expected.end(), tricky.begin(), tricky.end());
    // expected is "prog" followed by the ten tricky arguments in their order.
    EXPECT_EQ(split_command_line(line), expected);

    // And any mix of the characters that matter, many times over.
    std::mt19937 random(9);
    // Backslash, quote, blank and tab are the characters quoting must handle; the two letters keep
    // ordinary text between them.
    const std::string alphabet = "\\\" \tab";
    // The generator is seeded with a fixed value, so the same 2000 strings are drawn on every run
    // and a failure reproduces.
    for (int round = 0; round < 2000; ++round) {
        std::string a;
        // random() % 9 gives lengths 0 through 8, so the empty argument is among those tried.
        const int length = static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i) a += alphabet[random() % alphabet.size()];
        // The trailing "next" shows that the quoted argument ends where it should and does not
        // swallow the one after it; ASSERT stops at the first bad string and prints it.
        ASSERT_EQ(split_command_line("p " + quote_argument(a) + " next"), (Args{"p", a, "next"})) << a;
    }
}

// The two arguments after the program name are taken as work_folder and then loader_folder; the
// user's options follow them.
TEST(SetupArguments, LeadingFoldersThenTheUsersOptions) {
    SetupOptions o;
    // "/LOG=C:\\l og.txt" arrives as one argument, so the blank inside the log path is kept.
    ASSERT_EQ(
        parse_setup_arguments({"Setup.bin", R"(C:\T\QZ0)", R"(D:\)", "/s", "/NoShortcuts", "/LOG=C:\\l og.txt"}, o),
        nullptr);
    EXPECT_EQ(o.work_folder, R"(C:\T\QZ0)");
    EXPECT_EQ(o.loader_folder, R"(D:\)");
    EXPECT_TRUE(o.silent);
    EXPECT_TRUE(o.no_shortcuts);
    EXPECT_EQ(o.log_path, "C:\\l og.txt");
    // Without /D the destination stays empty.
    EXPECT_EQ(o.destination, "");

    // The same SetupOptions object is parsed into again: silent, no_shortcuts and log_path must
    // fall back to their defaults rather than keep the previous values.
    ASSERT_EQ(parse_setup_arguments({"Setup.bin", "W", "L"}, o), nullptr);
    EXPECT_FALSE(o.silent);
    EXPECT_FALSE(o.no_shortcuts);
    EXPECT_EQ(o.log_path, "");
}

TEST(SetupArguments, DestinationTakesTheRestOfTheLine) {
    SetupOptions o;
    // Unquoted, the loader hands the path on in pieces: they are joined again.
    ASSERT_EQ(parse_setup_arguments({"Setup.bin", "W", "L", "/S", "/D=C:\\My", "Apps\\KVR", "/S"}, o), nullptr);
    EXPECT_EQ(o.destination, "C:\\My Apps\\KVR /S");
    // Lowercase /d is accepted, and a trailing backslash is kept as typed.
    ASSERT_EQ(parse_setup_arguments({"Setup.bin", "W", "L", "/d=C:\\target dir\\"}, o), nullptr);
    EXPECT_EQ(o.destination, "C:\\target dir\\");
    // This parse has no /S, so silent is false again although the first parse set it.
    EXPECT_FALSE(o.silent);
}

// Each call must fail: no leading folders, an empty work folder, an empty /D= or /LOG= value, and
// options it does not know.
TEST(SetupArguments, RefusesWhatItCannotUse) {
    SetupOptions o;
    EXPECT_NE(parse_setup_arguments({"Setup.bin"}, o), nullptr);
    EXPECT_NE(parse_setup_arguments({"Setup.bin", "", "L"}, o), nullptr);
    EXPECT_NE(parse_setup_arguments({"Setup.bin", "W", "L", "/D="}, o), nullptr);
    EXPECT_NE(parse_setup_arguments({"Setup.bin", "W", "L", "/LOG="}, o), nullptr);
    // A valid /S before the unknown option does not stop the check, and rejected holds the refused
    // option as given, so the message can name it.
    EXPECT_NE(parse_setup_arguments({"Setup.bin", "W", "L", "/S", "/quiet"}, o), nullptr);
    EXPECT_EQ(o.rejected, "/quiet");
    // Options are matched whole: /Sx is refused, not read as /S.
    EXPECT_NE(parse_setup_arguments({"Setup.bin", "W", "L", "/Sx"}, o), nullptr);
    EXPECT_EQ(o.rejected, "/Sx");
}

TEST(UninstallArguments, UserOptionsAndTheCleanupCopy) {
    UninstallOptions o;
    // Unlike setup, the uninstaller needs no leading folders; with none of its options given,
    // silent and cleanup are both false.
    ASSERT_EQ(parse_uninstall_arguments({"Uninstall.exe"}, o), nullptr);
    EXPECT_FALSE(o.silent);
    EXPECT_FALSE(o.cleanup);
    ASSERT_EQ(parse_uninstall_arguments({"Uninstall.exe", "/S", "/log=C:\\u.log"}, o), nullptr);
    EXPECT_TRUE(o.silent);
    EXPECT_EQ(o.log_path, "C:\\u.log");

    const std::string folder = R"(C:\Users\Me\AppData\Local\Programs\KVR Tools\)";
    // cleanup_arguments is split back as a started copy would see it, using the largest 32-bit
    // process id and a folder with blanks and a trailing backslash.
    Args args = split_command_line("copy.exe " + cleanup_arguments(4294967295u, folder));
    ASSERT_EQ(parse_uninstall_arguments(args, o), nullptr);
    EXPECT_TRUE(o.cleanup);
    EXPECT_EQ(o.waited_process, 4294967295u);
    EXPECT_EQ(o.cleanup_folder, folder);

    // /KVR-CLEANUP= needs a folder after it and a process id of digits only that fits in 32 bits;
    // 4294967296 is one past the largest.
    EXPECT_NE(parse_uninstall_arguments({"u", "/KVR-CLEANUP=12"}, o), nullptr);
    EXPECT_NE(parse_uninstall_arguments({"u", "/KVR-CLEANUP=4294967296", "C:\\x"}, o), nullptr);
    EXPECT_NE(parse_uninstall_arguments({"u", "/KVR-CLEANUP=1x", "C:\\x"}, o), nullptr);
    // /D= is a setup option; the uninstaller refuses it and names it in rejected.
    EXPECT_NE(parse_uninstall_arguments({"u", "/D=C:\\x"}, o), nullptr);
    EXPECT_EQ(o.rejected, "/D=C:\\x");
}

// ---- destination folders ----

TEST(Destination, TypedFoldersAreTidied) {
    // Each case pairs what a user might type with the folder normalize_destination must produce.
    struct Case {
        const char* typed;
        const char* folder;
    };
    // Surrounding blanks and quotes go, forward slashes become backslashes, repeated and trailing
    // separators are dropped, and letter case is kept. A name that only begins like a device name,
    // such as nul1, is allowed.
    const Case cases[] = {
        {R"(C:\Games\KVR Tools)", R"(C:\Games\KVR Tools)"},
        {R"(  "c:\Games\KVR Tools\"  )", R"(c:\Games\KVR Tools)"},
        {"C:/Games//KVR///Tools/", R"(C:\Games\KVR\Tools)"},
        {R"(\\server\share\\apps\kvr)", R"(\\server\share\apps\kvr)"},
        {R"(C:\.hidden\a.b)", R"(C:\.hidden\a.b)"},
        {R"(C:\consoles\nul1)", R"(C:\consoles\nul1)"},
    };
    for (const Case& c : cases) {
        std::string folder;
        // The second argument is the length of the longest file name that must still fit, as the
        // length test shows; at 12 no case here comes near the limit.
        EXPECT_EQ(normalize_destination(c.typed, 12, folder), nullptr) << c.typed;
        EXPECT_EQ(folder, c.folder) << c.typed;
    }
}

TEST(Destination, FoldersThatCannotHoldTheInstallation) {
    // Refused are empty or blank input, relative and drive-relative paths, a bare root or share
    // with no folder under it, reserved characters, control characters, . and .. parts, parts
    // ending in a dot or blank, and device names with or without an extension.
    const char* refused[] = {
        "",
        "   ",
        "\"\"",
        "Games\\KVR",
        "\\Games\\KVR",
        "C:Games",
        "C:\\",
        "C:",
        "D:\\\\",
        "\\\\server\\share",
        "\\\\server",
        "\\\\\\share\\x",
        "C:\\a<b",
        "C:\\a>b",
        "C:\\a|b",
        "C:\\a?b",
        "C:\\a*b",
        "C:\\a\"b",
        "C:\\a:b",
        "C:\\a\tb\\c",
        "C:\\x\\..\\y",
        "C:\\x\\.\\y",
        "C:\\name.\\y",
        "C:\\name \\y",
        "C:\\CON",
        "C:\\x\\nul.txt",
        "C:\\lpt1\\x",
        "C:\\com9",
        "\\\\srv\\sh:are\\x",
    };
    for (const char* typed : refused) {
        // folder starts as "unchanged", so the test sees that a refusal clears it rather than
        // leaving old contents.
        std::string folder = "unchanged";
        EXPECT_NE(normalize_destination(typed, 12, folder), nullptr) << typed;
        EXPECT_EQ(folder, "") << typed;
    }
}

TEST(Destination, LengthLeavesRoomForTheLongestFile) {
    // With longest 25, fits is "C:\" plus kMaxPathLength − 29 letters, so it is kMaxPathLength −
    // 26 long; a backslash and a 25-character name then reach kMaxPathLength exactly.
    const std::size_t longest = 25;
    // The longest folder that still takes "\" and the longest name within the system's limit.
    const std::string fits = "C:\\" + std::string(kMaxPathLength - longest - 1 - 3, 'a');
    std::string folder;
    EXPECT_EQ(normalize_destination(fits, longest, folder), nullptr);
    EXPECT_EQ(folder.size() + 1 + longest, kMaxPathLength);
    // One character more passes the limit and must be refused.
    EXPECT_NE(normalize_destination(fits + "a", longest, folder), nullptr);
}

TEST(Destination, PickedFoldersGetAFolderOfTheirOwn) {
    // A picked folder gets the product folder appended unless its last part already has that name,
    // compared without case; a trailing separator is dropped and a drive root gets no doubled
    // backslash.
    EXPECT_EQ(destination_from_pick("D:\\Games", "KVR Tools"), "D:\\Games\\KVR Tools");
    EXPECT_EQ(destination_from_pick("D:\\", "KVR Tools"), "D:\\KVR Tools");
    EXPECT_EQ(destination_from_pick("D:\\Games\\kvr tools\\", "KVR Tools"), "D:\\Games\\kvr tools");
    // "KVR Tools old" only begins with the product name, so it still gets a folder of its own.
    EXPECT_EQ(destination_from_pick("D:\\Games\\KVR Tools old", "KVR Tools"), "D:\\Games\\KVR Tools old\\KVR Tools");
}

TEST(Destination, NamesAndFolders) {
    EXPECT_TRUE(is_plain_file_name("KVR_ZPL Guide.txt"));
    EXPECT_TRUE(is_plain_file_name(".profile"));
    // Refused names include device names in any case and with an extension, and names ending in a
    // dot or blank.
    for (const char* bad : {"", ".", "..", "a\\b", "a/b", "C:x", "x.", "x ", "aux", "Aux.txt", "a\nb"})
        EXPECT_FALSE(is_plain_file_name(bad)) << bad;

    // is_inside_folder ignores case and the trailing separator on the folder, treats / like \, and
    // counts the folder itself as inside.
    EXPECT_TRUE(is_inside_folder("C:\\Apps\\KVR\\KVR_ZPL.exe", "c:\\apps\\kvr"));
    EXPECT_TRUE(is_inside_folder("C:/Apps/KVR/sub/x", "C:\\Apps\\KVR\\"));
    EXPECT_TRUE(is_inside_folder("C:\\Apps\\KVR", "C:\\Apps\\KVR"));
    // Paths match by whole parts: "KVR Tools" is not inside "KVR" although its name begins with
    // it.
    EXPECT_FALSE(is_inside_folder("C:\\Apps\\KVR Tools\\x.exe", "C:\\Apps\\KVR"));
    EXPECT_FALSE(is_inside_folder("C:\\Apps", "C:\\Apps\\KVR"));
    // An empty folder contains nothing.
    EXPECT_FALSE(is_inside_folder("C:\\x", ""));
    // path_in adds a separator only when the folder does not already end in one.
    EXPECT_EQ(path_in("C:\\", "a"), "C:\\a");
    EXPECT_EQ(path_in("C:\\x", "a"), "C:\\x\\a");
}

// ---- the install list ----

InstallList full_list() {
    // Every field is filled, so round trips cover all of them; the shortcuts are absolute .lnk
    // paths, unlike those the refusal test rejects.
    InstallList list;
    list.product = kProduct.name;
    list.version = kProduct.version;
    list.files = {kPayload.begin(), kPayload.end()};
    list.settings = {kEditorSettingsFile};
    list.shortcuts = {R"(C:\users\Me\Start Menu\Programs\KVR_ZPL.lnk)", R"(C:\users\Me\Desktop\KVR_ZPL.lnk)"};
    list.registry_key = uninstall_key(kProduct.name);
    return list;
}

// Fields are compared one by one, so a failure says which one differs.
void expect_same(const InstallList& a, const InstallList& b) {
    EXPECT_EQ(a.product, b.product);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.files, b.files);
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.shortcuts, b.shortcuts);
    EXPECT_EQ(a.registry_key, b.registry_key);
}

TEST(InstallList, WrittenListsReadBackTheSame) {
    const InstallList list = full_list();
    const std::string text = format_install_list(list);
    // The first line feed follows a carriage return, so the written list uses CRLF line ends.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    InstallList read;
    ASSERT_EQ(parse_install_list(text, read), nullptr);
    expect_same(read, list);

    // A list edited with a plain-text editor (LF only, blank lines) reads the same.
    std::string unix_text;
    for (char c : text)
        if (c != '\r') unix_text += c;
    // After every carriage return is stripped, an empty line is added after the first line: the
    // parser must take LF endings and skip blank lines.
    unix_text.insert(unix_text.find('\n') + 1, "\n");
    ASSERT_EQ(parse_install_list(unix_text, read), nullptr);
    expect_same(read, list);

    // A list with only a product still writes and reads back unchanged, so empty file, setting and
    // shortcut lists and an empty key are allowed.
    InstallList bare;
    bare.product = "P";
    ASSERT_EQ(parse_install_list(format_install_list(bare), read), nullptr);
    expect_same(read, bare);
}

// One bad line appended to a valid list must refuse the whole list, not merely skip that line.
TEST(InstallList, RefusesListsThatReachOutsideTheInstallation) {
    const std::string good = format_install_list(full_list());
    auto with = [&](const std::string& line) { return good + line + "\r\n"; };
    // Among these are a list cut short before its last line end, an unknown header version, a
    // header not on the first line, a list without a product, and empty text.
    const std::string refused[] = {
        with("file ..\\..\\Windows\\win.ini"),
        with("file C:\\Windows\\win.ini"),
        with("file sub\\x.txt"),
        with("setting ../x"),
        with("shortcut C:\\users\\Me\\Desktop\\notes.txt"),
        with("shortcut Desktop\\KVR_ZPL.lnk"),
        with("shortcut C:\\users\\Me\\..\\Other\\Desktop\\x.lnk"),
        with("registry Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        with("registry Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
        with("registry Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\a\\b"),
        with("registry Software\\Other\\CurrentVersion\\Uninstall\\KVR_ZPL"),
        with("folder C:\\x"),
        with("file"),
        with("file "),
        with("file a\tb"),
        good.substr(0, good.size() - 2),  // the last line cut short
        "KVR install list 2\r\nproduct P\r\n",
        "\r\nKVR install list 1\r\nproduct P\r\n",
        "KVR install list 1\r\nversion 1\r\n",
        "",
    };
    for (const std::string& text : refused) {
        InstallList list;
        // Only the result is checked; what list holds after a refusal is not.
        EXPECT_NE(parse_install_list(text, list), nullptr) << text;
    }
}

// ---- what the uninstaller removes ----

TEST(UninstallPlan, RemovesTheListedFilesAndKeepsTheUsers) {
    const InstallList list = full_list();
    // The folder listing is given in mixed case: listed names are matched without case and
    // reported in the spelling found on disk.
    const UninstallPlan plan = plan_uninstall(
        list, {"kvr_zpl.EXE", "Uninstall.lst", "my notes.txt", "PCXDIR.TXT", "Uninstall.exe", "tiles", "KVR_ZPL.DAT"},
        kListFile, kUninstallerFile);
    // The list itself goes last of those removed at once, the uninstaller after its own end.
    EXPECT_THAT(plan.remove, ElementsAre("kvr_zpl.EXE", "PCXDIR.TXT", "Uninstall.lst"));
    EXPECT_TRUE(plan.remove_uninstaller);
    // keep holds the names that are not listed, in the order they were found.
    EXPECT_THAT(plan.keep, ElementsAre("my notes.txt", "tiles", "KVR_ZPL.DAT"));

    // Files already gone are not looked for; an unlisted uninstaller is the user's.
    InstallList no_uninstaller = list;
    // The editor is listed but absent from the folder, so nothing is removed; the unlisted
    // uninstaller is kept.
    no_uninstaller.files = {kEditorFile};
    const UninstallPlan other = plan_uninstall(no_uninstaller, {"Uninstall.exe"}, kListFile, kUninstallerFile);
    EXPECT_TRUE(other.remove.empty());
    EXPECT_FALSE(other.remove_uninstaller);
    EXPECT_THAT(other.keep, ElementsAre("Uninstall.exe"));
}

TEST(UninstallPlan, UpgradesDropFilesTheNewVersionNoLongerHas) {
    // Names in the old list with no match in the new one, compared without case; two spellings of
    // the same name give one entry, the first.
    EXPECT_THAT(files_dropped({"KVR_ZPL.exe", "Old Guide.txt", "old guide.TXT", "Uninstall.exe"},
                              {"kvr_zpl.exe", "Uninstall.exe", "New.txt"}),
                ElementsAre("Old Guide.txt"));
    // An empty old list drops nothing.
    EXPECT_TRUE(files_dropped({}, {"a"}).empty());
}

TEST(UninstallPlan, KeptFilesAreNamedUpToALimit) {
    std::vector<std::string> kept;
    // Thirteen names with a limit of 10: file0 to file9 are named and the other three are counted
    // as "and 3 more".
    for (int i = 0; i < 13; ++i) kept.push_back("file" + std::to_string(i) + ".txt");
    const std::string text = kept_files_message("C:\\Apps\\KVR Tools", kept, 10);
    EXPECT_NE(text.find("C:\\Apps\\KVR Tools"), std::string::npos);
    EXPECT_NE(text.find("file9.txt"), std::string::npos);
    EXPECT_EQ(text.find("file10.txt"), std::string::npos);
    EXPECT_NE(text.find("and 3 more"), std::string::npos);
    // Without a limit argument, a single file is named and no remainder is counted.
    const std::string short_text = kept_files_message("C:\\x", {"a.txt"});
    EXPECT_NE(short_text.find("a.txt"), std::string::npos);
    EXPECT_EQ(short_text.find("more"), std::string::npos);
}

// ---- the Uninstall entry ----

TEST(UninstallEntry, ValuesTheSystemsListOfProgramsReads) {
    const std::string folder = R"(C:\Users\Me\AppData\Local\Programs\KVR Tools)";
    // The size passed is 3 × 1024 + 1 and EstimatedSize must be 4, so it is rounded up to whole
    // units of 1024.
    const std::vector<RegistryValue> values = uninstall_entry_values(kProduct, folder, 3 * 1024 + 1);
    // A missing name records a failure and returns a static empty value, so the checks that follow
    // still have an object to read.
    auto find = [&](const std::string& name) -> const RegistryValue& {
        for (const RegistryValue& v : values)
            if (v.name == name) return v;
        static RegistryValue missing;
        ADD_FAILURE() << "no value " << name;
        return missing;
    };
    EXPECT_EQ(find("DisplayName").text, kProduct.name);
    EXPECT_EQ(find("DisplayVersion").text, kProduct.version);
    EXPECT_EQ(find("Publisher").text, kProduct.publisher);
    EXPECT_EQ(find("InstallLocation").text, folder);
    EXPECT_EQ(find("DisplayIcon").text, path_in(folder, kEditorFile));
    EXPECT_TRUE(find("EstimatedSize").is_number);
    EXPECT_EQ(find("EstimatedSize").number, 4u);
    EXPECT_EQ(find("NoModify").number, 1u);
    EXPECT_EQ(find("NoRepair").number, 1u);
    // Both commands run the uninstaller in the folder, whose path has blanks in it.
    EXPECT_EQ(split_command_line(find("UninstallString").text), (Args{path_in(folder, kUninstallerFile)}));
    EXPECT_EQ(split_command_line(find("QuietUninstallString").text), (Args{path_in(folder, kUninstallerFile), "/S"}));
    // The ten names checked above are the whole entry: any extra value fails.
    EXPECT_EQ(values.size(), 10u);
}

}  // namespace
}  // namespace setup
