#!/usr/bin/env bash
# Runs a Windows program that opens windows under wine, on a virtual X display of its own (Xvfb;
# wine's OpenGL then draws with Mesa's software renderer), in a wine prefix of its own
# (build/wine-window unless WINEPREFIX is set): a wine server keeps the display its first program
# found, so the console-only prefix of wine-run.sh cannot serve. One program at a time per prefix.
# A prefix given a DPI with SORTO_WINE_DPI keeps it: give such runs a prefix of their own.
set -euo pipefail

build_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build"
export WINEPREFIX="${WINEPREFIX:-$build_dir/wine-window}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 2560x1800x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 9>&- &
server=$!
finish() {
  wineserver -k >/dev/null 2>&1 9>&- || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$display_file"
}
trap finish EXIT
# The server writes its display number once it accepts connections.
for _ in $(seq 150); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "wine-window-run.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"

# A server left from an earlier run would keep its old display.
wineserver -k >/dev/null 2>&1 9>&- || true
# SORTO_WINE_DPI sets the screen's DPI in the prefix (wine's LogPixels; 96 is 100 %).
if [ -n "${SORTO_WINE_DPI:-}" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$SORTO_WINE_DPI" /f \
    >/dev/null 2>&1 9>&-
  wineserver -w 9>&-
fi
wine "$@" 9>&-
