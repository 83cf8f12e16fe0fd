/*
 * Wraps the shell calls the setup needs: per-user folder paths, reading and writing shortcut files
 * through the ShellLink COM object, and the folder picker dialog. Paths are ANSI strings
 * throughout, and Wide converts them only where IPersistFile needs UTF-16. The shortcut functions
 * create their COM objects on each call and release them on every path, so COM must already be
 * initialized on the calling thread.
 */
#include "setup/shell_win.h"

#include <objbase.h>
#include <shlobj.h>

#include "setup/destination.h"
#include "setup/files_win.h"
#include "setup/product.h"

namespace setup {

namespace {

// The shell's file interfaces take paths in UTF-16.
std::wstring Wide(const std::string& text) {
    // Passing a length of -1 makes n include the terminating zero. On failure the string gets a
    // single zero, so the resize below leaves it empty.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

// Releases a COM pointer if it is set and then nulls it, so the failure paths can also pass
// pointers that were never obtained.
template <typename T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Once the dialog is ready, selects the start folder whose path came in as the callback data. It
// returns 0 for every message.
int CALLBACK OnPickerEvent(HWND picker, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start) SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, start);
    return 0;
}

}  // namespace

std::string UserFolder(int csidl) {
    char path[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the system create the folder if it is missing. Any failure returns
    // an empty path.
    if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

std::string DefaultDestination() {
    const std::string local = UserFolder(CSIDL_LOCAL_APPDATA);
    // An empty local folder gives an empty result rather than a relative path.
    if (local.empty()) return {};
    return path_in(path_in(local, "Programs"), kFolderName);
}

HRESULT CreateShortcut(const std::string& link, const std::string& target, const std::string& description) {
    IShellLinkA* shell_link = nullptr;
    IPersistFile* file = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shell_link));
    if (SUCCEEDED(hr)) hr = shell_link->SetPath(target.c_str());
    if (SUCCEEDED(hr)) {
        // The working directory is the target's folder: for "C:\A\b.exe" it is "C:\A", and a
        // target with no backslash gets an empty one.
        const std::size_t cut = target.find_last_of('\\');
        hr = shell_link->SetWorkingDirectory(target.substr(0, cut == std::string::npos ? 0 : cut).c_str());
    }
    if (SUCCEEDED(hr)) hr = shell_link->SetDescription(description.c_str());
    if (SUCCEEDED(hr)) hr = shell_link->SetIconLocation(target.c_str(), 0);
    if (SUCCEEDED(hr)) hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    // Each step runs only if every step before it succeeded, so hr carries the first failure out
    // to the caller.
    if (SUCCEEDED(hr)) hr = file->Save(Wide(link).c_str(), TRUE);
    Release(file);
    Release(shell_link);
    return hr;
}

std::string ShortcutTarget(const std::string& link) {
    IShellLinkA* shell_link = nullptr;
    IPersistFile* file = nullptr;
    char target[MAX_PATH] = {};
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shell_link));
    if (SUCCEEDED(hr)) hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = file->Load(Wide(link).c_str(), STGM_READ);
    // SLGP_RAWPATH returns the stored path without expanding environment variables.
    if (SUCCEEDED(hr)) hr = shell_link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    Release(file);
    Release(shell_link);
    return SUCCEEDED(hr) ? std::string(target) : std::string();
}

bool PickFolder(HWND owner, const std::string& title, const std::string& start, std::string& chosen) {
    std::string existing = start;
    // Walks up one backslash at a time until an existing folder is found. For "C:\A\B" with only
    // "C:\A" present, it stops at "C:\A". With no existing parent it ends empty, and no start
    // folder is passed.
    while (!existing.empty() && !IsFolder(existing)) {
        const std::size_t cut = existing.find_last_of('\\');
        existing = cut == std::string::npos ? std::string() : existing.substr(0, cut);
    }
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = OnPickerEvent;
    info.lParam = existing.empty() ? 0 : reinterpret_cast<LPARAM>(existing.c_str());
    PIDLIST_ABSOLUTE picked = SHBrowseForFolderA(&info);
    if (!picked) return false;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(picked, path) != 0;
    // The item list is allocated by the shell and is freed here whether or not the path conversion
    // worked.
    CoTaskMemFree(picked);
    if (ok) chosen = path;
    return ok;
}

}  // namespace setup
