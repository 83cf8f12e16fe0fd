// The command lines of the setup program and of the uninstaller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// How the setup program and the uninstaller end, for the scripts that call them.
enum ExitCode : int { kExitDone = 0, kExitCancelled = 1, kExitFailed = 2 };

// Splits a command line by the usual rules of Windows programs: blanks (space, tab) separate
// arguments outside double quotes; 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted stretch; 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; inside a quoted stretch two quotes give one literal quote. The
// program name (argument 0) runs to its closing quote, or to the first blank, unescaped.
std::vector<std::string> split_command_line(std::string_view line);

// Quotes one argument so that split_command_line gives it back unchanged.
std::string quote_argument(std::string_view argument);

// What the user asked of the setup program.
struct SetupOptions {
    std::string work_folder;    // where the loader unpacked the package
    std::string loader_folder;  // where the setup file itself lies
    bool silent = false;        // /S
    bool no_shortcuts = false;  // /NOSHORTCUTS
    std::string destination;    // /D=, empty: the default folder
    std::string log_path;       // /LOG=, empty: no log
    std::string rejected;       // the argument that was not understood
};

// The setup program's arguments: [0] its own path, [1] the working folder, [2] the loader's
// folder, then the user's: /S, /NOSHORTCUTS, /LOG=PATH and /D=PATH (letters in any case).
// /D= takes everything after it, arguments joined by single spaces, so it must come last and
// its path may hold spaces unquoted. Null on success, else what was wrong.
const char* parse_setup_arguments(const std::vector<std::string>& args, SetupOptions& out);

// What the user asked of the uninstaller, or what the uninstaller asked of its own copy.
struct UninstallOptions {
    bool silent = false;   // /S
    std::string log_path;  // /LOG=
    // The copy that removes the uninstaller once it has ended: the handle of the ended
    // program's process (inherited) and the folder to remove when it is empty.
    bool cleanup = false;
    std::uint32_t waited_process = 0;
    std::string cleanup_folder;
    std::string rejected;  // the argument that was not understood
};

// The uninstaller's arguments: [0] its own path, then /S and /LOG=PATH; or the copy's
// /KVR-CLEANUP=HANDLE FOLDER. Null on success, else what was wrong.
const char* parse_uninstall_arguments(const std::vector<std::string>& args, UninstallOptions& out);

// The arguments that start the uninstaller's copy.
std::string cleanup_arguments(std::uint32_t process_handle, std::string_view folder);

// The text shown for a bad command line.
extern const char kSetupUsage[];
extern const char kUninstallUsage[];

}  // namespace setup
