#!/usr/bin/env bash
# The Windows installer under wine, in a fresh prefix of its own: for every user and for the current
# user only, silently as a managed machine runs it; the installed Sorto.clap loaded by our test
# host; an install over an older one, refused while Sorto is in use and rolled back after a failed
# copy; the uninstaller of Apps & features leaving nothing behind.
#   test-installer.sh INSTALLER STATE_PROBE VERSION
set -euo pipefail

installer="$(realpath -e "$1")"
probe="$(realpath -e "$2")"
version="$3"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
session="$root/fuzz/corpus/load_session/demo.json"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test-installer: $*" >&2
  exit 1
}
step() { echo "== $*"; }

started=$SECONDS
wineboot --init >/dev/null 2>&1
wineserver --wait
echo "fresh wine prefix in $((SECONDS - started)) s"

drive="$WINEPREFIX/drive_c"
local_app_data="$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')"
[ -n "$local_app_data" ] || fail "no %LOCALAPPDATA% in the prefix"
local_unix="$(winepath -u "$local_app_data" 2>/dev/null)"
local_unix="${local_unix%/}"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Sorto'

# Every file and folder an install could touch, the wine prefix's temporary files aside.
snapshot() {
  (cd "$drive" && find "Program Files" -print) | sort
  (cd "$local_unix" && find . -path ./Temp -prune -o -print) | sort
}

registry_value() { # HIVE NAME
  wine reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

expect_no_key() { # HIVE
  if wine reg query "$1\\$uninstall_key" >/dev/null 2>&1; then fail "the uninstall key is in $1"; fi
}

run_installer() { # EXPECTED_STATUS ARGS...
  local expected="$1"
  shift
  local status=0
  wine "$installer" "$@" || status=$?
  [ "$status" -eq "$expected" ] || fail "the installer $* ended with $status, expected $expected"
}

# Checks the installed files, the uninstall key of HIVE and that the plug-in and the tool run.
expect_installed() { # HIVE CLAP_DIR VST3_DIR PROGRAM_DIR (Windows paths)
  local hive="$1" clap="$2" vst3="$3" program="$4"
  for file in "$clap\\Sorto.clap" "$vst3\\Sorto.vst3\\Contents\\x86_64-win\\Sorto.vst3" \
    "$program\\sorto.exe" "$program\\README.txt" "$program\\Uninstall Sorto.exe"; do
    [ -f "$(winepath -u "$file" 2>/dev/null)" ] || fail "missing: $file"
  done
  local described
  described="$(wine "$probe" "$clap\\Sorto.clap" "$session" 2>&1 | tr -d '\r')" ||
    fail "the test host could not play the installed Sorto.clap: $described"
  [ "$(head -n 1 <<<"$described")" = "org.sorto.storyboard Sorto $version" ] ||
    fail "the installed Sorto.clap describes itself as: $(head -n 1 <<<"$described")"
  grep -qx "loaded: yes" <<<"$described" || fail "the installed Sorto.clap did not load the session"
  [ "$(wine "$program\\sorto.exe" --version | tr -d '\r')" = "sorto $version" ] ||
    fail "the installed sorto.exe reports another version"
  [ "$(registry_value "$hive" DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
  [ "$(registry_value "$hive" InstallLocation)" = "$program" ] || fail "InstallLocation is not $program"
  [ "$(registry_value "$hive" Publisher)" = "Sorto" ] || fail "Publisher is not Sorto"
}

# Runs the quiet uninstall command Apps & features has for HIVE; the uninstaller goes on in a copy
# of itself, so wait for wine to finish.
uninstall() { # HIVE
  local command
  command="$(registry_value "$1" QuietUninstallString)"
  [[ "$command" =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "QuietUninstallString: $command"
  read -r -a switches <<<"${BASH_REMATCH[2]}"
  wine "${BASH_REMATCH[1]}" "${switches[@]}"
  wineserver --wait
}

before="$(snapshot)"

step "for every user"
common='C:\Program Files\Common Files'
run_installer 0 /S
expect_installed HKLM "$common\\CLAP" "$common\\VST3" 'C:\Program Files\Sorto'
expect_no_key HKCU

step "again, over the first install"
run_installer 0 /S
expect_installed HKLM "$common\\CLAP" "$common\\VST3" 'C:\Program Files\Sorto'

program_dir="$drive/Program Files/Sorto"
installed=("$drive/Program Files/Common Files/CLAP/Sorto.clap"
  "$drive/Program Files/Common Files/VST3/Sorto.vst3/Contents/x86_64-win/Sorto.vst3"
  "$program_dir/sorto.exe" "$program_dir/README.txt")
# Each file as it is on disk: a file replaced or put back has another inode.
file_identities() { stat -c '%n %i %s %Y' "${installed[@]}"; }

step "refused while Sorto is in use, nothing changed"
mkfifo "$work/input"
# The installed tool, running: it reads its standard input until the script closes the pipe.
wine 'C:\Program Files\Sorto\sorto.exe' validate <"$work/input" >/dev/null 2>&1 &
tool=$!
exec 8>"$work/input"
# Wine names the process after the Windows program once it runs it.
for _ in $(seq 60); do
  pgrep -f 'Sorto\\sorto\.exe validate' >/dev/null && break
  sleep 0.5
done
pgrep -f 'Sorto\\sorto\.exe validate' >/dev/null || fail "the installed tool did not start"
sleep 1
identities="$(file_identities)"
# The installer gets no copy of the pipe's writing end, which would keep the tool waiting.
run_installer 2 /S 8>&-
exec 8>&-
wait "$tool" || true
[ "$(file_identities)" = "$identities" ] || fail "the installer changed files while Sorto was in use"

step "a copy that fails puts the older Sorto back"
# An older version stands in for the files there before, so that a file left replaced would show;
# a folder in the way of the README's backup makes the last copy fail.
for file in "${installed[@]}"; do echo "an older $(basename "$file")" >"$file"; done
older="$(md5sum "${installed[@]}")"
mkdir "$program_dir/README.txt.sorto-old"
run_installer 2 /S
[ "$(md5sum "${installed[@]}")" = "$older" ] || fail "the older files are not back after the failed copy"
rmdir "$program_dir/README.txt.sorto-old"
leftovers="$(cd "$drive" && find "Program Files" -name '*.sorto-old')"
[ -z "$leftovers" ] || fail "left behind: $leftovers"
run_installer 0 /S
expect_installed HKLM "$common\\CLAP" "$common\\VST3" 'C:\Program Files\Sorto'

step "uninstalled for every user, nothing left"
uninstall HKLM
expect_no_key HKLM
[ "$(snapshot)" = "$before" ] || fail "left behind: $(diff <(echo "$before") <(snapshot) || true)"

step "for the current user only"
per_user="$local_app_data\\Programs\\Common"
run_installer 0 /S /CurrentUser
expect_installed HKCU "$per_user\\CLAP" "$per_user\\VST3" "$local_app_data\\Programs\\Sorto"
expect_no_key HKLM
run_installer 0 /S /CurrentUser
expect_installed HKCU "$per_user\\CLAP" "$per_user\\VST3" "$local_app_data\\Programs\\Sorto"

step "uninstalled for the current user, nothing left"
uninstall HKCU
expect_no_key HKCU
[ "$(snapshot)" = "$before" ] || fail "left behind: $(diff <(echo "$before") <(snapshot) || true)"

echo "the installer passed in $((SECONDS - started)) s"
