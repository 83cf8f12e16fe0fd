// Uninstall.exe, installed beside the editor: removes the installation. /S removes it without
// any window, /LOG=file writes what was done. It ends with 0 when the editor was removed, 1
// when the user cancelled and 2 after an error.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "setup/arguments.h"
#include "setup/files_win.h"
#include "setup/setup_log_win.h"
#include "setup/uninstaller/uninstall_win.h"

namespace setup {
namespace {

int Run() {
    const std::vector<std::string> args = split_command_line(GetCommandLineA());
    UninstallOptions options;
    const char* problem = parse_uninstall_arguments(args, options);
    if (!problem && options.cleanup) return RunCleanup(options);

    SetupLog log;
    if (!options.log_path.empty()) {
        if (const DWORD error = OpenSetupLog(log, options.log_path)) {
            if (!options.silent)
                MessageBoxA(
                    nullptr,
                    ("The log file " + options.log_path + " cannot be written: " + ErrorText(error) + ".").c_str(),
                    UninstallCaption().c_str(), MB_OK | MB_ICONSTOP);
            return kExitFailed;
        }
    }
    if (problem) {
        std::string text = problem;
        if (!options.rejected.empty()) text += " (" + options.rejected + ")";
        WriteLogLine(log, "Error: " + text);
        if (!options.silent)
            MessageBoxA(nullptr, (text + "\r\n\r\n" + kUninstallUsage).c_str(), UninstallCaption().c_str(),
                        MB_OK | MB_ICONSTOP);
        CloseSetupLog(log);
        return kExitFailed;
    }
    const HRESULT com = CoInitialize(nullptr);
    const int code = RunUninstall(options, log);
    if (SUCCEEDED(com)) CoUninitialize();
    WriteLogLine(log, "Exit code " + std::to_string(code));
    CloseSetupLog(log);
    return code;
}

}  // namespace
}  // namespace setup

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return setup::Run(); }
