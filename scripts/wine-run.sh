#!/usr/bin/env bash
# Runs a Windows program under wine, quietly, in the project's own wine prefix (build/wine unless
# WINEPREFIX is set). CMake uses it as the cross-compiling emulator, so ctest and the scripts run
# the Windows build's programs like native ones: same arguments, streams and exit status.
set -euo pipefail

build_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build"
export WINEPREFIX="${WINEPREFIX:-$build_dir/wine}"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the tests need neither .NET nor a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns arguments, file names and environment into UTF-16 through the locale's character set.
export LC_ALL=C.UTF-8
# Console programs only; no display is needed (wine-window-run.sh runs programs with windows).
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
# The first run creates the prefix; parallel runs wait for it instead of racing to create it.
if [ ! -f "$WINEPREFIX/.sorto-ready" ]; then
  wineboot --init >/dev/null 2>&1 9>&- || true
  wineserver --wait 9>&-
  touch "$WINEPREFIX/.sorto-ready"
fi
# One wine server outlives the programs by half a minute, so each run does not start wine afresh.
# When this call starts it, wine's background services start too, detached from our streams:
# started by the program below they would hold the caller's pipes open as long as they live.
# (Nothing started here may keep the lock: 9>&-.)
if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
fi
flock -u 9
exec 9>&-

exec wine "$@"
