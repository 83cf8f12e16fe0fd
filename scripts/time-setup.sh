#!/usr/bin/env bash
# Times the editor's setup under Wine (not a test): a silent install with KVR_ZPL_Setup.exe
# (loader, unpacking and setup program together), the setup program alone on the unpacked
# package, and a silent uninstall; medians of several rounds, with the files' sizes. Builds
# the setup file first (scripts/make-editor-setup.sh). Leaves the Wine prefix as it found it.
#   KVR_ROUNDS   rounds of each run (default 3)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

scratch=$root/build/win32/testtmp/setup-timing
folder="$scratch/KVR Tools"

# Inside the Wine session: the runs themselves.
if [ "${1:-}" = --inside ]; then
  setup_file=$2 package=$3 rounds=$4
  now() { date +%s.%N; }
  since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'; }
  median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  # removal: the uninstaller's copy takes the folder once the uninstaller has ended
  uninstall() {
    local start; start=$(now)
    wine "$(wine_path "$folder")\\Uninstall.exe" /S >/dev/null 2>&1 || { echo "uninstall failed" >&2; exit 1; }
    while [ -e "$folder" ]; do sleep 0.02; done
    since "$start"
  }
  for _ in $(seq "$rounds"); do
    start=$(now)
    wine "$(wine_path "$setup_file")" /S "/D=$(wine_path "$folder")" >/dev/null 2>&1 || { echo "install failed" >&2; exit 1; }
    since "$start" >>"$scratch/whole"
    uninstall >>"$scratch/uninstall"
    start=$(now)
    wine "$(wine_path "$package")\\Setup.bin" "$(wine_path "$package")" "$(wine_path "$scratch")" /S \
      "/D=$(wine_path "$folder")" >/dev/null 2>&1 || { echo "the setup program failed" >&2; exit 1; }
    since "$start" >>"$scratch/program"
    uninstall >/dev/null
  done
  printf 'silent install with the setup file:   %.2f s (loader, unpacking, setup program; the loader looks every 2 s whether the setup program has ended)\n' "$(median <"$scratch/whole")"
  printf 'silent install by the setup program:  %.2f s (package already unpacked)\n' "$(median <"$scratch/program")"
  printf 'silent uninstall, folder gone:        %.2f s\n' "$(median <"$scratch/uninstall")"
  exit 0
fi

bash scripts/make-editor-setup.sh >/dev/null
setup_file=$(sed -n 's/^KVR_SETUP_FILE:INTERNAL=//p' build/win32/CMakeCache.txt)
package=$(sed -n 's/^KVR_SETUP_PACKAGE_DIR:INTERNAL=//p' build/win32/CMakeCache.txt)
rm -rf "$scratch"; mkdir -p "$scratch"
echo "setup file $(basename "$setup_file"): $(stat -c %s "$setup_file") bytes"
for f in "$package"/*; do printf '  %-22s %8d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"; done
xvfb-run -a -s "$xvfb_screen" scripts/wine-session.sh "$root/build/win32/wineprefix" \
  "$root/scripts/time-setup.sh" --inside "$setup_file" "$package" "${KVR_ROUNDS:-3}"
rm -rf "$scratch"
