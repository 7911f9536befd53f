#!/usr/bin/env bash
# Everything the Windows cross build needs, on top of scripts/deps.sh: Debian's mingw-w64 compiler
# (posix threads) and wine, then a cache in build/windows-deps/ with GoogleTest built for the target
# from Debian's own GoogleTest sources and nlohmann-json's package files. Idempotent: once the cache
# matches the installed GoogleTest it finishes at once.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SORTO_EXTRA_PACKAGES="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest" \
  bash "$root/scripts/deps.sh"

cache="$root/build/windows-deps"
prefix="$cache/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
stamp="$prefix/.sorto-stamp"
want="$(dpkg-query -W -f='${Version}' googletest libgtest-dev 2>/dev/null | tr '\n' ' ')$(md5sum "$toolchain" | cut -c1-32)"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

echo "deps-windows.sh: building GoogleTest for Windows into $prefix"
rm -rf "$cache"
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
