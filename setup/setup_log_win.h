// The log that /LOG=PATH asks for: one line for each thing done, and the error that ended a
// run. Without /LOG it takes lines and writes nothing.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

struct SetupLog {
    HANDLE file = INVALID_HANDLE_VALUE;
};

// Creates (or replaces) the log file; the system's error code.
DWORD OpenSetupLog(SetupLog& log, const std::string& path);
// Appends one line, time first, flushed at once so that a run that dies still leaves it.
void WriteLogLine(SetupLog& log, const std::string& text);
void CloseSetupLog(SetupLog& log);

}  // namespace setup
