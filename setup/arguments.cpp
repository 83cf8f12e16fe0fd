/*
 * Turns a Windows command line into arguments with split_command_line and next_argument, then
 * reads them into SetupOptions or UninstallOptions. quote_argument and cleanup_arguments go the
 * other way, building text that split_command_line reads back unchanged. The setup program's first
 * two arguments after its name are folders passed by its loader, with the user's switches after
 * them. Both parse functions reset their options first and return a fixed message, or null on
 * success.
 */
#include "setup/arguments.h"

#include <cstddef>

#include "setup/product_facts.h"

namespace setup {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only ASCII letters are folded, so the case-blind comparisons below never depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `text` begins with `prefix`, letters in any case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); }

// Reads one argument after the program name from `line` at `i`.
std::string next_argument(std::string_view line, std::size_t& i) {
    std::string argument;
    bool quoted = false;
    while (i < line.size()) {
        const char c = line[i];
        // A blank ends the argument only outside quotes; the caller skips the blanks that follow.
        if (is_blank(c) && !quoted) break;
        if (c == '\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            // With a quote after the run, half the backslashes are kept. An odd run also takes the
            // quote as a literal one, so three backslashes and a quote give one backslash and a
            // literal quote. An even run leaves the quote for the next pass, where it opens or
            // closes quoting.
            if (i < line.size() && line[i] == '"') {
                argument.append(n / 2, '\\');
                if (n % 2 == 1) {
                    argument += '"';
                    ++i;
                }
            } else {
                argument.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Inside a quoted stretch a doubled quote gives one literal quote, and the stretch
            // stays open.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                argument += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        argument += c;
        ++i;
    }
    return argument;
}

bool parse_number(std::string_view text, std::uint32_t& value) {
    // At most ten digits keep the sum inside 64 bits. The range check then refuses values above 32
    // bits, such as 4294967296.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

const char kNotFromLoader[] =
    "The setup program was started without its working folder. Start the setup file " KVR_SETUP_FILE_NAME " instead.";

}  // namespace

const char kSetupUsage[] = "Usage: " KVR_SETUP_FILE_NAME
                           " [/S] [/NOSHORTCUTS] [/LOG=file] [/D=folder]\r\n\r\n"
                           "/S\tinstall without any window\r\n"
                           "/NOSHORTCUTS\tmake no Start-menu or desktop shortcut\r\n"
                           "/LOG=file\twrite what was done, and any error, to the file\r\n"
                           "/D=folder\tinstall into the folder; it comes last and may hold spaces\r\n\r\n"
                           "Exit codes: 0 installed, 1 cancelled, 2 error.";

const char kUninstallUsage[] = "Usage: " KVR_SETUP_UNINSTALLER_FILE
                               " [/S] [/LOG=file]\r\n\r\n"
                               "/S\tremove without any window\r\n"
                               "/LOG=file\twrite what was done, and any error, to the file\r\n\r\n"
                               "Exit codes: 0 removed, 1 cancelled, 2 error.";

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // An empty or all-blank line gives no arguments at all, not even a program name.
    if (i == line.size()) return args;
    // The program name: no escapes, as the system itself reads it.
    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) break;
        args.push_back(next_argument(line, i));
    }
    return args;
}

std::string quote_argument(std::string_view argument) {
    // An empty argument is still quoted, as "", so that it is not lost between blanks.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) return std::string(argument);
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote they are doubled too.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

const char* parse_setup_arguments(const std::vector<std::string>& args, SetupOptions& out) {
    out = SetupOptions{};
    // Arguments 1 and 2 come from the loader; without them the program was started directly and
    // gets kNotFromLoader.
    if (args.size() < 3 || args[1].empty()) return kNotFromLoader;
    out.work_folder = args[1];
    out.loader_folder = args[2];
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (starts_with_nocase(a, "/D=")) {
            out.destination = a.substr(3);
            // The rest of the line is rejoined with single spaces, so /D=C:\Program followed by
            // Files\KVR gives C:\Program Files\KVR. Runs of several blanks shrink to one.
            for (std::size_t j = i + 1; j < args.size(); ++j) out.destination += " " + args[j];
            if (out.destination.empty()) return "/D= needs the folder to install into.";
            break;
        }
        if (equals_nocase(a, "/S")) {
            out.silent = true;
        } else if (equals_nocase(a, "/NOSHORTCUTS")) {
            out.no_shortcuts = true;
        } else if (starts_with_nocase(a, "/LOG=")) {
            // A repeated /LOG= keeps the last path.
            out.log_path = a.substr(5);
            if (out.log_path.empty()) return "/LOG= needs the name of the log file.";
        } else {
            out.rejected = a;
            return "The command line holds an argument that setup does not know.";
        }
    }
    return nullptr;
}

const char* parse_uninstall_arguments(const std::vector<std::string>& args, UninstallOptions& out) {
    out = UninstallOptions{};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (equals_nocase(a, "/S")) {
            out.silent = true;
        } else if (starts_with_nocase(a, "/LOG=")) {
            out.log_path = a.substr(5);
            if (out.log_path.empty()) return "/LOG= needs the name of the log file.";
        } else if (starts_with_nocase(a, "/KVR-CLEANUP=")) {
            // The handle follows the 13-character switch name, and the next argument is the
            // folder. ++i consumes that folder so the loop does not read it as a switch.
            if (!parse_number(std::string_view(a).substr(13), out.waited_process) || i + 1 >= args.size() ||
                args[i + 1].empty())
                return "The clean-up arguments are incomplete.";
            out.cleanup = true;
            out.cleanup_folder = args[++i];
        } else {
            out.rejected = a;
            return "The command line holds an argument that the uninstaller does not know.";
        }
    }
    return nullptr;
}

std::string cleanup_arguments(std::uint32_t process_handle, std::string_view folder) {
    // The folder is quoted so that a path with spaces arrives as the single argument
    // parse_uninstall_arguments expects after the switch.
    return "/KVR-CLEANUP=" + std::to_string(process_handle) + " " + quote_argument(folder);
}

}  // namespace setup
