// decomp32.dll: the exports over the portable package reader, with Win32 file services.
// Every failure leaves an export as a structured exception (decomp32_api.h): C++
// exceptions cannot cross from this statically linked module into the loader.
#include <windows.h>

#include <cstring>

#include "decomp32/decomp32_api.h"
#include "decomp32/file_ops_win.h"
#include "decomp32/package_reader.h"

namespace decomp {
namespace {

// ----- the loader's callbacks -----

struct Callbacks {
    ProgressCallback progress;
    DiskCallback disk;
};

bool OnProgress(void* ctx, int percent) {
    std::int32_t abort_value = 0;
    static_cast<Callbacks*>(ctx)->progress(percent, 0, &abort_value);
    return abort_value == 0;
}

void OnDisk(void* ctx, unsigned disk) { static_cast<Callbacks*>(ctx)->disk(std::uint8_t(disk)); }

ExtractHooks MakeHooks(Callbacks& cb) {
    ExtractHooks hooks;
    hooks.ctx = &cb;
    hooks.progress = cb.progress ? OnProgress : nullptr;
    hooks.need_disk = cb.disk ? OnDisk : nullptr;
    return hooks;
}

// ----- errors -----

// Stays valid until the library is unloaded, as the exception's parameter promises.
char g_message[512];

[[noreturn]] void Raise(const char* text) {
    std::size_t n = 0;
    for (; text && text[n] && n + 1 < sizeof g_message; ++n) g_message[n] = text[n];
    g_message[n] = '\0';
    ULONG_PTR info[1] = {reinterpret_cast<ULONG_PTR>(g_message)};
    RaiseException(kDecompErrorCode, EXCEPTION_NONCONTINUABLE, 1, info);
    for (;;) {
    }
}

// Runs `work` on an open package; closes it before an error leaves the library (no
// destructors run once the exception is raised).
template <typename Work>
void WithPackage(const char* path, const char* key, Callbacks& cb, Work work) {
    PackageReader reader;
    const char* err = package_open(reader, Win32FileOps(), MakeHooks(cb), path, key);
    if (!err) err = work(reader);
    if (err) {
        // Copied first: the text lives in the reader.
        char text[sizeof reader.message];
        std::size_t n = 0;
        for (; err[n] && n + 1 < sizeof text; ++n) text[n] = err[n];
        text[n] = '\0';
        package_close(reader);
        Raise(text);
    }
    package_close(reader);
}

}  // namespace
}  // namespace decomp

using decomp::DiskCallback;
using decomp::EntryCallback;
using decomp::ProgressCallback;

extern "C" {

// The library has no global object to construct and takes only memory and string functions
// from msvcrt, so it needs none of the C runtime's start-up code: this is its entry point.
BOOL WINAPI DecompDllEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The loader's one call: unpacks every file of the package into `destination`.
void __stdcall ExtractAll(const char* package_path, const char* package_key, const char* destination,
                          ProgressCallback progress, DiskCallback disk) {
    decomp::Callbacks cb{progress, disk};
    decomp::WithPackage(package_path, package_key, cb, [&](decomp::PackageReader& r) {
        return decomp::package_extract_all(r, destination, decomp::UnpackMode::kWrite);
    });
}

std::int32_t __stdcall Prepare(const char* package_path, const char* package_key, DiskCallback disk) {
    decomp::Callbacks cb{nullptr, disk};
    std::int32_t count = 0;
    decomp::WithPackage(package_path, package_key, cb, [&](decomp::PackageReader& r) -> const char* {
        count = std::int32_t(r.header.entry_count);
        return nullptr;
    });
    return count;
}

std::int32_t __stdcall ReadArchive(const char* package_path, const char* package_key, EntryCallback entry,
                                   void* ctx) {
    decomp::Callbacks cb{nullptr, nullptr};
    std::int32_t count = 0;
    decomp::WithPackage(package_path, package_key, cb, [&](decomp::PackageReader& r) -> const char* {
        for (std::uint32_t i = 0; i < r.header.entry_count; ++i) {
            decomp::PackageEntry e;
            if (const char* err = decomp::package_entry(r, i, e)) return err;
            if (entry) entry(ctx, e.name, e.size, e.dos_time, e.kind);
            ++count;
        }
        return nullptr;
    });
    return count;
}

void __stdcall DecompressFile(const char* package_path, const char* package_key, const char* name,
                              const char* target, ProgressCallback progress, DiskCallback disk) {
    decomp::Callbacks cb{progress, disk};
    decomp::WithPackage(package_path, package_key, cb, [&](decomp::PackageReader& r) -> const char* {
        decomp::PackageEntry e;
        if (!name) return "no file name";
        if (const char* err = decomp::package_find(r, name, nullptr, e)) return err;
        return decomp::package_extract_to(r, e, target, decomp::UnpackMode::kWrite);
    });
}

}  // extern "C"
