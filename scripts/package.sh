#!/usr/bin/env bash
# Builds the libraries this machine can build and zips the addon as a user installs it:
# quillmoor-<version>.zip, holding addons/quillmoor/ with those libraries, the icons, the
# licence, the addon's README and a quillmoor.gdextension that names only the libraries held.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/godot.sh

usage() {
	cat <<'EOF'
usage: scripts/package.sh [--debug-only] [--skip-windows] [--out DIR]

Builds template_debug and template_release of the library for Linux x86_64, and for Windows
x86_64 when the MinGW-w64 cross-compilers are installed (the README's cross-build), then
writes DIR/quillmoor-<version>.zip (default DIR: this checkout) with addons/quillmoor/ at its
top. It says which libraries it skipped.

  --debug-only  only the template_debug libraries (the ones the engine tests build), so no
                release bindings are compiled
  --skip-windows  no Windows libraries, even where MinGW-w64 is installed (the engine lane,
                when it did not build and play the Windows DLL itself)
  --out DIR     where the zip goes

Build trees: build-godot, build-godot-release, build-windows, build-windows-release. The
bindings are $QUILLMOOR_GODOT_CPP_DIR, else the packed ones beside this checkout, else CMake
fetches them with QUILLMOOR_FETCH_GODOT_CPP=ON. Build output goes to build-package/logs/ and
is shown when a build fails.
EOF
}

fail() {
	echo "package.sh: $*" >&2
	exit 1
}

debug_only=no
skip_windows=no
out=$root
while [ $# -gt 0 ]; do
	case $1 in
	-h | --help)
		usage
		exit 0
		;;
	--debug-only)
		debug_only=yes
		shift
		;;
	--skip-windows)
		skip_windows=yes
		shift
		;;
	--out)
		[ $# -ge 2 ] || { echo "package.sh: --out needs a directory" >&2; exit 2; }
		out=$2
		shift 2
		;;
	*)
		echo "package.sh: unknown argument '$1' (try --help)" >&2
		exit 2
		;;
	esac
done
[ -d "$out" ] || fail "no directory '$out' for the package"
out=$(cd "$out" && pwd)

