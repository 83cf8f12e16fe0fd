// Running kvrtool.exe as a child process under Wine: its exit code, its standard output
// and error (through files, so that neither pipe can fill up), and reading its PNG files.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png_read_support.h"

namespace kvr::test {

struct ExeResult {
    DWORD exit_code = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

inline std::string WindowsPathOf(const std::string& linux_path) {
    std::string out = "Z:" + linux_path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

inline std::string KvrtoolExePath() { return WindowsPathOf(KVR_BINARY_DIR "/tools/kvrtool/kvrtool.exe"); }

inline bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

inline std::string ReadAllText(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    ReadWhole(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline HANDLE InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs kvrtool.exe with `arguments` (already quoted where needed); `scratch` is a folder
// for the captured output.
inline ExeResult RunKvrtoolExe(const std::string& arguments, const std::string& scratch) {
    ExeResult r;
    // Files of their own for every run: the system may hold a finished child's files a
    // little longer than the child itself.
    static int run_number = 0;
    ++run_number;
    const std::string out_path = scratch + "\\stdout-" + std::to_string(run_number) + ".txt";
    const std::string err_path = scratch + "\\stderr-" + std::to_string(run_number) + ".txt";
    HANDLE out = InheritableFile(out_path);
    HANDLE err = InheritableFile(err_path);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        r.err = "the output files cannot be made: " + std::to_string(GetLastError());
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return r;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + KvrtoolExePath() + "\" " + arguments;
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                       nullptr, &si, &pi);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        r.err = "CreateProcess failed: " + std::to_string(GetLastError());
        return r;
    }
    WaitForSingleObject(pi.hProcess, 120000);
    GetExitCodeProcess(pi.hProcess, &r.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    r.out = ReadAllText(out_path);
    r.err = ReadAllText(err_path);
    return r;
}

inline std::string QuoteArg(const std::string& path) { return "\"" + path + "\""; }

inline bool ReadPngFile(const std::string& path, pcx::Image& image, std::string& reason) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(path, bytes)) {
        reason = path + " cannot be read";
        return false;
    }
    return decode_png(bytes.data(), bytes.size(), image, reason);
}

}  // namespace kvr::test
