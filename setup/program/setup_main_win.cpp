// Setup.bin, the setup program that KVR_ZPL_Setup.exe unpacks and starts. Its command line:
// the working folder (which holds the package's files), the setup file's folder, then the
// user's own arguments (/S, /NOSHORTCUTS, /LOG=file, /D=folder). It ends with 0 when the
// editor was installed, 1 when the user cancelled and 2 after an error.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "setup/arguments.h"
#include "setup/destination.h"
#include "setup/files_win.h"
#include "setup/program/install_win.h"
#include "setup/program/wizard_win.h"
#include "setup/setup_log_win.h"
#include "setup/shell_win.h"

namespace setup {
namespace {

// Tells of an error that ends the run before any installing: in the log, and in a message box
// unless the run is silent.
int Refuse(SetupLog& log, bool silent, const std::string& text) {
    WriteLogLine(log, "Error: " + text);
    if (!silent) MessageBoxA(nullptr, text.c_str(), WizardCaption().c_str(), MB_OK | MB_ICONSTOP);
    return kExitFailed;
}

bool AskedForSilence(const std::vector<std::string>& args) {
    for (std::size_t i = 3; i < args.size(); ++i)
        if (args[i] == "/S" || args[i] == "/s") return true;
    return false;
}

int InstallSilently(const SetupOptions& options, const std::string& folder, SetupLog& log) {
    InstallChoice choice;
    choice.work_folder = options.work_folder;
    choice.destination = folder;
    choice.start_menu_shortcut = !options.no_shortcuts;
    choice.desktop_shortcut = false;
    InstallSink sink;
    sink.progress = [](int) {};
    sink.log = [&log](const std::string& line) { WriteLogLine(log, line); };
    std::string message;
    const InstallResult result = Install(choice, sink, message);
    if (result == InstallResult::kDone) return kExitDone;
    WriteLogLine(log, "Error: " + message);
    return result == InstallResult::kCancelled ? kExitCancelled : kExitFailed;
}

int Run(HINSTANCE instance) {
    const std::vector<std::string> args = split_command_line(GetCommandLineA());
    SetupOptions options;
    const char* problem = parse_setup_arguments(args, options);
    const bool silent = options.silent || AskedForSilence(args);

    SetupLog log;
    if (!options.log_path.empty()) {
        if (const DWORD error = OpenSetupLog(log, options.log_path))
            return Refuse(log, silent,
                          "The log file " + options.log_path + " cannot be written: " + ErrorText(error) + ".");
    }
    if (problem) {
        std::string text = problem;
        if (!options.rejected.empty()) text += " (" + options.rejected + ")";
        return Refuse(log, silent, text + "\r\n\r\n" + kSetupUsage);
    }
    if (!IsFolder(options.work_folder))
        return Refuse(log, silent, "The setup program's working folder " + options.work_folder + " is not there.");

    const HRESULT com = CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::string folder = options.destination;
    if (folder.empty()) folder = InstalledFolder();
    if (folder.empty()) folder = DefaultDestination();

    int code;
    if (silent) {
        std::string normal;
        if (const char* why = normalize_destination(folder, LongestInstalledName(), normal))
            code = Refuse(log, true, "The folder \"" + folder + "\" cannot be used: " + why);
        else
            code = InstallSilently(options, normal, log);
    } else {
        code = RunWizard(instance, options.work_folder, folder, !options.no_shortcuts, log);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    WriteLogLine(log, "Exit code " + std::to_string(code));
    CloseSetupLog(log);
    return code;
}

}  // namespace
}  // namespace setup

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return setup::Run(instance); }