# One version, CMake's; the addon's .gdextension must carry the same.
version=$(sed -n 's/^project(quillmoor VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "CMakeLists.txt has no project(quillmoor VERSION ...)"
addon=demo/addons/quillmoor
grep -qx "version = \"$version\"" "$addon/quillmoor.gdextension" ||
	fail "$addon/quillmoor.gdextension does not say version = \"$version\", the version in CMakeLists.txt"

bindings=()
if [ -z "${QUILLMOOR_GODOT_CPP_DIR:-}" ] && [ "${QUILLMOOR_FETCH_GODOT_CPP:-OFF}" != ON ]; then
	setup_script=$(godot_packed_setup "$root")
	if [ -n "$setup_script" ]; then
		QUILLMOOR_GODOT_CPP_DIR=$(eval "$(bash "$setup_script")" && printf '%s' "${QUILLMOOR_GODOT_CPP_DIR:-}")
	fi
fi
if [ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ]; then
	bindings=("-DQUILLMOOR_GODOT_CPP_DIR=$QUILLMOOR_GODOT_CPP_DIR" -DQUILLMOOR_FETCH_GODOT_CPP=OFF)
elif [ "${QUILLMOOR_FETCH_GODOT_CPP:-OFF}" = ON ]; then
	bindings=(-DQUILLMOOR_GODOT_CPP_DIR= -DQUILLMOOR_FETCH_GODOT_CPP=ON)
else
	fail "no godot-cpp bindings: set QUILLMOOR_GODOT_CPP_DIR to a godot-cpp 4.3 checkout, or QUILLMOOR_FETCH_GODOT_CPP=ON"
fi
bash scripts/setup.sh godot >&2

logs=build-package/logs
mkdir -p "$logs"
source scripts/lib/build.sh
held=()
skipped=()
planned=() # LIBRARY|LOG|TREE|BUILD_TYPE|CMAKE ARGUMENT..., one a build (build_all)

# plan TREE BUILD_TYPE LIBRARY [CMAKE ARGUMENTS...]
plan() {
	local tree=$1 type=$2 library=$3
	shift 3
	local IFS='|'
	planned+=("$library|$logs/$tree.log|$tree|$type${*:+|$*}")
}

# configure_and_build TREE BUILD_TYPE [CMAKE ARGUMENTS...]: configures the tree first when it is
# new or of another build type. A tree that the engine lane or a developer configured is built as
# it is: configuring it again with other spellings of the same options would change the bindings'
# cache key and rebuild them.
configure_and_build() {
	local tree=$1 type=$2
	shift 2
	if [ ! -f "$tree/CMakeCache.txt" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$tree/CMakeCache.txt"; then
		cmake -S . -B "$tree" -G Ninja "-DCMAKE_BUILD_TYPE=$type" "${bindings[@]}" "$@" || return
	fi
	cmake --build "$tree" -j "$CMAKE_BUILD_PARALLEL_LEVEL"
}

plan build-godot RelWithDebInfo libquillmoor.linux.template_debug.x86_64.so
if [ "$debug_only" = no ]; then
	plan build-godot-release Release libquillmoor.linux.template_release.x86_64.so
else
	skipped+=("libquillmoor.linux.template_release.x86_64.so (--debug-only)")
fi
if [ "$skip_windows" = yes ]; then
	skipped+=("the Windows libraries (--skip-windows)")
elif command -v x86_64-w64-mingw32-g++-posix >/dev/null || command -v x86_64-w64-mingw32-g++ >/dev/null; then
	windows="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake"
	plan build-windows RelWithDebInfo libquillmoor.windows.template_debug.x86_64.dll "$windows"
	if [ "$debug_only" = no ]; then
		plan build-windows-release Release libquillmoor.windows.template_release.x86_64.dll "$windows"
	else
		skipped+=("libquillmoor.windows.template_release.x86_64.dll (--debug-only)")
	fi
else
	skipped+=("the Windows libraries (no MinGW-w64: apt-get install g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)")
fi

# The builds are independent: side by side where the machine has the cores, else one by one.
build_all configure_and_build "${planned[@]}"
failed=()
for index in "${!planned[@]}"; do
	IFS='|' read -r library _ tree _ <<<"${planned[$index]}"
	if [ "${build_statuses[index]}" -ne 0 ]; then
		failed+=("$tree")
	elif [ ! -f "$addon/bin/$library" ]; then
		fail "$tree built no $addon/bin/$library"
	else
		held+=("$library")
	fi
done
[ ${#failed[@]} -eq 0 ] || fail "building ${failed[*]} failed (the end of each log is above)"

# The addon as it ships: no import files, no other libraries than those just built.
stage=$(mktemp -d "$root/build-package/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/addons/quillmoor/bin" "$stage/addons/quillmoor/icons"
cp "$addon/LICENSE" "$addon/README.md" "$stage/addons/quillmoor/"
cp "$addon"/icons/*.svg "$stage/addons/quillmoor/icons/"
cp -r "$addon/starter" "$stage/addons/quillmoor/"
rm -f "$stage/addons/quillmoor/starter/"*.import
# The debug information of the RelWithDebInfo builds is for us, not for a user's download. A
# release library, which a user's exported game carries, ships without its symbol table as well.
for library in "${held[@]}"; do
	cp "$addon/bin/$library" "$stage/addons/quillmoor/bin/"
	case $library in
	*.template_release.*) strip_unneeded "$stage/addons/quillmoor/bin/$library" ;;
	*) strip_debug "$stage/addons/quillmoor/bin/$library" ;;
	esac
done
# The [libraries] lines of the libraries held, and nothing else from that section.
awk -v held=" ${held[*]} " '
	/^\[/ { section = $0 }
	section == "[libraries]" && /=/ {
		path = $0
		sub(/^[^"]*"res:\/\/addons\/quillmoor\/bin\//, "", path)
		sub(/".*$/, "", path)
		if (index(held, " " path " ") == 0) next
		named[path] = 1
	}
	{ print }
	END {
		count = split(held, list, " ")
		for (i = 1; i <= count; i++) if (!(list[i] in named)) { print "unnamed " list[i] > "/dev/stderr"; exit 1 }
	}
' "$addon/quillmoor.gdextension" >"$stage/addons/quillmoor/quillmoor.gdextension" ||
	fail "$addon/quillmoor.gdextension names no res://addons/quillmoor/bin/ path for a library built"

package="$out/quillmoor-$version.zip"
rm -f "$package"
python3 - "$stage" "$package" <<'EOF'
import os
import sys
import zipfile

stage, package = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, folders, files in os.walk(stage):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            archive.write(path, os.path.relpath(path, stage))
EOF

for library in "${skipped[@]}"; do
	echo "skipped $library"
done
echo "wrote $package: ${held[*]}"
