#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need.
# Only missing packages are installed, so a second run changes nothing and needs no network.
set -euo pipefail

packages=(
  build-essential make cmake pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang clang-format clang-tidy libclang-rt-dev python3-mido
  # The editor: the toolkit (with its OpenGL 3 renderer source), its font, X11 and GL.
  libimgui-dev libstb-dev fonts-dejavu-core libx11-dev libxcb1-dev libgl-dev
  # The window tests: a virtual X server with Mesa's software GL, and synthetic input.
  xvfb xauth libxtst-dev libglx-mesa0 libgl1-mesa-dri
  # A drop target of another toolkit for the drag tests: GTK 3 from Python.
  python3-gi gir1.2-gtk-3.0
  # The VST3 interfaces as plain C declarations (DPF's travesty headers, ISC license).
  dpf-source
)
# scripts/deps-windows.sh adds the cross compiler and wine this way.
read -r -a extra <<<"${SORTO_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "deps.sh: missing packages: ${missing[*]}" >&2
  echo "deps.sh: run this script as root, or install sudo, to install them." >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
