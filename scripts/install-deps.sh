#!/usr/bin/env bash
# Installs what the project needs (Debian 12, as root): `build` for building and running the calculator,
# `all` (the default) also for the tests and the benchmark.
set -euo pipefail

packages=(git cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
    # the end of a run on Wayland: Qt's platform interface and the Wayland client header
    qt6-base-private-dev libwayland-dev)
[[ ${1:-all} == build ]] || packages+=(
    # real-display tests and the benchmark
    xvfb xauth xdotool xclip x11-utils dbus dbus-x11 openbox libxcb1-dev libx11-dev pkgconf procps
    # a GNOME-like desktop for them: its GTK theme and font, and a Wayland session under a nested Weston
    qt6-gtk-platformtheme fonts-cantarell weston xwayland qt6-wayland
    # fuzzing, sanitizers and the format check
    clang clang-14 libclang-rt-14-dev llvm-14 clang-format
    # the Windows resource check
    binutils-mingw-w64-x86-64
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
