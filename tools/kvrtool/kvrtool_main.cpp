// kvrtool: the KVR_ZPL.DAT object file from the command line (see commands.h).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/kvrtool/commands.h"

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Dumps are the same bytes on every system: plain line feeds, no CR added.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = kvr::tool::run_kvrtool(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kvrtool: the output could not be written\n";
        return kvr::tool::kExitError;
    }
    return status;
}
