#!/usr/bin/env bash
# Everything the Windows cross build needs, on top of scripts/deps.sh: Debian's mingw-w64 compiler
# (posix threads), wine and NSIS (makensis, for the installer), then a cache in build/windows-deps/ with GoogleTest built for the target
# from Debian's own GoogleTest sources, nlohmann-json's package files, and the Dear ImGui sources of
# the version Debian ships (the build compiles them for the target). Idempotent: once the cache
# matches the installed packages it finishes at once.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SORTO_EXTRA_PACKAGES="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis googletest dpkg-dev" \
  bash "$root/scripts/deps.sh"

cache="$root/build/windows-deps"
prefix="$cache/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
stamp="$prefix/.sorto-stamp"
want="$(dpkg-query -W -f='${Version}' googletest libgtest-dev 2>/dev/null | tr '\n' ' ')$(md5sum "$toolchain" | cut -c1-32)"

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "deps-windows.sh: building GoogleTest for Windows into $prefix"
  rm -rf "$prefix" "$cache/googletest-build"
  cmake -S /usr/src/googletest -B "$cache/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$cache/googletest-build" -j "${JOBS:-2}" >/dev/null
  cmake --install "$cache/googletest-build" >/dev/null

  # nlohmann-json is headers only; its package files find the headers relative to themselves.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"

  echo "$want" >"$stamp"
fi

# Dear ImGui's sources, the same version as the installed libimgui-dev, from Debian's source
# archive of the machine's suite: unpacked into build/windows-deps/imgui, never committed.
imgui_version="$(dpkg-query -W -f='${source:Version}' libimgui-dev)"
imgui_dir="$cache/imgui"
imgui_stamp="$imgui_dir/.sorto-stamp"
if [ ! -f "$imgui_stamp" ] || [ "$(cat "$imgui_stamp")" != "$imgui_version" ]; then
  echo "deps-windows.sh: fetching the Dear ImGui $imgui_version sources into $imgui_dir"
  source_list=/etc/apt/sources.list.d/sorto-deb-src.sources
  if ! grep -qs '^Types: deb-src' "$source_list"; then
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" tee "$source_list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${as_root[@]}" apt-get update -qq
  fi
  download="$cache/imgui-download"
  rm -rf "$download" "$imgui_dir"
  mkdir -p "$download"
  # apt downloads as its own user when it can write there.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$download"; fi
  (cd "$download" && apt-get source --download-only -qq "imgui=$imgui_version" &&
    dpkg-source --no-check -x ./*.dsc "$imgui_dir" >/dev/null)
  # dpkg-source leaves a copy of the upstream tarball next to the unpacked tree.
  rm -rf "$download" "$cache"/imgui_*.orig.tar.*
  echo "$imgui_version" >"$imgui_stamp"
fi
