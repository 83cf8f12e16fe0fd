#!/usr/bin/env bash
# Times the setup loader under Wine (not a test): the package copy against the system's
# CopyFile of the same file in the same run (the ratio is the copy speed goal, 0.50 or
# more), how soon Cancel is answered during the copy, the bar positions seen meanwhile, and
# a whole run of bootstrap.exe with decomp32.dll on the 20 MB test package. Builds what it
# needs first; the figures also go to build/win32/loader-figures.txt.
#   KVR_WIN32_BUILD  the win32 build folder (default build/win32)
#   KVR_COPY_MB      megabytes of the copied package (default 200)
#   KVR_ROUNDS       rounds of each run, medians printed (default 3)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

win32=${KVR_WIN32_BUILD:-build/win32}
# The test packages are made by kvrpack of the native build.
mkdir -p build/logs
[ -x build/native/tools/kvrpack/kvrpack ] || configure_and_build native build/logs/time-loader-native.log kvrpack || {
  echo "building kvrpack failed (build/logs/time-loader-native.log)" >&2; exit 1; }
cmake --build "$win32" -j2 --target loader_timing >/dev/null
exe=$root/$win32/tests/loader/loader_timing.exe
scratch=$root/$win32/testtmp/loader-timing
mkdir -p "$scratch"

xvfb-run -a -s "$xvfb_screen" scripts/wine-session.sh "$root/$win32/wineprefix" \
  wine "$exe" "$(wine_path "$scratch")" "${KVR_COPY_MB:-200}" "${KVR_ROUNDS:-3}" 2>/dev/null
