// The setup wizard: one window with three pages. First the destination folder and the
// shortcuts, then a progress bar while the files are copied, then "Start the editor now" and
// Finish. Enter presses the default button, Esc cancels, every control has its access key.
#pragma once

// Shared with resource.rc, which the resource compiler reads as C.
#define IDD_WIZARD 100
#define IDI_SETUP 101
#define IDC_IMG_ICON 1000
#define IDC_LBL_TITLE 1001
#define IDC_LBL_INTRO 1002
#define IDC_LBL_FOLDER 1010
#define IDC_TXT_FOLDER 1011
#define IDC_CMD_BROWSE 1012
#define IDC_CHK_STARTMENU 1013
#define IDC_CHK_DESKTOP 1014
#define IDC_LBL_PROGRESS 1020
#define IDC_BAR_PROGRESS 1021
#define IDC_LBL_DONE 1030
#define IDC_CHK_STARTNOW 1031

#ifndef RC_INVOKED

#include <windows.h>

#include <string>

#include "setup/setup_log_win.h"

namespace setup {

// The window's caption: "<product> <version> Setup".
std::string WizardCaption();

// Shows the wizard with `folder` in the destination box and runs it to its end; the exit code
// (kExitDone, kExitCancelled, kExitFailed).
int RunWizard(HINSTANCE instance, const std::string& work_folder, const std::string& folder, bool shortcuts,
              SetupLog& log);

}  // namespace setup

#endif
