/*
 * Splits a Windows command line into its program name and arguments. The program name ends at a
 * closing quote or a blank, and its backslashes stay as they are; each later argument follows the
 * header's quote and backslash rules.
 */
#include "tests/loader/command_line_support.h"

namespace loader_test {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    std::string program;
    // Blanks inside the leading quotes are kept, and text after the closing quote joins the name
    // up to a blank, so "a b"c gives a bc.
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
        if (i < line.size()) ++i;
    }
    for (; i < line.size() && !is_blank(line[i]); ++i) program += line[i];
    // An empty line still yields one argument, an empty program name.
    arguments.push_back(program);

    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote, as in a\\\"b, give one backslash and a literal
                // quote: a\"b.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                    argument += '"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || !is_blank(line[i]))) argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace loader_test
