// FileOps over Win32 files with ANSI paths: decomp32.dll and kvrpack.exe share them.
#pragma once

#include "decomp32/file_ops.h"

namespace decomp {

// Needs no start-up code: the table is constant (the library runs without the C runtime's).
const FileOps& Win32FileOps();

}  // namespace decomp
