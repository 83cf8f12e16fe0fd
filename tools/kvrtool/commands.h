// kvrtool's commands: dump, build, diff, check, replace, render. Portable, so that the tests
// run them in-process; kvrtool_main.cpp only passes the command line on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kvr::tool {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFound = 1;  // diff: the files differ; check: problems found
inline constexpr int kExitError = 2;

// Runs `args` (without the program name). Results go to `out`, errors (naming the file and
// the reason) and notes to `err`.
int run_kvrtool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The size bound for every file kvrtool reads: far above a data file or a tile picture.
inline constexpr std::size_t kMaxInputBytes = std::size_t{64} * 1024 * 1024;

}  // namespace kvr::tool
