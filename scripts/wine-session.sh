#!/usr/bin/env bash
# Runs a command inside one Wine session: a prefix of the project's own (made on demand
# under the build folder), one persistent wineserver for the whole command, stopped at the
# end. Must itself run inside a display (xvfb-run); the prefix has to be made there.
#   usage: wine-session.sh PREFIX_DIR COMMAND [ARGS...]
set -u
prefix=$1; shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/.kvr-ready" ]; then
  echo "creating Wine prefix in $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"
  wineserver -p
  if ! wineboot -i >"$WINEPREFIX.wineboot.log" 2>&1 || [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    echo "error: wineboot could not make the Wine prefix in $WINEPREFIX; its output:" >&2
    tail -n 30 "$WINEPREFIX.wineboot.log" >&2
    wineserver -k 2>/dev/null
    exit 1
  fi
  rm -f "$WINEPREFIX.wineboot.log"
  # Without a window manager every closed top-level window waits about 2 s unless unmanaged.
  # A crashing test must end, not wait on a crash dialog.
  if ! wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 ||
     ! wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1; then
    echo "error: the Wine prefix's settings could not be written" >&2
    wineserver -k 2>/dev/null
    exit 1
  fi
  # This Wine build does not read its own font folder: copy the bitmap faces in.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
  wineserver -k; wineserver -w
  # The persistent server writes the registry out only as it stops.
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/user.reg" ]; then
    echo "error: the Wine prefix in $WINEPREFIX has no registry after wineboot" >&2
    exit 1
  fi
  touch "$WINEPREFIX/.kvr-ready"
fi

wineserver -p
"$@"
rc=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit $rc
