#!/usr/bin/env bash
# Installs what a build needs, on a Debian or Ubuntu machine, when it is missing.
#   bash scripts/setup.sh godot      building the library: compiler, CMake, Ninja, Python 3 (godot-cpp
#                                    generates its bindings with it); the default set
#   bash scripts/setup.sh sanitizers the library built with ASan and UBSan: their runtimes
#   bash scripts/setup.sh display    rendering without a screen: Xvfb, Mesa's software OpenGL, X libraries
#   bash scripts/setup.sh windows    the Windows library and engine: MinGW-w64 (posix threads), Wine
# Several names may be given.
set -euo pipefail

godot_packages=(cmake ninja-build g++ python3)
# The runtimes a library built with GCC's -fsanitize=address,undefined loads, which the Godot
# built with use_asan=yes links too (g++ brings them; named so that a slimmer machine has them).
sanitizer_packages=(libasan8 libubsan1)
# What the engine loads when it opens a window, and a virtual display to open it on.
display_packages=(xvfb libgl1-mesa-dri libgl1 libx11-6 libxcursor1 libxinerama1 libxext6 libxrandr2
	libxrender1 libxi6)
# The cross-compilers that build the Windows DLL, and Wine 64-bit, which runs Godot for Windows.
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine)

packages=()
for group in "${@:-godot}"; do
	case "$group" in
	godot) packages+=("${godot_packages[@]}") ;;
	sanitizers) packages+=("${sanitizer_packages[@]}") ;;
	display) packages+=("${display_packages[@]}") ;;
	windows) packages+=("${windows_packages[@]}") ;;
	*)
		echo "setup.sh: unknown package set '$group' (known: godot, sanitizers, display, windows)" >&2
		exit 2
		;;
	esac
done

missing=()
for package in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$package")
	fi
done

if [ ${#missing[@]} -gt 0 ]; then
	echo "Installing: ${missing[*]}"
	sudo=""
	if [ "$(id -u)" -ne 0 ]; then
		sudo="sudo"
	fi
	$sudo apt-get update -q
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
