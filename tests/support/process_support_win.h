// Child processes as the Wine tests start them: with variables of their own, timed.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace test_support {

// Starts a program with `environment` set for it alone (an empty value removes the variable);
// the test's own environment is as before when this returns. `application` and `directory`
// may be null, as for CreateProcessA.
bool StartWithEnvironment(const char* application, std::string& command_line, const char* directory,
                          const std::map<std::string, std::string>& environment, PROCESS_INFORMATION& process);

// Seconds since a QueryPerformanceCounter reading.
double SecondsSince(LARGE_INTEGER start);

}  // namespace test_support
