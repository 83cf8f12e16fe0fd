#!/usr/bin/env bash
# Makes the editor's setup file, KVR_ZPL_Setup.exe, in one command: installs what is missing,
# builds the package tool (native build) and the editor, its setup program, its uninstaller
# and the setup file's loader (win32 build, target editor_setup), packs them and says where
# the setup file is. With OUTPUT, the setup file is copied there as well.
#   usage: scripts/make-editor-setup.sh [OUTPUT]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

[ $# -le 1 ] || { sed -n '6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
bash scripts/install-deps.sh
mkdir -p build/logs
build() {
  configure_and_build "$1" "build/logs/editor-setup-$1.log" "$2" || {
    tail -n 40 "build/logs/editor-setup-$1.log"; echo "make-editor-setup: building $2 failed" >&2; exit 1; }
}
build native kvrpack
build win32 editor_setup

# Where the build put it (its name comes from the editor's version block).
setup_file=$(sed -n 's/^KVR_SETUP_FILE:INTERNAL=//p' build/win32/CMakeCache.txt)
[ -n "$setup_file" ] && [ -f "$setup_file" ] || { echo "make-editor-setup: the build made no setup file" >&2; exit 1; }
if [ $# -eq 1 ]; then
  cp "$setup_file" "$1"
  setup_file=$1
fi
echo "$setup_file: $(stat -c %s "$setup_file") bytes"
