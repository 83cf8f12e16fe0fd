/*
 * Writes a timestamped line log to the file whose handle SetupLog holds. INVALID_HANDLE_VALUE
 * means there is no file, and each call then does nothing, so callers need not check whether a log
 * was opened.
 */
#include "setup/setup_log_win.h"

#include <cstdio>

namespace setup {

DWORD OpenSetupLog(SetupLog& log, const std::string& path) {
    log.file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return log.file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
}

void WriteLogLine(SetupLog& log, const std::string& text) {
    if (log.file == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[32];
    // The stamp is year-month-day hour:minute:second plus a space, 20 characters, which fits the
    // 32 bytes.
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    const std::string line = stamp + text + "\r\n";
    DWORD written = 0;
    WriteFile(log.file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    FlushFileBuffers(log.file);
}

void CloseSetupLog(SetupLog& log) {
    if (log.file != INVALID_HANDLE_VALUE) CloseHandle(log.file);
    log.file = INVALID_HANDLE_VALUE;
}

}  // namespace setup
