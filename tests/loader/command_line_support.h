// The usual reading of a Windows command line, as the C runtime and CommandLineToArgvW
// document it, for checking what the setup program gets from the loader.
#pragma once

#include <string>
#include <vector>

namespace loader_test {

// Splits `line` into its arguments: the program name up to the next quote (when it starts
// with one) or blank; then arguments separated by spaces and tabs, where quotes group and are
// dropped, 2n backslashes before a quote give n backslashes and 2n + 1 give n and a literal
// quote, and other backslashes are plain characters.
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace loader_test
