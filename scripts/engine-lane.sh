#!/usr/bin/env bash
# The real-engine lane: builds the Godot library on the godot-cpp bindings and runs the engine
# tests of tests/godot/ in Godot 4.3 or later.
#
#   engine:   $GODOT_BIN, else `godot` on PATH
#   bindings: $QUILLMOOR_GODOT_CPP_DIR, else CMake fetches them when asked
#             (QUILLMOOR_FETCH_GODOT_CPP=ON, or --fetch-godot-cpp)
#
# Without an engine or bindings it says in one line what it skipped and exits 0. Other
# arguments are names of engine test groups to run (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."

fetch=${QUILLMOOR_FETCH_GODOT_CPP:-OFF}
groups=()
for argument in "$@"; do
	case $argument in
	--fetch-godot-cpp) fetch=ON ;;
	*) groups+=("$argument") ;;
	esac
done

fail() {
	echo "engine lane: $*" >&2
	exit 1
}

source scripts/godot.sh

missing=()
godot=""
if [ -n "${GODOT_BIN:-}" ]; then
	# Asked for by name: a wrong one is an error, not a reason to skip.
	[ -x "$GODOT_BIN" ] || fail "GODOT_BIN=$GODOT_BIN is not an executable"
	read -r major minor < <(godot_version "$GODOT_BIN") || fail "GODOT_BIN=$GODOT_BIN does not report a version"
	godot_at_least_4_3 "$major" "$minor" || fail "GODOT_BIN=$GODOT_BIN is Godot $major.$minor; the lane needs 4.3 or later"
	godot=$GODOT_BIN
elif command -v godot >/dev/null; then
	path_godot=$(command -v godot)
	if read -r major minor < <(godot_version "$path_godot") && godot_at_least_4_3 "$major" "$minor"; then
		godot=$path_godot
	else
		missing+=("no Godot 4.3+ ($path_godot is ${major:-?}.${minor:-?}; set GODOT_BIN to a 4.3+ editor binary)")
	fi
else
	missing+=("no Godot 4.3+ (set GODOT_BIN or put godot on PATH)")
fi

bindings=()
case ${fetch^^} in
ON | 1 | TRUE | YES) fetch=ON ;;
*) fetch=OFF ;;
esac
if [ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ]; then
	bindings=("-DQUILLMOOR_GODOT_CPP_DIR=$QUILLMOOR_GODOT_CPP_DIR" -DQUILLMOOR_FETCH_GODOT_CPP=OFF)
elif [ "$fetch" = ON ]; then
	bindings=(-DQUILLMOOR_GODOT_CPP_DIR= -DQUILLMOOR_FETCH_GODOT_CPP=ON)
else
	missing+=("no godot-cpp bindings (set QUILLMOOR_GODOT_CPP_DIR to a godot-cpp 4.3 checkout, or QUILLMOOR_FETCH_GODOT_CPP=ON to fetch them)")
fi

if [ ${#missing[@]} -gt 0 ]; then
	reasons=$(printf '%s; ' "${missing[@]}")
	echo "engine lane skipped: ${reasons%; }"
	exit 0
fi
# The display packages let the groups that draw run in a window on a virtual display.
bash scripts/setup.sh offline display

echo "engine lane: $godot ($("$godot" --headless --version 2>/dev/null | tail -n1))"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-godot -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${bindings[@]}"
cmake --build build-godot -j "$jobs"

# "fresh" (tests/godot/fresh.py) is not a group file: it zips the package of what is built
# and installs it into new projects, and opens a checkout of the demo in the editor.
status=0
engine_groups=()
for group in "${groups[@]}"; do
	[ "$group" = fresh ] || engine_groups+=("$group")
done
if [ ${#groups[@]} -eq 0 ] || [ ${#engine_groups[@]} -lt ${#groups[@]} ]; then
	package_dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-package.XXXXXX")
	trap 'rm -rf "$package_dir"' EXIT
	bash scripts/package.sh --debug-only --out "$package_dir"
	python3 tests/godot/fresh.py --godot "$godot" --package "$package_dir"/quillmoor-*.zip || status=1
fi
if [ ${#groups[@]} -eq 0 ] || [ ${#engine_groups[@]} -gt 0 ]; then
	python3 tests/godot/run.py --godot "$godot" --library demo/addons/quillmoor/bin "${engine_groups[@]}" || status=1
fi
exit $status
