/*
 * Starts child processes with variables of their own and measures elapsed time.
 * StartWithEnvironment sets the overrides in the test's own environment, creates the child, which
 * inherits that environment, and then puts each variable back.
 */
#include "tests/support/process_support_win.h"

#include <utility>

namespace test_support {

bool StartWithEnvironment(const char* application, std::string& command_line, const char* directory,
                          const std::map<std::string, std::string>& environment, PROCESS_INFORMATION& process) {
    // The child inherits our environment, so the overrides are made here and undone after.
    std::map<std::string, std::pair<bool, std::string>> saved;
    for (const auto& [name, value] : environment) {
        char old[4096];
        const DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
        // A variable counts as present only when its value fit the 4096-byte buffer; n is 0 for an
        // absent one, and a value that did not fit counts as absent.
        saved[name] = {n > 0 && n < sizeof old, std::string(old, n < sizeof old ? n : 0)};
        SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Cleared first so a failed start leaves null handles and ids behind.
    process = {};
    const bool started = CreateProcessA(application, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        directory, &startup, &process) != 0;
    // Restored whether or not the start succeeded.
    for (const auto& [name, old] : saved)
        SetEnvironmentVariableA(name.c_str(), old.first ? old.second.c_str() : nullptr);
    return started;
}

double SecondsSince(LARGE_INTEGER start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Ticks divided by ticks per second: 3,000,000 ticks at 10,000,000 a second is 0.3 s.
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace test_support
