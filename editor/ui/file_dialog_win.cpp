/*
 * Shows the common open or save dialog for a request, or passes the request to the test answerer
 * when one is set.
 */
#include "editor/ui/file_dialog_win.h"

#include <commdlg.h>

#include <cstring>

namespace kvr::ui {

namespace {

FileDialogAnswerer& Answerer() {
    // A function-local static, made on first use and shared by every call.
    static FileDialogAnswerer instance;
    return instance;
}

}  // namespace

std::string CommonDialogFilter(const std::string& filter) {
    std::string out = filter;
    for (char& c : out) {
        if (c == '|') c = '\0';
    }
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

void SetFileDialogAnswerer(FileDialogAnswerer a) { Answerer() = std::move(a); }

std::string AskFileName(HWND owner, const FileDialogRequest& request) {
    if (Answerer()) return Answerer()(request);

    char name[MAX_PATH] = {};
    // At most MAX_PATH - 1 characters go into the zeroed buffer, so a longer name is cut and the
    // buffer stays terminated.
    std::strncpy(name, request.file_name.c_str(), MAX_PATH - 1);
    const std::string filter = CommonDialogFilter(request.filter);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // filter must outlive the dialog call, because the structure only points into it.
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = request.title.c_str();
    ofn.lpstrDefExt = request.default_extension.empty() ? nullptr : request.default_extension.c_str();
    // OFN_NOCHANGEDIR leaves the process's current directory as it was once the dialog closes.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    BOOL chosen;
    if (request.kind == FileDialogKind::Open) {
        ofn.Flags |= OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameA(&ofn);
    } else {
        ofn.Flags |= OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameA(&ofn);
    }
    return chosen ? std::string(name) : std::string();
}

}  // namespace kvr::ui
